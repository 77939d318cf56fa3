#!/usr/bin/env bash
# Builds the disc reader's libFuzzer targets with clang and runs each for the
# given number of seconds (default 30): "run.sh 20" is a short pass for CI,
# "run.sh 600" a longer one for a developer.
# The build, the corpora and any crash inputs stay in $MORVANE_FUZZ_DIR
# (default ~/.cache/morvane-fuzz), so a longer run goes on from the last one;
# each checkout builds in a folder of its own there.
# Needs clang, cmake and ninja; xorriso, when installed, seeds the ISO corpus.
set -euo pipefail

seconds="${1:-30}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="${MORVANE_FUZZ_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/morvane-fuzz}"
# One build folder per checkout: CMake refuses a cache made from another source tree.
build="$work/build-$(printf '%s' "$here" | sha1sum | cut -c1-12)"

log() { echo "[fuzz] $*" >&2; }

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" >/dev/null
cmake --build "$build" >/dev/null

mkdir -p "$work/corpus/cue_sheet" "$work/corpus/iso9660" "$work/artifacts"

# Seeds: sheets in the shapes the parser accepts, and a real ISO image as
# the harness expects it (a mode byte, then the sectors from 16 on).
seed() { [ -f "$1" ] || printf '%b' "$2" > "$1"; }
seed "$work/corpus/cue_sheet/two-files" \
    'FILE "a.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\nFILE "c d.bin" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:01\n'
seed "$work/corpus/cue_sheet/one-file" \
    '\xef\xbb\xbfFILE b.bin BINARY\r\n TRACK 01 MODE1/2048\r\n  INDEX 01 00:00:00\r\n TRACK 02 AUDIO\r\n  INDEX 00 00:00:03\r\n  INDEX 02 00:00:04\r\n  INDEX 01 00:00:05\r\n'
if command -v xorriso >/dev/null && [ ! -f "$work/corpus/iso9660/xorriso-mode0" ]; then
    tree="$(mktemp -d)"
    trap 'rm -rf "$tree"' EXIT
    mkdir -p "$tree/DATA/SUB"
    printf '1' > "$tree/DATA/1CD.ID"
    printf 'hello' > "$tree/README.TXT"
    head -c 5000 /dev/zero | tr '\0' 'x' > "$tree/DATA/SUB/FILE.BIN"
    xorriso -as mkisofs -quiet -no-pad -o "$tree/seed.iso" "$tree" 2>/dev/null
    for mode in 0 1; do
        { printf "\\$(printf '%03o' $mode)"; tail -c +32769 "$tree/seed.iso"; } > "$work/corpus/iso9660/xorriso-mode$mode"
    done
fi
seed "$work/corpus/iso9660/template" '\x02'

status=0
for target in cue_sheet iso9660; do
    log "$target for ${seconds}s"
    "$build/${target}_fuzz" "$work/corpus/$target" \
        -max_total_time="$seconds" -max_len=131072 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/${target}-" 2> "$work/$target.log" || status=$?
    tail -n 12 "$work/$target.log" | grep -E '^(stat::|#[0-9]+ *DONE)|ERROR|SUMMARY' >&2 || true
    if [ "$status" -ne 0 ]; then
        log "$target failed (see $work/$target.log and $work/artifacts)"
        exit "$status"
    fi
done
log "no crash"
