#!/bin/sh
# Regenerates the committed seed corpora of the fuzz targets, fuzz/corpus/<target>/: builds
# make_seeds in the fuzz preset and runs it, then adds a real Joliet image made by genisoimage.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target make_seeds >/dev/null
rm -rf fuzz/corpus
build/fuzz/fuzz/make_seeds fuzz/corpus

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
src="$tree/src"
greetings=$(printf 'Gr\303\274\303\237e')
mkdir -p "$src/Sub Dir/deeper" "$src/Empty"
printf 'hello\n' > "$src/readme.txt"
printf 'unicode\n' > "$src/Sub Dir/$greetings.txt"
awk 'BEGIN { for (i = 0; i < 3000; i++) printf "%c", 65 + i % 26 }' > "$src/Sub Dir/deeper/LongFileName_Mixed.dat"
find "$src" -exec touch -d '2023-04-05 06:07:08' {} +
# Unpadded: the image ends with its last file.
genisoimage -quiet -input-charset utf-8 -J -no-pad -o "$tree/joliet.iso" "$src"
# The target supplies the 16-sector system area itself: the seed is the target's header (every
# entry per List call, reads of 4096 bytes, no sessions) and the image from sector 16 on.
{ printf '\000\377\017\000'; tail -c +32769 "$tree/joliet.iso"; } \
  > fuzz/corpus/media_fuzz/good-genisoimage-joliet
