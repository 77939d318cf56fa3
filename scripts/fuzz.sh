#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a while:
#   scripts/fuzz.sh [SECONDS [SECONDS_FOR_THE_NEWER_TARGETS]]
# "fuzz.sh 600" is a long run for a developer (the default is 60 seconds
# each); CI gives the disc reader's parsers 25 seconds and the others less.
# The build, the corpora and any crash inputs stay in $MORVANE_FUZZ_DIR
# (default ~/.cache/morvane-fuzz, beside MORVANE_DEPS' default), so a longer
# run goes on from the last one; each checkout builds in a folder of its own.
# Needs clang, cmake, ninja and the SDL3 that scripts/deps.sh provides;
# xorriso, when installed, seeds the ISO corpus.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
short="${2:-$seconds}"
work="${MORVANE_FUZZ_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/morvane-fuzz}"
# One build folder per checkout: CMake refuses a cache made from another source tree.
build="$work/build-all-$(printf '%s' "$root" | sha1sum | cut -c1-12)"

log() { echo "[fuzz] $*" >&2; }

# The parsers of the disc reader, then the readers of other outside input;
# the movie targets link the lifted game.
disc_targets=(cue_sheet iso9660)
targets=(folder_disc pe_loader settings input_maps guest_path dib_header dsound settings_ini scene_capture_file
    scene_capture_guest movie_player movie_decoders mvx5 mvx6 mvx6_blocks
    save_file archives project_database control_recording file_catalog speech_track sound_bank data_files location_files
    objects location_entry table_exports model_file)
# The readers of the game's own files (a world of guest pages and files per
# input) promise to take only what their input can hold.
game_file_targets=" save_file archives project_database control_recording file_catalog speech_track sound_bank data_files location_files objects location_entry table_exports model_file "

prefix="$(bash "$root/scripts/deps.sh" | tail -n 1)"
cmake_args=(-S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" -DCMAKE_C_COMPILER="${CC_FUZZ:-clang}"
    -DMORVANE_FUZZ=ON -DMORVANE_TESTS=OFF -DMORVANE_BENCHMARKS=OFF)
[ -n "$prefix" ] && cmake_args+=(-DCMAKE_PREFIX_PATH="$prefix")
log "building the targets in $build"
cmake "${cmake_args[@]}" >/dev/null
names=()
for t in "${disc_targets[@]}" "${targets[@]}"; do names+=("${t}_fuzz"); done
cmake --build "$build" -j "${FUZZ_JOBS:-${MORVANE_JOBS:-$(nproc)}}" --target "${names[@]}" >/dev/null

mkdir -p "$work/artifacts"
for t in "${disc_targets[@]}" "${targets[@]}"; do mkdir -p "$work/corpus/$t"; done

# Seeds: inputs in the shapes each reader accepts.
seed() { [ -f "$1" ] || printf '%b' "$2" > "$1"; }
seed "$work/corpus/cue_sheet/two-files" \
    'FILE "a.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\nFILE "c d.bin" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:01\n'
seed "$work/corpus/cue_sheet/one-file" \
    '\xef\xbb\xbfFILE b.bin BINARY\r\n TRACK 01 MODE1/2048\r\n  INDEX 01 00:00:00\r\n TRACK 02 AUDIO\r\n  INDEX 00 00:00:03\r\n  INDEX 02 00:00:04\r\n  INDEX 01 00:00:05\r\n'
# Gaps appended to the previous file, a MODE1/2048 track and music in one
# file, names in another letter case (e.bin has a twin), lone CR line ends.
seed "$work/corpus/cue_sheet/gaps-appended" \
    'FILE "a.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 00:02:00\nFILE "c d.bin" BINARY\n    INDEX 01 00:00:00\n  TRACK 03 AUDIO\n    INDEX 00 00:00:00\nFILE "b.bin" BINARY\n    INDEX 01 00:00:00\n'
seed "$work/corpus/cue_sheet/mixed-sizes" \
    'FILE b.bin BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 00 00:00:02\n  INDEX 01 00:00:04\n TRACK 03 MODE1/2048\n  INDEX 01 00:00:06\n'
seed "$work/corpus/cue_sheet/letter-case" \
    'FILE "A.BIN" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\nFILE "E.bin" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n'
seed "$work/corpus/cue_sheet/cr-only" \
    'FILE "C D.BIN" BINARY\r TRACK 01 AUDIO\r  INDEX 01 00:00:00\r'
if command -v iconv >/dev/null; then
    for order in LE BE; do
        if [ ! -f "$work/corpus/cue_sheet/utf16-$order" ]; then
            { [ $order = LE ] && printf '\xff\xfe' || printf '\xfe\xff'
              printf 'FILE "b.bin" BINARY\r\n TRACK 01 MODE1/2048\r\n  INDEX 01 00:00:00\r\nREM \xc3\xba \xf0\x9f\x8e\xb5\r\n' |
                  iconv -f UTF-8 -t "UTF-16$order"; } > "$work/corpus/cue_sheet/utf16-$order"
        fi
    done
fi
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
seed "$work/corpus/folder_disc/two-levels" '\x00\x01\x04DATA\x01\x00\x061CD.ID\x01\x00\x00\x00\x0cGDIMORVA.EXE\x00\x10'
# A header of 64 bytes: MZ, e_lfanew 0x40, PE, one section.
seed "$work/corpus/pe_loader/small" 'MZ\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x40\x00\x00\x00PE\x00\x00\x4c\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xe0\x00\x02\x01'
seed "$work/corpus/settings/keys" '\x00500:SPACE,900:F11,1000:KP5'
seed "$work/corpus/settings/mouse" '\x0110:move:100:50,20:left-down:1:1'
seed "$work/corpus/settings/resize" '\x020:800x600,100:64x64'
seed "$work/corpus/settings/poke" '\x030x401000=5,0x402000=0x10,'
seed "$work/corpus/input_maps/keymap" '\x01A=LEFT, D=RIGHT,SPACE=RETURN'
seed "$work/corpus/input_maps/pads" '\x00keys\nboth\n15,90\na=SPACE,b=button3,lt=ESC'
seed "$work/corpus/settings_ini/full" \
    '; Morvane port settings, written by the launcher.\n\n[discs]\ndisc1 = discs/one.cue\ndisc2 = "/d/two ;x.iso"\n\n[data]\ndir =\n\n[port]\nrenderer = software\nfullscreen = 1\nscale = 3\nfilter = linear\nfps = 0\nmute = 0\n\n[gamepad]\nmode = keys\ndirection = dpad\ndeadzone = 15,90\na = button3\nkeys_b = SPACE\nkeys_lt = F01\n\n[keyboard]\nW = UP\nA = LEFT\nenter = ESC\n'
seed "$work/corpus/guest_path/read" '\x00VARO\\MORVANE\x00..\\DATA\\ROOT.DAT'
seed "$work/corpus/guest_path/write" '\x02\x00C:\\DATA\\GAME\\SAVE1.DAT'
# Names one fold beyond ASCII letters would mistake for the planted ones.
seed "$work/corpus/guest_path/fold-latin1" '\x00\x00data\\shi\xe9.dat'
seed "$work/corpus/guest_path/fold-sharp-s" '\x03\x00DATA\\SSS.DAT'
seed "$work/corpus/guest_path/fold-kelvin" '\x02\x00DATA\\RK.DAT'
seed "$work/corpus/guest_path/fold-bytes" '\x00\x00DATA\\R\xfe\xff.DAT'
seed "$work/corpus/dib_header/bitfields" '\x28\x00\x00\x00\x80\x02\x00\x00\x20\xfe\xff\xff\x01\x00\x10\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf8\x00\x00\xe0\x07\x00\x00\x1f\x00\x00\x00'
# A "TSS1" capture of one root node, and a guest image of a root node alone.
seed "$work/corpus/scene_capture_file/tss1" 'TSS1\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed "$work/corpus/scene_capture_guest/root" '\x00\x10\x00\x00\x00\x10\x00\x00\xd4\x00\x00\x00'
seed "$work/corpus/dsound/stereo" '\x02\x00\x44\xac\x00\x00\x10\x00\x00\x00\x00\x00\x00\x10\x00\x00\x07\xff\x0f\x00\x80\x00\x01\x00\x00\x00\x0b\x00\x04\x00\x00\x08\x00\x00\x00\x00\x0b\xff\x03\x00\x00'

# Movies: a family and set-up byte and a frame count, then the first block
# header and the chunks (8-byte headers: size with the header, tag).
seed "$work/corpus/movie_player/mvx4-two-frames" \
    '\x00\x02\x00\x00\x00\x00\x13\x00\x00\x00IZ\x00\x00\x00\x00\x00\x00\x00\x00\x00\x40\x00\x00\x00\x00\x00\x00\x00\x13\x00\x00\x00IZ\x00\x00\x00\x00\x00\x00\x00\x00\x00\x40\x00\x00\x00'
seed "$work/corpus/movie_player/mvx5-palette-image" \
    '\x02\x01\x1b\x00\x00\x00\x0d\x00\x00\x00PL\x00\x00\x05\x01\x01\x02\x03\x0a\x00\x00\x00IV\x00\x00\x00\x00'
seed "$work/corpus/movie_player/mvx6-image-then-end" \
    '\x0c\x03\x24\x00\x00\x00\x20\x00\x00\x00IX\x00\x00\x00\x00\x00\x00\x18\x00\x00\x00\x18\x00\x00\x00\x18\x00\x00\x00\x18\x00\x00\x00\x18\x00\x00\x00\x00\x00\x00\x00'
if [ ! -f "$work/corpus/movie_player/mvs4-sound" ]; then
    { printf '\x01\x02\x00\x00\x00\x00\x84\x0d\x00\x00SD\x00\x00'; head -c 3452 /dev/zero
      printf '\x13\x00\x00\x00IZ\x00\x00\x00\x00\x00\x00\x00\x00\x00\x40\x00\x00\x00\x00\x00\x00\x00'; } \
        > "$work/corpus/movie_player/mvs4-sound"
fi
# The MVX4 frame decoder (a set-up byte, then the payload) and the palette chunk (0x80, then the body).
seed "$work/corpus/movie_decoders/z-2x2" '\x18\x00\x00\x00\x00\x00\x00\x00\xf4abcd\x00\x00\x00'
seed "$work/corpus/movie_decoders/u-codes" '\x11\x3f\x00\x80\x60\x03\x07\x00\x12\x34\x20\x05\x40\x00\x01\x80'
seed "$work/corpus/movie_decoders/palette" '\x80\x05\x02\x01\x02\x03\x04\x05\x06'
seed "$work/corpus/mvx5/exit" '\x00\x00'

# The game's files, in the forms the readers accept (every multi-byte
# number little-endian). z N: N zero bytes; f N: N 0xff bytes.
z() { head -c "$1" /dev/zero; }
f() { head -c "$1" /dev/zero | tr '\0' '\377'; }
# Save: slot 0, the index (340 bytes) and save (11388) lengths; the index
# (slot 0 "Harbour", sequence 1, file 3); the save (HARBOUR, slot 1 holding
# bank 1's sprite 5); an 8192-byte thumbnail.
if [ ! -f "$work/corpus/save_file/slot0" ]; then
    { printf '\x00\x54\x01\x7c\x2c'
      printf 'Harbour'; z 213; z 40; printf '\x01'; z 39; printf '\x03\x00\x00\x00'; f 36
      z 10372; printf 'HARBOUR'; z 25; z 8; z 516; f 16; z 420
      printf '\x01\x00\x00\x00'; f 8; printf '\x05\x00\x00\x00'; f 8
      head -c 8192 /dev/zero | tr '\0' 'U'; } > "$work/corpus/save_file/slot0"
fi
# Archives: set-up (bit 0 the stream archive), four room bytes, the file.
# Each block holds a stream of four literals and the end code.
lz4() { printf '\x00\x00\x00\xf4%s\x00\x00\x00' "$1"; }
if [ ! -f "$work/corpus/archives/resource" ]; then
    { printf '\x00\x40\x40\x40\x40RSCA\x00\x78\x56\x34\x12\x00\x99\x00\x00\x00'
      printf '\x01\x00PART1'; z 6; printf '\x01\x00RUN.ANI'; z 6
      printf '\x01\x10\x00\x00\x00'; lz4 MAIN; printf '\x02\x10\x00\x00\x00'; lz4 PONE
      printf '\x03\x10\x00\x00\x00'; lz4 RUNS; } > "$work/corpus/archives/resource"
    { printf '\x01\x40\x40\x40\x40DSN1!\x78\x56\x34\x12\x00\x00\x00\x00\x00\x01\x00ROCK'; z 7
      head -c 20 /dev/zero | tr '\0' '@'
      printf '\x02\x10\x00\x00\x00'; lz4 PONE; printf '\x01\x10\x00\x00\x00'; lz4 MAIN; } \
        > "$work/corpus/archives/stream"
fi
# The project database: 256 offsets (record 0 from 0 to 8, the others
# empty), then the packed record "HARBOUR".
if [ ! -f "$work/corpus/project_database/one" ]; then
    { z 4; for _ in $(seq 255); do printf '\x08\x00\x00\x00'; done; printf 'HARBOUR\x00'; } \
        > "$work/corpus/project_database/one"
fi
# The control recording: a delta of one frame, 8 steps, then 2 records.
[ -f "$work/corpus/control_recording/two" ] || { printf '\x10\x08\x02\x00\x00\x00'; z 224; } \
    > "$work/corpus/control_recording/two"
# The catalogue: read and seek sizes, the tag, the directory at 27 with two
# entries (259-byte name, base, length) over the 11 data bytes.
if [ ! -f "$work/corpus/file_catalog/two" ]; then
    { printf '\x01\x02CATL\x00\x00\x00\x00\x1b\x00\x00\x00\x02\x00\x00\x00hello world'
      printf 'A.TXT'; z 254; printf '\x10\x00\x00\x00\x05\x00\x00\x00'
      printf 'B.TXT'; z 254; printf '\x15\x00\x00\x00\x06\x00\x00\x00'; } > "$work/corpus/file_catalog/two"
fi
# The speech track: one entry (a 47-byte WAVE image, one caption).
if [ ! -f "$work/corpus/speech_track/one" ]; then
    { printf 'SPCH\x77\x77\x77\x77\x01\x00\x00\x00\x00\x10\x00\x00\x00\x09\x00\x00\x00\x19\x00\x00\x00'
      printf '\x01\x4a\x00\x00\x00\x01\x00\x00\x00\x02\x34\x00\x00\x00RIFF\x27\x00\x00\x00'
      head -c 20 /dev/zero | tr '\0' '\200'; printf '\x11\x2b\x00\x00\x01\x00'; head -c 6 /dev/zero | tr '\0' '\200'
      printf '\x22\x56\x00\x00\x80\x80\x80\x03\xef\xbe\xad\xde\x06\x00\x00\x00\x03ONE'; } \
        > "$work/corpus/speech_track/one"
fi
# The sound bank: the signature, two entries of 3 and 4 bytes.
seed "$work/corpus/sound_bank/two" 'MORVANESOUND\x02\x00\x00\x00\x03\x00\x00\x00\x04\x00\x00\x00abcdefg'
# Data files: block record 5, the lengths 1024 and 16, the three files.
[ -f "$work/corpus/data_files/three" ] || { printf '\x05\x00\x04\x10\x00'; z 1024; z 16; z 20; } \
    > "$work/corpus/data_files/three"
# The location files: the cache stamp (id 3), then a list of two items.
seed "$work/corpus/location_files/two" '\x03\x00\x00\x00DATA\\A.DAT\r\nDATA\\B.MDL\r\n'
# The objects: the set-up byte and create_object's flags, its name (16
# bytes), then the location record: its settings zero, three actor entries
# (HERO animated, HERO again as its clone, BOX with an object data file).
actor() { z 12; printf '%s' "$1"; z $((16 - ${#1})); printf '%s' "$2"; z $((16 - ${#2})); z 8
    printf "$3\x00\x00\x00"; z 136; }
if [ ! -f "$work/corpus/objects/three-actors" ]; then
    { printf '\x00\x00HERO.MDL'; z 8; z 1536; actor HERO.MDL '' '\x03'; actor HERO.MDL '' '\x01'
      actor BOX.X ONE.DAT '\x01'; } > "$work/corpus/objects/three-actors"
    # Two records taken and no create_object: the first actor is object 2,
    # whose collision mesh loads too, through the stream archive's flag.
    { printf '\xa2\x02BOX.X'; z 11; z 1536; actor HERO.MDL '' '\x01'; } > "$work/corpus/objects/location-object"
fi
# The location's files: installed, cache id 3, a stamp of another id, the
# group list (12 bytes) and the common list.
seed "$work/corpus/location_entry/installed" \
    '\x01\x03\x00\x00\x00\x01\x00\x00\x00\x0c\x00DATA\\A.DAT\r\nDATA\\B.MDL\r\n'
seed "$work/corpus/location_entry/stamp-current" \
    '\x05\x02\x00\x00\x00\x02\x00\x00\x00\x0c\x00DATA\\A.DAT\r\n'
# The table exports: the set-up byte (bit 7 export B), the first record's
# number, then one record in use (cache id 3) with a movie, an install
# movie, a main model, an actor's model and a rule's name.
if [ ! -f "$work/corpus/table_exports/one-record" ]; then
    record() { z 20; printf '\x01'; z 39; printf 'END.MVX'; z 25; printf 'INTRO.MVX'; z 39; printf 'TOWN.MDL'; z 360
        printf '\x03\x00\x00\x00'; z 1036; printf 'HERO.MDL'; z 32; printf '\x81'; z 6131; printf '\x01'; z 3
        printf 'RULE.MVX'; z 972; }
    { printf '\x00\x00'; record; } > "$work/corpus/table_exports/one-record"
    { printf '\x80\x95'; record; } > "$work/corpus/table_exports/last-record"
fi

# The 3D files: the set-up byte (bit 0 twice, bit 1 with the material
# file), then the image from its header. A model of two nodes: the
# material SAND, node 0 at +0x50 with node 1 (+0x12C) as its child and an
# edge block (+0x280, one 88-byte edge), node 1 a textured face block
# (+0x208, one 68-byte face, material SAND). Node fields are offsets from
# node 0 plus one.
w() { for v in "$@"; do printf "\\$(printf '%03o' $((v & 255)))\\$(printf '%03o' $((v >> 8 & 255)))\\$(printf '%03o' $((v >> 16 & 255)))\\$(printf '%03o' $((v >> 24 & 255)))"; done; }
if [ ! -f "$work/corpus/model_file/two-nodes" ]; then
    { printf '\x03'; z 8; w 1 0 0; w 2 0x3c 0x118 1; printf 'SAND'; z 12; printf 'SANDF'; z 11; w 0x22 0 0
      printf 'N0'; z 18; w 0xdd; z 140; w 0 0x231; z 48
      printf 'N1'; z 14; w 1; z 144; w 0x1b9 0; z 48
      w 0 0 0; printf 'SAND'; z 12; w 1 0x1ed 0 0 0 0x231
      w 0 0; for _ in $(seq 10); do w 0x1ed; done; w 0 0x1ed 0x1ed 0x1ed 0
      w 0 0 1 0x249 0 0; w 0 0 0 0 0 0 0 0x249 0x249; z 52; } > "$work/corpus/model_file/two-nodes"
    # One node, no materials; a collision mesh of two triangles; a track
    # table of one record.
    { printf '\x00'; z 8; w 1 0 0; w 1 0xc 0; printf 'N0'; z 218; } > "$work/corpus/model_file/one-node"
    { printf '\x01'; z 8; w 5 0 0; w 0 1 2 0x1d 0 1 0
      for _ in 1 2; do w 0x1d 0x21 0x25 0x29; z 52; w 1; z 24; done; } > "$work/corpus/model_file/mesh"
    { printf '\x00'; z 8; w 4 0 0; w 1 8 0 2 1 0x20 0x40; z 24; } > "$work/corpus/model_file/tracks"
fi

status=0
for t in "${disc_targets[@]}" "${targets[@]}"; do
    s="$short"
    for d in "${disc_targets[@]}"; do [ "$t" = "$d" ] && s="$seconds"; done
    log "$t for ${s}s"
    # -close_fd_mask=3: the readers' own lines stay out of the log; libFuzzer
    # and the sanitizers still report.
    # The targets' scratch files go to a folder removed after each target,
    # also when libFuzzer ends a run without exit handlers (a crash, a timeout).
    scratch="$work/scratch"
    rm -rf "$scratch"
    mkdir -p "$scratch"
    # The scene capture readers promise to allocate only what their input can hold.
    limits=(-rss_limit_mb=2048)
    case "$t" in scene_capture_*) limits=(-rss_limit_mb=256 -malloc_limit_mb=64) ;; esac
    case "$game_file_targets" in *" $t "*) limits=(-rss_limit_mb=2048 -malloc_limit_mb=256) ;; esac
    TMPDIR="$scratch" "$build/fuzz/${t}_fuzz" "$work/corpus/$t" \
        -max_total_time="$s" -max_len=131072 -timeout=10 "${limits[@]}" -print_final_stats=1 \
        -close_fd_mask=3 -artifact_prefix="$work/artifacts/${t}-" 2> "$work/$t.log" || status=$?
    rm -rf "$scratch"
    tail -n 12 "$work/$t.log" | grep -E '^(stat::number_of_executed_units|#[0-9]+ *DONE)|ERROR|SUMMARY' >&2 || true
    if [ "$status" -ne 0 ]; then
        log "$t failed (see $work/$t.log and $work/artifacts)"
        exit "$status"
    fi
done
log "no crash"
