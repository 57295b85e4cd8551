#!/usr/bin/env bash
# Opening a folder of COUNT (default 5000) camera JPEGs of about 6.5 MB:
# get_iptc through build/command-runner, from the call to its answer (which
# comes after "processing-complete"), with peak memory, beside exiv2 -pa over
# the same files; warm cache. The files are hard links to one picture, so the
# folder costs no disk; both sides open and read every path.
# Usage: bench/folder_import_bench.sh [COUNT]   (after scripts/build release)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-5000}
bin=${LEXIN_BUILD_DIR:-build}
work=${FOLDER_IMPORT_BENCH_TMP:-/tmp/folder_import_bench}
mkdir -p "$work"
base=$work/camera.jpg
if [ ! -f "$base" ]; then
  convert -size 4000x3000 -seed 11 plasma:tan-navy -attenuate 0.3 +noise Gaussian -quality 92 "$base"
  "$bin"/metadata-probe write "$base" --title "Harbour at dusk" --description "Fishing boats" \
    --keywords "harbour,boats,dusk" --comment '{"lexinharbour":"lexinharbour","method":0,"iskeywords":1}' 2>/dev/null
fi
rm -rf "$work/folder"; mkdir -p "$work/folder"
for i in $(seq -w 1 "$count"); do ln "$base" "$work/folder/p$i.jpg"; done
echo "picture: $(stat -c %s "$base") bytes, $count paths"

request=$(python3 -c 'import json,sys,glob; print(json.dumps({"cmd":"get_iptc","args":{"filePaths":sorted(glob.glob(sys.argv[1]+"/*.jpg"))}}))' "$work/folder")
timed() {  # $1: label, rest: command (standard input from $request)
  local label=$1; shift
  for run in 1 2 3; do
    printf '%s\n' "$request" | /usr/bin/time -f "$label (run $run): %e s wall, %M KB max RSS" "$@" \
      >"$work/out" 2>"$work/err" || { tail -3 "$work/err"; exit 1; }
    tail -1 "$work/err"
  done
}
cat "$base" >/dev/null
timed "get_iptc" "$bin"/command-runner
tail -1 "$work/out" | cut -c1-120
for run in 1 2 3; do
  /usr/bin/time -f "exiv2 -pa (run $run): %e s wall, %M KB max RSS" exiv2 -pa "$work"/folder/*.jpg >/dev/null 2>"$work/err" \
    || true
  tail -1 "$work/err"
done
rm -rf "$work/folder"
