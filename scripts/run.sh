#!/usr/bin/env bash
# Builds the program and runs it with the arguments given, for example
#   TS_DISC1=disc1.cue TS_DISC2=disc2.cue bash scripts/run.sh --run
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" "$root/build" >&2
exec "$root/build/morvane" "$@"
