#!/usr/bin/env bash
# The version line and the banner name the version project() gives in
# CMakeLists.txt and, in a git checkout, the commit built from; the commit is
# found only at the top of a checkout with a commit, and nowhere else; a
# build after a new commit names the new one. The second argument is the
# build folder, whose dependencies and compilers the rebuild takes.
set -euo pipefail
exe="$1"
build="$2"
root="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(cd "$(mktemp -d)" && pwd -P)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "$*"
    failures=$((failures + 1))
}

version="$(sed -n 's/^project(morvane VERSION \([0-9][0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")"
[ -n "$version" ] || fail "no version in CMakeLists.txt's project()"
line="$(cd "$scratch" && "$exe" --version)"
if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
    commit="$(sed -n 's/^Morvane port v[0-9.]* (commit \([0-9a-f]\{12\}\))$/\1/p' <<<"$line")"
    [ "$line" = "Morvane port v$version (commit $commit)" ] ||
        fail "--version printed \"$line\", not the version $version and a commit"
    head="$(git -C "$root" rev-parse --short=12 --verify -q HEAD)"
    [ "$commit" = "$head" ] || fail "--version names the commit \"$commit\", not the checkout's HEAD $head: $line"
else
    [ "$line" = "Morvane port v$version" ] || fail "--version printed \"$line\", not the version $version"
fi

# The log's first line, the banner, names the same build.
: >"$scratch/GDIMORVA.EXE"
banner="$(cd "$scratch" && env -u TS_DISC1 -u TS_DATA_DIR "$exe" "$scratch/GDIMORVA.EXE" 2>&1 >/dev/null | head -n 1)" ||
    true
[ "$banner" = "[*] $line" ] || fail "the banner is \"$banner\", not \"[*] $line\""
rm "$scratch/GDIMORVA.EXE"

# The commit over small trees, through CMake's own script mode.
cat >"$scratch/probe.cmake" <<'PROBE'
include("${MODULE}")
morvane_build_commit("${SOURCE}" text files)
message("text=[${text}]")
foreach(f ${files})
    message("file=${f}")
endforeach()
PROBE
# probe DIR: the module's answer for DIR, in $scratch/probe.out.
probe() {
    cmake -DMODULE="$root/cmake/build_commit.cmake" -DSOURCE="$1" -P "$scratch/probe.cmake" >"$scratch/probe.out" 2>&1
}
export HOME="$scratch" GIT_CONFIG_NOSYSTEM=1
git_here() { git -C "$scratch/repo" -c user.name=test -c user.email=test@example.invalid "$@"; }

mkdir -p "$scratch/plain" "$scratch/repo/sub"
probe "$scratch/plain"
grep -qx 'text=\[\]' "$scratch/probe.out" || fail "a tree without git: $(cat "$scratch/probe.out")"
git_here init -q
probe "$scratch/repo"
grep -qx 'text=\[\]' "$scratch/probe.out" || fail "a checkout without a commit: $(cat "$scratch/probe.out")"
echo a >"$scratch/repo/sub/a"
git_here add sub/a
git_here commit -qm one
probe "$scratch/repo"
grep -qx "text=\[ (commit $(git_here rev-parse --short=12 HEAD))\]" "$scratch/probe.out" ||
    fail "a checkout: $(cat "$scratch/probe.out")"
grep -qx "file=$scratch/repo/.git/logs/HEAD" "$scratch/probe.out" ||
    fail "a checkout: its HEAD's log is not watched: $(cat "$scratch/probe.out")"
grep -qx "file=$scratch/repo/.git/refs/heads/.*" "$scratch/probe.out" ||
    fail "a checkout: its branch is not watched: $(cat "$scratch/probe.out")"
probe "$scratch/repo/sub"
grep -qx 'text=\[\]' "$scratch/probe.out" || fail "a folder inside another checkout: $(cat "$scratch/probe.out")"
# A clone another user owns (git calls it of dubious ownership) still names
# its commit; a .git that git cannot read says the commit is unknown.
if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$scratch/repo"
    probe "$scratch/repo"
    grep -qx "text=\[ (commit $(git -c safe.directory="$scratch/repo" -C "$scratch/repo" rev-parse --short=12 HEAD))\]" \
        "$scratch/probe.out" || fail "a checkout another user owns: $(cat "$scratch/probe.out")"
    chown -R 0:0 "$scratch/repo"
fi
mkdir -p "$scratch/broken"
echo "gitdir: $scratch/nowhere" >"$scratch/broken/.git"
probe "$scratch/broken"
grep -qx 'text=\[ (commit unknown)\]' "$scratch/probe.out" || fail "an unreadable checkout: $(cat "$scratch/probe.out")"

# A commit, then a build: the start-up is built again and names the new
# commit. A copy of this tree (as it is, uncommitted changes included) in a
# checkout of its own; of the build only the start-up's object, which holds
# the version line.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
copy="$scratch/copy"
mkdir -p "$copy"
git -C "$root" ls-files -z -co --exclude-standard | tar -C "$root" --null -T - --ignore-failed-read -cf - 2>/dev/null |
    tar -C "$copy" -xf -
git_copy() { git -C "$copy" -c user.name=test -c user.email=test@example.invalid "$@"; }
git_copy init -q
git_copy add -A
git_copy commit -qm one
object=CMakeFiles/morvane_host.dir/runtime/startup/startup.cpp.o
# build_copy NAME: configure (once) and build the object; the output in $scratch/NAME.out.
build_copy() {
    if [ ! -f "$copy/build/build.ninja" ]; then
        cmake -S "$copy" -B "$copy/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANE_TESTS=OFF \
            -DMORVANE_BENCHMARKS=OFF -DCMAKE_PREFIX_PATH="$(cached CMAKE_PREFIX_PATH)" \
            -DCMAKE_C_COMPILER="$(cached CMAKE_C_COMPILER)" -DCMAKE_CXX_COMPILER="$(cached CMAKE_CXX_COMPILER)" \
            -DCMAKE_MAKE_PROGRAM="$(cached CMAKE_MAKE_PROGRAM)" \
            >"$scratch/$1.out" 2>&1 || { fail "the copy does not configure: $(tail -n 20 "$scratch/$1.out")"; return 1; }
    fi
    cmake --build "$copy/build" -j 2 --target "$object" >>"$scratch/$1.out" 2>&1 ||
        { fail "the copy's start-up does not build: $(tail -n 20 "$scratch/$1.out")"; return 1; }
}
# names COMMIT: the built start-up's version line names COMMIT.
names() { grep -qaF "v$version (commit $1)" "$copy/build/$object"; }
if build_copy first; then
    first="$(git_copy rev-parse --short=12 HEAD)"
    names "$first" || fail "the first build does not name its commit $first"
    echo b >"$copy/new-file"
    git_copy add new-file
    git_copy commit -qm two
    second="$(git_copy rev-parse --short=12 HEAD)"
    if build_copy second; then
        names "$second" || fail "a build after a new commit does not name it ($second)$(names "$first" &&
            echo ": it still names the commit before ($first)")"
    fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "the version line names its build"
