#!/usr/bin/env bash
# Runs every libFuzzer target of the project (see scripts/fuzz.sh) for the
# given number of seconds each (default 30).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec bash "$here/../../../scripts/fuzz.sh" "${1:-30}" "${2:-${1:-30}}"
