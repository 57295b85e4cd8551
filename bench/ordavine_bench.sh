#!/usr/bin/env bash
# Reading and writing tags over COUNT copies (default 500) of a 5-10 MB camera
# JPEG: build/ordavine_bench (read_tags on 1 and 20 threads, write_tags with
# fsync) beside exiv2 -pa and exiftool -fast -j (reading) and exiv2 -M and
# exiftool -overwrite_original (writing) on the same files; then one save in
# a folder of 30,000 files beside one in a folder of its own.
# Usage: bench/ordavine_bench.sh [COUNT]   (after scripts/build release; LEXIN_BUILD_DIR picks another tree)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-500}
bin=${LEXIN_BUILD_DIR:-build}
work=${ORDAVINE_BENCH_TMP:-/tmp/ordavine_bench}
mkdir -p "$work"
base=$work/camera.jpg
if [ ! -f "$base" ]; then
  # Plasma with grain compresses like a photograph: about 6.5 MB at 4000x3000, quality 92.
  convert -size 4000x3000 -seed 11 plasma:tan-navy -attenuate 0.3 +noise Gaussian -quality 92 "$base"
  exiftool -q -overwrite_original -EXIF:Make=Canon "-EXIF:Model=Canon EOS 5D Mark IV" -EXIF:ExposureTime=1/125 \
    -EXIF:FNumber=8 -EXIF:ISO=200 -EXIF:FocalLength=35 "-EXIF:DateTimeOriginal=2024:05:01 18:30:00" \
    -EXIF:ExifImageWidth=4000 -EXIF:ExifImageHeight=3000 "-XMP-dc:Title=Harbour" -XMP-dc:Subject=sea "$base"
fi
echo "picture: $(stat -c %s "$base") bytes, $count copies"

fresh_copies() {  # $1: folder
  rm -rf "$1"; mkdir -p "$1"
  for i in $(seq -w 1 "$count"); do cp "$base" "$1/p$i.jpg"; done
  sync
}
timed() {  # $1: label, rest: command
  local label=$1; shift
  /usr/bin/time -f "$label: %e s wall, %M KB max RSS" "$@" >/dev/null 2>"$work/time.err" || { cat "$work/time.err"; exit 1; }
  tail -1 "$work/time.err"
}

fresh_copies "$work/read"
cat "$work"/read/*.jpg >/dev/null  # same warm cache for everyone
echo "== reading"
ORDAVINE_BENCH_DIR=$work/read "$bin"/ordavine_bench --benchmark_filter=BM_read_tags --benchmark_counters_tabular=true
timed "exiv2 -pa" exiv2 -pa "$work"/read/*.jpg
timed "exiftool -fast -j" exiftool -fast -j "$work/read"

echo "== writing (ordavine fsyncs every file; the peers do not)"
fresh_copies "$work/write"
ORDAVINE_BENCH_DIR=$work/write "$bin"/ordavine_bench --benchmark_filter=BM_write_tags --benchmark_counters_tabular=true
comment='{"lexinharbour":true,"round":1}'
fresh_copies "$work/write"
timed "exiv2 -M" exiv2 -M"set Xmp.dc.title lang=x-default Harbour at dusk" \
  -M"set Xmp.dc.description lang=x-default Fishing boats" -M"set Xmp.dc.subject harbour" \
  -M"set Xmp.photoshop.Headline Harbour at dusk" -M"set Exif.Photo.UserComment charset=Ascii $comment" \
  -M"set Exif.Image.XResolution 350/1" -M"set Exif.Image.YResolution 350/1" "$work"/write/*.jpg
fresh_copies "$work/write"
timed "exiftool -overwrite_original" exiftool -q -overwrite_original "-XMP-dc:Title=Harbour at dusk" \
  "-XMP-dc:Description=Fishing boats" -XMP-dc:Subject=harbour "-XMP-photoshop:Headline=Harbour at dusk" \
  "-EXIF:UserComment=$comment" -EXIF:XResolution=350 -EXIF:YResolution=350 "$work/write"
rm -rf "$work/read" "$work/write"

echo "== one save beside 30,000 files (ratio to a save alone in its folder)"
ORDAVINE_BENCH_TMP=$work "$bin"/ordavine_bench --benchmark_filter=BM_save_beside_many_files --benchmark_counters_tabular=true
