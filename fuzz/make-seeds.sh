#!/bin/sh
# Regenerates the committed seeds of the fuzz targets in fuzz/corpus/<target>/: builds make_seeds
# in the fuzz preset and runs it with real images made by genisoimage (Joliet, and a
# UDF bridge) and mkudffs (an empty UDF 2.01 and a UDF 2.50 file system).
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target make_seeds >/dev/null

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
src="$tree/src"
images="$tree/images"
greetings=$(printf 'Gr\303\274\303\237e')
mkdir -p "$src/Sub Dir/deeper" "$src/Empty" "$images"
printf 'hello\n' > "$src/readme.txt"
printf 'unicode\n' > "$src/Sub Dir/$greetings.txt"
awk 'BEGIN { for (i = 0; i < 3000; i++) printf "%c", 65 + i % 26 }' > "$src/Sub Dir/deeper/LongFileName_Mixed.dat"
find "$src" -exec touch -d '2023-04-05 06:07:08' {} +
# Unpadded: the image ends with its last file.
genisoimage -quiet -input-charset utf-8 -J -no-pad -o "$images/genisoimage-joliet" "$src"
genisoimage -quiet -input-charset utf-8 -J -udf -no-pad -o "$images/genisoimage-udf-bridge" "$src"
# mkudffs writes an empty file system into a file of the size it is given; UDF 2.50 (with its
# metadata partition) only for Blu-ray media.
truncate -s 1M "$images/mkudffs-udf201" "$images/mkudffs-udf250-bdr"
udf_options="--blocksize=2048 --label=Empty --uuid=0123456789abcdef"
mkudffs $udf_options --media-type=hd --udfrev=2.01 "$images/mkudffs-udf201" >/dev/null
mkudffs $udf_options --media-type=bdr --udfrev=2.50 "$images/mkudffs-udf250-bdr" >/dev/null

# Entries that fuzzing campaigns added (merged with -merge=1, named by their SHA-1) stay.
find fuzz/corpus -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}' -delete
build/fuzz/fuzz/make_seeds fuzz/corpus "$images"/*
