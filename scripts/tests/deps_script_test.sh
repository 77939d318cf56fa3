#!/usr/bin/env bash
# scripts/deps.sh over stand-in tools (every package installed, the source
# archives in the cache, a cmake that only records its calls, a compiler
# that only makes its output): the SDL3 build takes MORVANE_JOBS's job count
# (every core without it), SDL3's configure and build and the Dear ImGui
# build tell their progress, as do the digest checks, the install and the
# clean-ups around them, each failure (no mirror, a failed download, another
# digest, a failed build) says what to do, a prefix the build folder was
# configured with is used while it is whole, a run with nothing to build
# takes no lock, and a second run on the same cache waits for the first,
# whether SDL3 or only Dear ImGui is built.
set -euo pipefail
deps="$(cd "$(dirname "$0")/.." && pwd)/deps.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "$*"
    failures=$((failures + 1))
}

# The versions, archives and digest deps.sh names.
eval "$(grep -E '^(SDL|IMGUI)_(VERSION|TARBALL|SHA256)=' "$deps")"
sdl="sdl3-$SDL_VERSION"
imgui="imgui-$IMGUI_VERSION"

bin="$scratch/bin"
mkdir -p "$bin"
stub() {
    printf '#!/usr/bin/env bash\n%s\n' "$2" >"$bin/$1"
    chmod +x "$bin/$1"
}
stub dpkg-query 'printf "install ok installed"'
stub pkg-config 'exit 1'
stub sha256sum 'cat >/dev/null; [ -z "${DIGEST_FAILS:-}" ]'
# The Dear ImGui archive unpacks to the files its build takes.
stub tar 'while [ $# -gt 0 ]; do case "$1" in -xf) archive=$2; shift ;; -C) into=$2; shift ;; esac; shift; done
case "$archive" in
*imgui_*) src="$into/imgui-${archive##*imgui_}" src="${src%%+*}"; mkdir -p "$src"
    for f in imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp imgui.h imconfig.h imgui_internal.h \
        imstb_rectpack.h imstb_textedit.h imstb_truetype.h LICENSE.txt; do touch "$src/$f"; done ;;
esac'
# A compiler that makes its -o file (and fails on the file CXX_FAILS names),
# and an ar that makes its archive.
stub c++-stand-in 'while [ $# -gt 0 ]; do case "$1" in -o) out=$2; shift ;; *.cpp) src=$1 ;; esac; shift; done
[ "${src##*/}" != "${CXX_FAILS:-}" ] || { echo "$src: error: a stand-in failure" >&2; exit 1; }
touch "$out"'
stub ar '[ -z "${AR_FAILS:-}" ] || { echo "ar: a stand-in failure" >&2; exit 1; }
touch "$2"'
# A download that fails after a part of its file, or with CURL_SERVES gives
# a file.
stub curl 'while [ $# -gt 0 ]; do [ "$1" != -o ] || echo served >"$2"; shift; done
[ -n "${CURL_SERVES:-}" ] || { echo "curl: not here" >&2; exit 6; }'
stub cmake 'echo "$*" >>"$CMAKE_CALLS"
for a in "$@"; do
    case "$a" in -DCMAKE_INSTALL_PREFIX=*) echo "${a#*=}" >"$CMAKE_CALLS.prefix" ;; esac
done
[ "$1" != --install ] || mkdir -p "$(cat "$CMAKE_CALLS.prefix")"
# What the terminal was told when the install began.
[ "$1" != --install ] || [ -z "${TOLD:-}" ] || cp "$TOLD" "$CMAKE_CALLS.told-at-install"
# The configure names its checks; the build counts its steps in the form
# NINJA_STATUS asks for, as ninja does, after its console step 0 of another
# count (a glob check).
if [ "$1" = -S ] && [ -n "${BUILD_STEPS:-}" ]; then
    printf -- "-- The C compiler identification is GNU\n-- Looking for a\n-- Looking for a - found\n"
    printf -- "-- Performing Test B\n-- Performing Test B - Success\n-- Looking for c\n-- Looking for c - not found\n"
fi
[ "$1" != -S ] || [ -z "${CONFIGURE_FAILS:-}" ] || { echo "CMake Error: a stand-in failure"; exit 1; }
if [ "$1" = --build ] && [ -n "${BUILD_STEPS:-}" ]; then
    status="${NINJA_STATUS-[%f/%t] }"
    status="${status//%f/0}"
    printf "%sRe-checking globbed directories...\n" "${status//%t/2}"
    for ((i = 1; i <= BUILD_STEPS; i++)); do
        status="${NINJA_STATUS-[%f/%t] }"
        status="${status//%f/$i}"
        printf "%sBuilding C object o%s.o\n" "${status//%t/$BUILD_STEPS}" "$i"
    done
fi'
export PATH="$bin:$PATH" CMAKE_CALLS="$scratch/calls"

# cache DIR: a cache folder with the source archives and a whole Dear ImGui.
cache() {
    mkdir -p "$1/$imgui"
    touch "$1/$SDL_TARBALL" "$1/$IMGUI_TARBALL"
    echo "$IMGUI_SHA256" >"$1/$imgui/.complete"
}

# run NAME VAR=VALUE...: deps.sh in that environment; stdout in $scratch/NAME.out.
run() {
    local name=$1
    shift
    rm -f "$CMAKE_CALLS"
    code=0
    env -u MORVANE_JOBS -u MORVANE_DEPS_CONFIGURED "$@" bash "$deps" >"$scratch/$name.out" 2>"$scratch/$name.err" ||
        code=$?
    [ "$code" -eq 0 ] || fail "$name: exit $code: $(cat "$scratch/$name.err")"
}
jobs_given() { sed -n 's/^--build .* -j \([^ ]*\)$/\1/p' "$CMAKE_CALLS" 2>/dev/null; }

for jobs in 3 "" 1; do
    cache "$scratch/jobs$jobs"
    if [ -n "$jobs" ]; then
        run "jobs$jobs" MORVANE_DEPS="$scratch/jobs$jobs" MORVANE_JOBS="$jobs"
        want="$jobs"
    else
        run jobs-unset MORVANE_DEPS="$scratch/jobs"
        want="$(nproc)"
    fi
    [ "$(jobs_given)" = "$want" ] || fail "MORVANE_JOBS=${jobs:-unset}: the SDL3 build got: $(grep -- '^--build' "$CMAKE_CALLS")"
done

# A build folder configured over another HOME's cache keeps it while it is
# whole; this user's own cache is neither built nor used then.
other="$scratch/other-home/morvane-deps"
cache "$other"
mkdir -p "$other/$sdl"
touch "$other/$sdl/.complete"
configured="$other/$sdl;$other/$imgui"
cache "$scratch/mine"
run reused MORVANE_DEPS="$scratch/mine" MORVANE_DEPS_CONFIGURED="$configured"
[ "$(tail -n 1 "$scratch/reused.out")" = "$configured" ] ||
    fail "a whole configured cache was not used: $(cat "$scratch/reused.out")"
[ -e "$CMAKE_CALLS" ] && fail "a whole configured cache was built again: $(cat "$CMAKE_CALLS")"

# Nothing to build: no lock is taken, so no cache folder is made.
run nothing-to-do MORVANE_DEPS="$scratch/never" MORVANE_DEPS_CONFIGURED="$configured"
[ -e "$scratch/never" ] && fail "a run with nothing to build made its cache folder: $(ls -A "$scratch/never")"

# SDL3's build tells its steps as the program's does (off a terminal, a line
# at the first step and at each further tenth), whatever NINJA_STATUS the
# user has; its lines go to its log.
cache "$scratch/steps"
run steps MORVANE_DEPS="$scratch/steps" BUILD_STEPS=25 NINJA_STATUS="%p " TOLD="$scratch/steps.err"
steps="$(sed -n "s/^\[deps\] building SDL3 $SDL_VERSION: \(.*\)$/\1/p" "$scratch/steps.err" | tr '\n' ' ')"
[ "$steps" = "$(printf '%s of 25 steps ' 1 3 5 8 10 13 15 18 20 23 25)" ] ||
    fail "SDL3's build: the progress lines are: $(cat "$scratch/steps.err")"
# Its configure tells its checks, at the first and the last.
checks="$(sed -n "s/^\[deps\] configuring SDL3 $SDL_VERSION: //p" "$scratch/steps.err" | tr '\n' ' ')"
[ "$checks" = "1 check 3 checks " ] || fail "SDL3's configure: the progress lines are: $(cat "$scratch/steps.err")"
grep -qx -- "-- Looking for c - not found" "$scratch/steps/$sdl-build.log" ||
    fail "SDL3's configure: its log lacks the configure's lines"
grep -q "^\[25/25\] Building C object o25.o$" "$scratch/steps/$sdl-build.log" ||
    fail "SDL3's build: its log lacks the build's lines"
grep -q "Building C object" "$scratch/steps.err" && fail "SDL3's build: its lines reached the terminal"
# The steps around the build that take seconds are each told as they begin:
# the archive's digest check before the configure, then the install and the
# clean-up after the last step.
grep -q "^\[deps\] checking the digest of $SDL_TARBALL$" "$scratch/steps.err" &&
    [ "$(grep -n "digest of $SDL_TARBALL" "$scratch/steps.err" | cut -d: -f1)" -lt \
        "$(grep -n "configuring SDL3" "$scratch/steps.err" | head -n 1 | cut -d: -f1)" ] ||
    fail "SDL3's archive: its digest check was not told first: $(cat "$scratch/steps.err")"
[ "$(sed -n '/: 25 of 25 steps$/,$p' "$scratch/steps.err" | tail -n +2)" = "$(printf '%s\n' \
    "[deps] installing SDL3 $SDL_VERSION into $scratch/steps/$sdl" \
    "[deps] removing SDL3's build folder $scratch/steps/build-$sdl")" ] ||
    fail "SDL3's build: after its last step: $(cat "$scratch/steps.err")"
grep -q "installing SDL3" "$CMAKE_CALLS.told-at-install" 2>/dev/null ||
    fail "SDL3's install was told only after it ran: $(cat "$CMAKE_CALLS.told-at-install" 2>/dev/null)"

# A clean-up that lasts is told again while it does: the build folder's rm
# is held until that is told (5 s at most).
mkdir -p "$scratch/rm-bin"
printf '#!/usr/bin/env bash\ncase " $* " in *" %s/held-rm/build-"*)\n%s\nesac\nexec %s "$@"\n' "$scratch" \
    '    for _ in $(seq 100); do grep -qs "removing SDL3.s build folder .*s so far$" "$TOLD" && break; sleep 0.05; done ;;' \
    "$(command -v rm)" >"$scratch/rm-bin/rm"
chmod +x "$scratch/rm-bin/rm"
cache "$scratch/held-rm"
run held-rm MORVANE_DEPS="$scratch/held-rm" PATH="$scratch/rm-bin:$PATH" MORVANE_PROGRESS_QUIET=1 TOLD="$scratch/held-rm.err"
grep -qx "\[deps\] removing SDL3's build folder $scratch/held-rm/build-$sdl: [0-9]* s so far" "$scratch/held-rm.err" &&
    [ ! -e "$scratch/held-rm/build-$sdl" ] || fail "a lasting clean-up was not told again: $(cat "$scratch/held-rm.err")"

# The source archive's download: its mirror is the one of the apt
# configuration that apt-config names (a .sources file's URIs: line, else a
# deb line); no mirror, a failed download, and a file of another digest each
# stop with what to do, and leave no archive in the cache.
apt="$scratch/apt"
mkdir -p "$apt/etc/apt.conf.d" "$apt/etc/sources.list.d"
printf 'Dir::Etc "%s/etc/";\n' "$apt" >"$apt/conf"
# fetch_fails NAME LINE VAR=VALUE...: deps.sh over an empty cache NAME tells
# the download first and ends with exit 1 and LINE told.
fetch_fails() {
    local name=$1 line=$2
    shift 2
    mkdir -p "$scratch/$name"
    code=0
    env -u MORVANE_DEPS_CONFIGURED APT_CONFIG="$apt/conf" MORVANE_DEPS="$scratch/$name" "$@" \
        bash "$deps" >/dev/null 2>"$scratch/$name.err" || code=$?
    [ "$code" -eq 1 ] && grep -qxF -- "$line" "$scratch/$name.err" &&
        [ "$(grep -m 1 '^\[deps\]' "$scratch/$name.err")" = "[deps] fetching $SDL_TARBALL" ] ||
        fail "$name: exit $code: $(cat "$scratch/$name.err")"
    [ -z "$(ls -A "$scratch/$name" | grep -vx '\.lock')" ] || fail "$name: left in the cache: $(ls -A "$scratch/$name")"
}
fetch_fails no-mirror "[deps] no Debian mirror to download $SDL_TARBALL from: neither $apt/etc/sources.list.d/*.sources (a URIs: line) nor $apt/etc/sources.list (a deb line) names one; add one to the apt configuration, or put $SDL_TARBALL into $scratch/no-mirror yourself, then run: bash scripts/deps.sh"
echo "deb http://list.invalid/debian/ bookworm main" >"$apt/etc/sources.list"
fetch_fails list-mirror "[deps] cannot download http://list.invalid/debian/pool/main/libs/libsdl3/$SDL_TARBALL; once it can be reached, run: bash scripts/deps.sh"
printf 'Types: deb\nURIs: http://security.invalid/debian-security\n\nTypes: deb\nURIs: http://parts.invalid/debian\n' \
    >"$apt/etc/sources.list.d/debian.sources"
fetch_fails other-digest "[deps] http://parts.invalid/debian/pool/main/libs/libsdl3/$SDL_TARBALL is not the $SDL_TARBALL this build takes (its SHA-256 differs from $SDL_SHA256), so it was removed; run bash scripts/deps.sh again to download it again, and when it differs again, name another Debian mirror in the apt configuration" \
    CURL_SERVES=1 DIGEST_FAILS=1

# A configure that fails stops SDL3's build there, told through its progress.
cache "$scratch/configure-fails"
rm -f "$CMAKE_CALLS"
code=0
env -u MORVANE_DEPS_CONFIGURED MORVANE_DEPS="$scratch/configure-fails" BUILD_STEPS=25 CONFIGURE_FAILS=1 \
    bash "$deps" >/dev/null 2>"$scratch/configure-fails.err" || code=$?
[ "$code" -eq 1 ] && grep -q "CMake Error: a stand-in failure" "$scratch/configure-fails.err" &&
    grep -q "the SDL3 build failed" "$scratch/configure-fails.err" ||
    fail "a failed SDL3 configure: exit $code: $(cat "$scratch/configure-fails.err")"
grep -q -- "^--build" "$CMAKE_CALLS" && fail "a failed SDL3 configure went on to build"
grep -q "the SDL3 build failed; its whole output is in $scratch/configure-fails/$sdl-build.log: find the first error there .*, mend it, then run: bash scripts/deps.sh" \
    "$scratch/configure-fails.err" || fail "a failed SDL3 build names no remedy: $(cat "$scratch/configure-fails.err")"
# A build that failed leaves its folder, one stopped before its marker its
# prefix; the next run tells their removal, and a fresh build tells none.
cache "$scratch/prefix-left"
mkdir "$scratch/prefix-left/$sdl"
for left in configure-fails prefix-left; do
    run "$left-again" MORVANE_DEPS="$scratch/$left"
    grep -qxF "[deps] removing what an unfinished SDL3 build left ($scratch/$left/build-$sdl, $scratch/$left/$sdl)" \
        "$scratch/$left-again.err" || fail "$left: the remains: $(cat "$scratch/$left-again.err")"
done
grep -q "unfinished" "$scratch/steps.err" && fail "a fresh build told remains: $(cat "$scratch/steps.err")"

# The Dear ImGui core's build tells its steps as SDL3's does, its lines in
# its log; a step that fails stops it, with the end of its log and no
# .complete marker.
mkdir -p "$scratch/imgui-build"
touch "$scratch/imgui-build/$SDL_TARBALL" "$scratch/imgui-build/$IMGUI_TARBALL"
mkdir -p "$scratch/imgui-build/$sdl" && touch "$scratch/imgui-build/$sdl/.complete"
run imgui-steps MORVANE_DEPS="$scratch/imgui-build" CXX=c++-stand-in
steps="$(sed -n "s/^\[deps\] building the Dear ImGui $IMGUI_VERSION core: //p" "$scratch/imgui-steps.err" | tr '\n' ' ')"
[ "$steps" = "$(printf '%s of 5 steps ' 1 2 3 4 5)" ] ||
    fail "the Dear ImGui build: the progress lines are: $(cat "$scratch/imgui-steps.err")"
[ "$(cat "$scratch/imgui-build/$imgui/.complete" 2>/dev/null)" = "$IMGUI_SHA256" ] ||
    fail "the Dear ImGui build: not marked whole: $(cat "$scratch/imgui-steps.err")"
grep -qx "\[5/5\] archived libimgui.a" "$scratch/imgui-build/$imgui-build.log" ||
    fail "the Dear ImGui build: its log lacks its steps"
[ "$(grep '^\[deps\]' "$scratch/imgui-steps.err" | head -n 2)" = "$(printf '%s\n' \
    "[deps] checking the digest of $IMGUI_TARBALL" \
    "[deps] building the Dear ImGui $IMGUI_VERSION core once (its output goes to $scratch/imgui-build/$imgui-build.log)")" ] ||
    fail "the Dear ImGui archive: its digest check was not told first: $(cat "$scratch/imgui-steps.err")"
rm "$scratch/imgui-build/$imgui/.complete"
# Each failure with the step it must not reach.
for case in CXX_FAILS=imgui_tables.cpp:3 AR_FAILS=1:5; do
    failing=${case%:*} never=${case##*:}
    code=0
    env -u MORVANE_DEPS_CONFIGURED MORVANE_DEPS="$scratch/imgui-build" CXX=c++-stand-in "$failing" \
        bash "$deps" >"$scratch/imgui-fails.out" 2>"$scratch/imgui-fails.err" || code=$?
    [ "$code" -eq 1 ] || fail "$failing: exit $code"
    grep -q ": a stand-in failure" "$scratch/imgui-fails.err" &&
        grep -q "the Dear ImGui build failed; its whole output is in $scratch/imgui-build/$imgui-build.log: find the first error there (the compiler is c++-stand-in; CXX names another), mend it, then run: bash scripts/deps.sh" \
            "$scratch/imgui-fails.err" || fail "$failing: $(cat "$scratch/imgui-fails.err")"
    grep -q "$never of 5 steps" "$scratch/imgui-fails.err" && fail "$failing: the build went on: $(cat "$scratch/imgui-fails.err")"
    [ -e "$scratch/imgui-build/$imgui/.complete" ] && fail "$failing: the build was marked whole"
done

# Not whole, or another version: this user's own cache, built where needed.
rm "$other/$sdl/.complete"
run sdl-unfinished MORVANE_DEPS="$scratch/mine" MORVANE_DEPS_CONFIGURED="$configured"
[ "$(tail -n 1 "$scratch/sdl-unfinished.out")" = "$scratch/mine/$sdl;$other/$imgui" ] ||
    fail "an unfinished configured SDL3: $(cat "$scratch/sdl-unfinished.out")"
grep -q -- "-DCMAKE_INSTALL_PREFIX=$scratch/mine/$sdl " "$CMAKE_CALLS" ||
    fail "an unfinished configured SDL3 was not built in the own cache"
touch "$other/$sdl/.complete"
echo "another digest" >"$other/$imgui/.complete"
run imgui-other MORVANE_DEPS="$scratch/mine" MORVANE_DEPS_CONFIGURED="$configured"
[ "$(tail -n 1 "$scratch/imgui-other.out")" = "$other/$sdl;$scratch/mine/$imgui" ] ||
    fail "a configured Dear ImGui of another digest: $(cat "$scratch/imgui-other.out")"
mv "$other/$sdl" "$other/sdl3-3.0.0"
run sdl-other MORVANE_DEPS="$scratch/mine" MORVANE_DEPS_CONFIGURED="$other/sdl3-3.0.0;$other/$imgui"
[ "$(tail -n 1 "$scratch/sdl-other.out")" = "$scratch/mine/$sdl;$scratch/mine/$imgui" ] ||
    fail "a configured SDL3 of another version: $(cat "$scratch/sdl-other.out")"

# Two runs at once on one cache: the second waits until the first has built
# and then uses its build, so neither builds into the other's folders.
slow="$scratch/slow-bin"
mkdir -p "$slow"
cp "$bin"/* "$slow/"
printf '#!/usr/bin/env bash\n[ "$1" != --build ] || { touch "$STARTED"; while [ ! -e "$GO" ]; do sleep 0.05; done; }\nexec "%s" "$@"\n' \
    "$bin/cmake" >"$slow/cmake"
chmod +x "$slow/cmake"
cache "$scratch/shared"
export STARTED="$scratch/started" GO="$scratch/go"
env -u MORVANE_JOBS -u MORVANE_DEPS_CONFIGURED PATH="$slow:$PATH" CMAKE_CALLS="$scratch/calls-first" \
    MORVANE_DEPS="$scratch/shared" bash "$deps" >"$scratch/first.out" 2>"$scratch/first.err" &
first=$!
while [ ! -e "$STARTED" ] && kill -0 "$first" 2>/dev/null; do sleep 0.05; done
env -u MORVANE_JOBS -u MORVANE_DEPS_CONFIGURED PATH="$slow:$PATH" CMAKE_CALLS="$scratch/calls-second" \
    MORVANE_DEPS="$scratch/shared" bash "$deps" >"$scratch/second.out" 2>"$scratch/second.err" &
second=$!
while ! grep -qs "waiting for it" "$scratch/second.err" && [ ! -e "$scratch/calls-second" ] &&
    kill -0 "$second" 2>/dev/null; do sleep 0.05; done
grep -q "another run of scripts/deps.sh is using $scratch/shared; waiting for it" "$scratch/second.err" ||
    fail "a second run did not wait: $(cat "$scratch/second.err")"
[ -e "$scratch/calls-second" ] && fail "a second run built while the first did: $(cat "$scratch/calls-second")"
touch "$GO"
wait "$first" || fail "the first of two runs failed: $(cat "$scratch/first.err")"
wait "$second" || fail "the second of two runs failed: $(cat "$scratch/second.err")"
[ -e "$scratch/calls-second" ] && fail "the second run built again: $(cat "$scratch/calls-second")"
[ "$(tail -n 1 "$scratch/second.out")" = "$(tail -n 1 "$scratch/first.out")" ] ||
    fail "the two runs named other prefixes: $(cat "$scratch/first.out" "$scratch/second.out")"

# The same with SDL3 whole and only Dear ImGui to build (over an older
# build of it): the first run is held inside its compiler while the second
# starts; the second waits, then finds the first's build and compiles nothing.
stub c++-held 'echo "$*" >>"$CXX_CALLS"
[ -e "$GO" ] || { touch "$STARTED"; while [ ! -e "$GO" ]; do sleep 0.05; done; }
exec c++-stand-in "$@"'
held="$scratch/imgui-shared"
cache "$held"
echo "another digest" >"$held/$imgui/.complete"
mkdir -p "$held/$sdl" && touch "$held/$sdl/.complete"
export STARTED="$scratch/imgui-started" GO="$scratch/imgui-go"
start_held() {
    env -u MORVANE_JOBS -u MORVANE_DEPS_CONFIGURED CXX=c++-held CXX_CALLS="$scratch/imgui-$1.calls" \
        MORVANE_DEPS="$held" bash "$deps" >"$scratch/imgui-$1.out" 2>"$scratch/imgui-$1.err" &
}
start_held first
first=$!
while [ ! -e "$STARTED" ] && kill -0 "$first" 2>/dev/null; do sleep 0.05; done
start_held second
second=$!
[ -e "$STARTED" ] || fail "the first run never compiled Dear ImGui: $(cat "$scratch/imgui-first.err")"
while ! grep -qs "waiting for it" "$scratch/imgui-second.err" && [ ! -e "$scratch/imgui-second.calls" ] &&
    kill -0 "$second" 2>/dev/null; do sleep 0.05; done
grep -q "another run of scripts/deps.sh is using $held; waiting for it" "$scratch/imgui-second.err" ||
    fail "Dear ImGui: a second run did not wait: $(cat "$scratch/imgui-second.err")"
[ -e "$scratch/imgui-second.calls" ] && fail "Dear ImGui: a second run compiled while the first did"
touch "$GO"
code=0 && wait "$first" || code=$?
[ "$code" -eq 0 ] || fail "Dear ImGui: the first of two runs: exit $code: $(cat "$scratch/imgui-first.err")"
code=0 && wait "$second" || code=$?
[ "$code" -eq 0 ] || fail "Dear ImGui: the second of two runs: exit $code: $(cat "$scratch/imgui-second.err")"
[ -e "$scratch/imgui-second.calls" ] && fail "Dear ImGui: the second run compiled again: $(cat "$scratch/imgui-second.calls")"
[ "$(cat "$scratch/imgui-first.calls" 2>/dev/null | wc -l)" -eq 4 ] ||
    fail "Dear ImGui: the first run's compiles: $(cat "$scratch/imgui-first.calls" 2>/dev/null)"
[ "$(cat "$held/$imgui/.complete")" = "$IMGUI_SHA256" ] && [ -f "$held/$imgui/lib/libimgui.a" ] &&
    [ -f "$held/$imgui/include/imgui/imgui.h" ] && [ -f "$held/$imgui/lib/cmake/imgui/imguiConfig.cmake" ] ||
    fail "Dear ImGui: the shared prefix is not whole: $(cd "$held/$imgui" && find . | sort | tr '\n' ' ')"
for n in first second; do
    [ "$(tail -n 1 "$scratch/imgui-$n.out")" = "$held/$sdl;$held/$imgui" ] ||
        fail "Dear ImGui: the $n run named: $(cat "$scratch/imgui-$n.out")"
done

# A cache with only the archives builds SDL3 and then Dear ImGui in one run,
# which takes the lock it already holds again at the second build.
mkdir -p "$scratch/both"
touch "$scratch/both/$SDL_TARBALL" "$scratch/both/$IMGUI_TARBALL"
run both MORVANE_DEPS="$scratch/both" CXX=c++-stand-in
[ -f "$scratch/both/$sdl/.complete" ] && [ "$(cat "$scratch/both/$imgui/.complete" 2>/dev/null)" = "$IMGUI_SHA256" ] &&
    [ "$(tail -n 1 "$scratch/both.out")" = "$scratch/both/$sdl;$scratch/both/$imgui" ] ||
    fail "a fresh cache: both parts are not built whole: $(cat "$scratch/both.out")"

[ "$failures" -eq 0 ] || exit 1
echo "deps.sh checks passed"
