#!/usr/bin/env bash
# Installs what the build needs on Debian 12 and builds SDL3 3.4 once into a
# cache folder outside the clone. Prints the SDL3 prefix on its last line.
set -euo pipefail

SDL_VERSION=3.4.16
SDL_TARBALL="libsdl3_${SDL_VERSION}+ds.orig.tar.xz"
SDL_SHA256=c0499ff0fb7b8d5849b943b80a334c7fa4aaa3f3e58d579fe935f8dcae552865
CACHE="${MORVANE_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/morvane-deps}"
PREFIX="$CACHE/sdl3-$SDL_VERSION"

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

missing=()
for p in "${apt_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    log "installing ${missing[*]}"
    as_root apt-get update -q >&2
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi

# An installed SDL3 >= 3.4 needs nothing further.
if pkg-config --atleast-version=3.4.0 sdl3 2>/dev/null; then
    log "using the installed SDL3 $(pkg-config --modversion sdl3)"
    echo ""
    exit 0
fi

if [ -f "$PREFIX/.complete" ]; then
    echo "$PREFIX"
    exit 0
fi

# The mirror comes from the machine's own apt configuration.
mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    mirror=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' "$f")
    [ -n "$mirror" ] && break
done
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; exit } }' /etc/apt/sources.list)
fi
[ -n "$mirror" ] || { log "no Debian mirror found in the apt configuration"; exit 1; }
mirror="${mirror%/}"

mkdir -p "$CACHE"
src="$CACHE/$SDL_TARBALL"
if [ ! -f "$src" ] || ! echo "$SDL_SHA256  $src" | sha256sum -c --status; then
    log "fetching $SDL_TARBALL"
    curl -fsSL -o "$src.part" "$mirror/pool/main/libs/libsdl3/$SDL_TARBALL"
    mv "$src.part" "$src"
fi
echo "$SDL_SHA256  $src" | sha256sum -c --status || { log "digest mismatch for $SDL_TARBALL"; rm -f "$src"; exit 1; }

work="$CACHE/build-sdl3-$SDL_VERSION"
rm -rf "$work" "$PREFIX"
mkdir -p "$work"
tar -xf "$src" -C "$work"
build_log="$CACHE/sdl3-$SDL_VERSION-build.log"
log "building SDL3 $SDL_VERSION once (a few minutes; its output goes to $build_log)"
if ! {
    cmake -S "$work/SDL3-$SDL_VERSION" -B "$work/build" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_STATIC=OFF -DSDL_SHARED=ON &&
        cmake --build "$work/build" &&
        cmake --install "$work/build"
} >"$build_log" 2>&1; then
    tail -n 20 "$build_log" >&2
    log "the SDL3 build failed; its whole output is in $build_log"
    exit 1
fi
rm -rf "$work"
touch "$PREFIX/.complete"
echo "$PREFIX"
