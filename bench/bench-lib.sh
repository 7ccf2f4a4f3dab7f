# Shell pieces shared by the benchmark scripts; sourced (. "$here/../bench-lib.sh").

# The median of the numbers on standard input, one a line (of an even count, the mean of the
# middle two).
median() {
  sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

now_ns() { date +%s%N; }

# Milliseconds of one run of the command, its output dropped; "failed(COMMAND)" when it fails.
ms() {
  start=$(now_ns)
  "$@" >/dev/null 2>&1 || { echo "failed($*)"; return; }
  end=$(now_ns)
  echo $(((end - start) / 1000000))
}

# Reads the files below the folders or files named, so that the page cache holds them.
warm() { find "$@" -type f -exec cat {} + >/dev/null; }

# Starts the Wine prefix's server so that it stays up while the script runs (every run finds it
# started) and stops it when the script ends. Creates the prefix on first use.
keep_wine_server() {
  "$wine_run" "$1" cmd /c exit 0 >/dev/null 2>&1
  # The server of the prefix, once idle, is replaced by one that stays.
  WINEPREFIX=$1 wineserver -k 2>/dev/null || true
  WINEPREFIX=$1 wineserver -w
  WINEPREFIX=$1 wineserver -p
  kept_prefix=$1
  trap 'WINEPREFIX=$kept_prefix wineserver -k' EXIT
}
