// The installer of the benchmark's launcher: it does nothing, so that a run of the launcher
// times its own work (open, extraction, start, clean-up).
int main() { return 0; }
