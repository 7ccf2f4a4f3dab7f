#!/bin/sh
# Makes the real images of the media tests with tools nobody here wrote, and 7-Zip's view of
# each: make-real-images.sh OUTPUT_DIRECTORY. For every image NAME it writes
#   NAME.iso      the image
#   NAME.list     `7z l -slt` of it, times in UTC
#   NAME.content/ the files `7z x` extracted, renamed to their ordinal in the listing (1, 2, ...),
#                 so that a reader needs no file names beyond ASCII
set -e
out=$1
export TZ=UTC LC_ALL=C.UTF-8
rm -rf "$out"
mkdir -p "$out"
stamp() { touch -d "$1" "$2"; }

# A tree of mixed names: case, spaces, letters beyond ASCII, a long name, names equal but for
# case, an empty file and folder, files of several sectors, a few levels of folders.
mixed="$out/mixed"
greetings=$(printf 'Gr\303\274\303\237e')
unicode=$(printf '\303\234n\303\257c\303\270d\303\251.txt')
mkdir -p "$mixed/Sub Dir/deeper" "$mixed/$greetings" "$mixed/Empty Folder" "$mixed/a/b/c/d/e"
printf 'hello\n' > "$mixed/readme.txt"
awk 'BEGIN { for (i = 0; i < 70000; i++) printf "%c", 65 + i % 26 }' > "$mixed/Setup.exe"
: > "$mixed/empty.dat"
awk 'BEGIN { for (i = 0; i < 5000; i++) printf "%c", 48 + i % 10 }' > "$mixed/Sub Dir/big.bin"
printf 'long\n' > "$mixed/Sub Dir/deeper/LongFileNameWithMixedCase_and_more.dat"
printf 'unicode\n' > "$mixed/$greetings/$unicode"
printf 'upper\n' > "$mixed/Case.txt"
printf 'lower\n' > "$mixed/case.TXT"
printf 'leaf\n' > "$mixed/a/b/c/d/e/leaf.txt"
find "$mixed" -exec touch -d '2023-04-05 06:07:08' {} +
stamp '2021-03-04 05:06:07' "$mixed/readme.txt"
stamp '1999-12-31 23:59:58' "$mixed/Sub Dir/big.bin"
# genisoimage records this date beyond 2038 with an offset of -24 hours: read as 2030-01-02.
stamp '2030-01-01 00:00:00' "$mixed/Sub Dir"

# A tree whose names are plain ISO 9660 names, so that Rock Ridge names equal them.
plain="$out/plain"
mkdir -p "$plain/DATA/INNER"
printf 'plain\n' > "$plain/README.TXT"
awk 'BEGIN { for (i = 0; i < 9000; i++) printf "%c", 97 + i % 7 }' > "$plain/DATA/FILE1.BIN"
printf 'inner\n' > "$plain/DATA/INNER/NOTE.TXT"
find "$plain" -exec touch -d '2022-02-02 02:02:02' {} +

genisoimage -quiet -input-charset utf-8 -J -o "$out/genisoimage-joliet.iso" "$mixed"
genisoimage -quiet -R -o "$out/genisoimage-rockridge.iso" "$plain"
genisoimage -quiet -iso-level 4 -o "$out/genisoimage-level4.iso" "$mixed"
xorriso -as mkisofs -quiet -J -o "$out/xorriso-joliet.iso" "$mixed" 2>/dev/null
# A UDF bridge disc: primary and Joliet volumes beside a UDF volume of the same tree.
genisoimage -quiet -input-charset utf-8 -J -udf -o "$out/genisoimage-udf.iso" "$mixed"
# mkudffs writes an empty UDF 2.01 file system into a file of the size it is given.
truncate -s 4M "$out/mkudffs-udf201.iso"
mkudffs --blocksize=2048 --media-type=hd --udfrev=2.01 --label=Empty "$out/mkudffs-udf201.iso" \
  > /dev/null

for iso in "$out"/*.iso; do
  name=${iso%.iso}
  7z l -slt "$iso" > "$name.list"
  7z x -y -o"$name.x" "$iso" > /dev/null
  mkdir "$name.content"
  # Entries follow the line of dashes; each block starts with its Path and names its Folder.
  awk '/^----------$/ { on = 1; next }
       on && /^Path = / { path = substr($0, 8); n++ }
       on && /^Folder = -$/ { print n "\t" path }' "$name.list" |
  while IFS="$(printf '\t')" read -r n path; do
    cp "$name.x/$path" "$name.content/$n"
  done
  rm -rf "$name.x"
done
rm -rf "$mixed" "$plain"
