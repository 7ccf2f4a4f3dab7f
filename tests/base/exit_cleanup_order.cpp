// Registers three clean-up functions and returns from main; the list must run after main, newest
// first, and a function registered during the run must still run in the same pass.
#include <cstdio>

#include "base/exit_cleanup.h"

namespace {

void say(const char* word) {
    std::fputs(word, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void late() { say("late"); }
void first() { say("first"); }
void second() { say("second"); }
void third() {
    say(exit_in_progress() ? "third" : "third ran before the exit");
    exit_cleanup_add(late);
}

}  // namespace

int main() {
    if (exit_in_progress()) say("exit in progress before the exit");
    exit_cleanup_add(first);
    exit_cleanup_add(second);
    exit_cleanup_add(third);
    say("main returned");
    return 0;
}
