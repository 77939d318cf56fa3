#!/usr/bin/env bash
# Installs what the build needs on Debian 12 and builds SDL3 3.4 and the
# Dear ImGui core once into a cache folder outside the clone. Prints the
# prefixes on its last line, ';' between them (CMAKE_PREFIX_PATH's form; an
# installed SDL3 adds none).
# MORVANE_JOBS sets the number of parallel jobs of the SDL3 build (default:
# every core). MORVANE_DEPS_CONFIGURED holds the prefixes a build folder was
# configured with (run.sh passes them): a prefix there of the right version
# that is whole is used in place of this user's cache, so a run under another
# HOME does not move the prefix and rebuild the program.
set -euo pipefail

SDL_VERSION=3.4.16
SDL_TARBALL="libsdl3_${SDL_VERSION}+ds.orig.tar.xz"
SDL_SHA256=c0499ff0fb7b8d5849b943b80a334c7fa4aaa3f3e58d579fe935f8dcae552865
IMGUI_VERSION=1.90.1
IMGUI_TARBALL="imgui_${IMGUI_VERSION}+ds.orig.tar.xz"
IMGUI_SHA256=ecce377df0f90b292f15dcbd83d438bddc162b2388c881132bde18c787572a1c
CACHE="${MORVANE_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/morvane-deps}"
PREFIX="$CACHE/sdl3-$SDL_VERSION"
IMGUI_PREFIX="$CACHE/imgui-$IMGUI_VERSION"

log() { echo "[deps] $*" >&2; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

apt_packages=(
    build-essential cmake ninja-build pkgconf git ca-certificates curl xz-utils
    libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
    xorriso
    # an X server for the real-window test
    xvfb
    # the GPU path: SPIR-V shader compiler, the Vulkan loader and lavapipe
    glslang-tools libvulkan1 mesa-vulkan-drivers
    # SDL3's own build dependencies, as far as the port uses them
    libasound2-dev libpulse-dev libdbus-1-dev libudev-dev
    libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev
    libxss-dev libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols
    libegl-dev libgl-dev libgles-dev libdrm-dev libgbm-dev libdecor-0-dev
)

# One run at a time per cache where there is something to do (packages to
# install, a part to build): a second run (another build, another terminal)
# waits here instead of building into the same folders. A run with nothing
# to do takes no lock and makes no cache folder (another HOME whose build
# folder names whole parts elsewhere). Whoever waited looks again.
locked=""
lock_cache() {
    [ -z "$locked" ] || return 0
    locked=1
    if mkdir -p "$CACHE" 2>/dev/null && { exec 9>>"$CACHE/.lock"; } 2>/dev/null && command -v flock >/dev/null; then
        flock -n 9 || { log "another run of scripts/deps.sh is using $CACHE; waiting for it"; flock 9; }
    fi
}

missing_packages() {
    missing=()
    for p in "${apt_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
}
missing_packages
[ ${#missing[@]} -eq 0 ] || { lock_cache; missing_packages; }
if [ ${#missing[@]} -gt 0 ]; then
    log "installing ${missing[*]}"
    if ! { as_root apt-get update -q && as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}"; } >&2; then
        log "missing packages: ${missing[*]}; install them with: sudo apt-get install ${missing[*]}"
        exit 1
    fi
fi

# debian_mirror TARBALL: the mirror to download TARBALL from, out of the
# machine's own apt configuration (apt-config names its files).
debian_mirror() {
    local mirror="" f list=/etc/apt/sources.list parts=/etc/apt/sources.list.d/
    eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d 2>/dev/null)" || true
    for f in "${parts%/}"/*.sources; do
        [ -f "$f" ] || continue
        mirror=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' "$f")
        [ -n "$mirror" ] && break
    done
    if [ -z "$mirror" ] && [ -f "$list" ]; then
        mirror=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; exit } }' "$list")
    fi
    if [ -z "$mirror" ]; then
        log "no Debian mirror to download $1 from: neither ${parts%/}/*.sources (a URIs: line) nor $list (a deb line) names one;" \
            "add one to the apt configuration, or put $1 into $CACHE yourself, then run: bash scripts/deps.sh"
        exit 1
    fi
    echo "${mirror%/}"
}

# fetch TARBALL DIGEST POOL_FOLDER: the source tarball in the cache, checked.
fetch() {
    local tarball="$1" digest="$2" pool="$3" src="$CACHE/$1" url
    mkdir -p "$CACHE"
    # Checking the digest takes a moment; it is told so that no spell is silent.
    [ ! -f "$src" ] || log "checking the digest of $tarball"
    if [ ! -f "$src" ] || ! echo "$digest  $src" | sha256sum -c --status; then
        log "fetching $tarball"
        url="$(debian_mirror "$tarball")/pool/main/$pool/$tarball"
        if ! curl -fsSL -o "$src.part" "$url"; then
            rm -f "$src.part"
            log "cannot download $url; once it can be reached, run: bash scripts/deps.sh"
            exit 1
        fi
        mv "$src.part" "$src"
        if ! echo "$digest  $src" | sha256sum -c --status; then
            rm -f "$src"
            log "$url is not the $tarball this build takes (its SHA-256 differs from $digest), so it was removed;" \
                "run bash scripts/deps.sh again to download it again, and when it differs again, name another Debian mirror in the apt configuration"
            exit 1
        fi
    fi
}

# The build's steps, as run.sh tells the program's.
source "$(dirname "${BASH_SOURCE[0]}")/progress.sh"

# remove_told WHAT PATH...: rm -rf, which takes seconds on a build folder,
# told as it begins and again while it lasts.
remove_told() {
    local what="$1"
    shift
    log "removing $what"
    rm -rf "$@" 2>&1 | show_progress "[deps] removing $what" 8 8>&2 >&2
}

build_sdl3() {
    fetch "$SDL_TARBALL" "$SDL_SHA256" libs/libsdl3
    local work="$CACHE/build-sdl3-$SDL_VERSION"
    if [ -e "$work" ] || [ -e "$PREFIX" ]; then
        remove_told "what an unfinished SDL3 build left ($work, $PREFIX)" "$work" "$PREFIX"
    fi
    mkdir -p "$work"
    tar -xf "$CACHE/$SDL_TARBALL" -C "$work"
    local build_log="$CACHE/sdl3-$SDL_VERSION-build.log"
    log "building SDL3 $SDL_VERSION once (a few minutes; its output goes to $build_log)"
    if ! {
        cmake -S "$work/SDL3-$SDL_VERSION" -B "$work/build" -G Ninja \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
            -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_STATIC=OFF -DSDL_SHARED=ON 2>&1 |
            show_progress "[deps] configuring SDL3 $SDL_VERSION" 8 checks &&
            NINJA_STATUS='[%f/%t] ' cmake --build "$work/build" -j "${MORVANE_JOBS:-$(nproc)}" 2>&1 |
            show_progress "[deps] building SDL3 $SDL_VERSION" 8 &&
            echo "[deps] installing SDL3 $SDL_VERSION into $PREFIX" >&8 &&
            cmake --install "$work/build"
    } 8>&2 >"$build_log" 2>&1; then
        tail -n 20 "$build_log" >&2
        log "the SDL3 build failed; its whole output is in $build_log: find the first error there (a missing package" \
            "or a full disk, for example), mend it, then run: bash scripts/deps.sh (it builds SDL3 again from the start)"
        exit 1
    fi
    remove_told "SDL3's build folder $work" "$work"
    touch "$PREFIX/.complete"
}

# The Dear ImGui core, unchanged, as one static library with its headers and
# a CMake package (imgui::imgui); no back ends (the launcher has its own
# glue) and no demo.
build_imgui() {
    fetch "$IMGUI_TARBALL" "$IMGUI_SHA256" i/imgui
    local work="$CACHE/build-imgui-$IMGUI_VERSION"
    rm -rf "$work" "$IMGUI_PREFIX"
    mkdir -p "$work" "$IMGUI_PREFIX/include/imgui" "$IMGUI_PREFIX/lib/cmake/imgui"
    tar -xf "$CACHE/$IMGUI_TARBALL" -C "$work"
    local src="$work/imgui-$IMGUI_VERSION" build_log="$CACHE/imgui-$IMGUI_VERSION-build.log" f
    log "building the Dear ImGui $IMGUI_VERSION core once (its output goes to $build_log)"
    # Its steps counted as ninja counts them, to be told as SDL3's are.
    if ! (
        sources=(imgui imgui_draw imgui_tables imgui_widgets) n=0
        steps=$((${#sources[@]} + 1))
        for f in "${sources[@]}"; do
            ${CXX:-c++} -std=c++17 -O2 -g -fPIC -c "$src/$f.cpp" -I"$src" -o "$work/$f.o" || exit 1
            n=$((n + 1))
            echo "[$n/$steps] compiled $f.cpp"
        done
        ar rcs "$IMGUI_PREFIX/lib/libimgui.a" "$work"/*.o || exit 1
        echo "[$steps/$steps] archived libimgui.a"
    ) 2>&1 | show_progress "[deps] building the Dear ImGui $IMGUI_VERSION core" 8 8>&2 >"$build_log" 2>&1; then
        tail -n 20 "$build_log" >&2
        log "the Dear ImGui build failed; its whole output is in $build_log: find the first error there (the compiler" \
            "is ${CXX:-c++}; CXX names another), mend it, then run: bash scripts/deps.sh"
        exit 1
    fi
    cp "$src"/{imgui.h,imconfig.h,imgui_internal.h,imstb_rectpack.h,imstb_textedit.h,imstb_truetype.h} \
        "$src/LICENSE.txt" "$IMGUI_PREFIX/include/imgui/"
    cat > "$IMGUI_PREFIX/lib/cmake/imgui/imguiConfig.cmake" <<'CONFIG'
get_filename_component(_imgui_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET imgui::imgui)
    add_library(imgui::imgui STATIC IMPORTED)
    set_target_properties(imgui::imgui PROPERTIES
        IMPORTED_LOCATION "${_imgui_prefix}/lib/libimgui.a"
        INTERFACE_INCLUDE_DIRECTORIES "${_imgui_prefix}/include/imgui")
endif()
CONFIG
    printf 'set(PACKAGE_VERSION "%s")\nif(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n    set(PACKAGE_VERSION_COMPATIBLE FALSE)\nelse()\n    set(PACKAGE_VERSION_COMPATIBLE TRUE)\nendif()\n' \
        "$IMGUI_VERSION" > "$IMGUI_PREFIX/lib/cmake/imgui/imguiConfigVersion.cmake"
    rm -rf "$work"
    echo "$IMGUI_SHA256" > "$IMGUI_PREFIX/.complete"
}

# configured_prefix NAME MARKER: the configured prefix whose folder is NAME
# and whose .complete marker exists (and holds MARKER when that is given).
configured_prefix() {
    local p configured=()
    IFS=';' read -ra configured <<<"${MORVANE_DEPS_CONFIGURED:-}"
    for p in "${configured[@]}"; do
        [ "${p##*/}" = "$1" ] && [ -f "$p/.complete" ] || continue
        [ -z "$2" ] || [ "$(cat "$p/.complete" 2>/dev/null)" = "$2" ] || continue
        echo "$p"
        return 0
    done
    return 1
}

# An installed SDL3 >= 3.4 needs no build of its own.
prefixes=()
if pkg-config --atleast-version=3.4.0 sdl3 2>/dev/null; then
    log "using the installed SDL3 $(pkg-config --modversion sdl3)"
elif configured="$(configured_prefix "sdl3-$SDL_VERSION" "")"; then
    prefixes+=("$configured")
else
    if [ ! -f "$PREFIX/.complete" ]; then
        lock_cache
        [ -f "$PREFIX/.complete" ] || build_sdl3
    fi
    prefixes+=("$PREFIX")
fi
if configured="$(configured_prefix "imgui-$IMGUI_VERSION" "$IMGUI_SHA256")"; then
    IMGUI_PREFIX="$configured"
elif [ "$(cat "$IMGUI_PREFIX/.complete" 2>/dev/null)" != "$IMGUI_SHA256" ]; then
    lock_cache
    [ "$(cat "$IMGUI_PREFIX/.complete" 2>/dev/null)" = "$IMGUI_SHA256" ] || build_imgui
fi
prefixes+=("$IMGUI_PREFIX")
(IFS=';'; echo "${prefixes[*]}")
