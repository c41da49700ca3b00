#!/usr/bin/env bash
# Builds a static Qt for 64-bit Windows from Debian's qt6-base source with Debian's mingw-w64
# cross compiler and the Linux Qt in /usr as host Qt. The result lives outside the tree in
#   ${TARVEL_CACHE:-/var/cache/tarvel}/qt6-mingw-<recipe hash>
# and is reused while its configure options, the toolchain file, the compiler and the source
# version stay the same. Prints the prefix as its last line. Nothing but Debian packages is downloaded.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
cache="${TARVEL_CACHE:-/var/cache/tarvel}"
. "$root/scripts/lib/packages.sh"
log() { echo "build-qt: $*" >&2; }

# What the Qt is built with: with the toolchain, the source version and the compiler, this names
# the build in the cache, so a change to the rest of this script reuses the Qt already built.
configure_options=(-release -static -optimize-size
    -xplatform win32-g++ -qt-host-path /usr
    -nomake examples -nomake tests -no-pch
    -no-opengl -no-feature-vulkan -no-feature-sql -no-dbus -no-feature-printsupport
    -no-feature-concurrent -no-feature-xml -no-openssl -no-feature-schannel -no-feature-ssl
    -no-icu -no-glib -no-zstd -no-feature-brotli
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz
    # Debian's +dfsg tarball lacks src/3rdparty/wintab: no tablet events. directwrite3 fails to
    # link without direct2d in this version. Only what tarvel and its tests use is built.
    -no-feature-tabletevent -no-feature-direct2d -no-feature-directwrite3)
# A second caller waits this long for a build under way before it gives up.
lock_timeout_s="${TARVEL_QT_LOCK_TIMEOUT:-5400}"

# The source comes from the same archive as the binary packages: add its deb-src entry once.
src_list=/etc/apt/sources.list.d/tarvel-deb-src.sources
sources="$(apt-cache showsrc qt6-base 2>/dev/null || true)"
if ! grep -q '^Version:' <<<"$sources"; then
    if [ ! -e "$src_list" ]; then
        codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
        log "adding deb-src entries for $codename in $src_list"
        as_root tee "$src_list" >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    fi
    apt_update
fi
install_packages g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools cmake ninja-build perl \
    python3 dpkg-dev xz-utils

version="$(apt-cache showsrc qt6-base | sed -n 's/^Version: //p' | sort -V | tail -n1)"
[ -n "$version" ] || { log "no source version of qt6-base is known to apt" >&2; exit 1; }
recipe="$( { printf '%s\n' "${configure_options[@]}"; cat "$toolchain"; echo "$version"; x86_64-w64-mingw32-g++-posix --version | sed -n 1p;
             dpkg-query -W -f='${Version}' qt6-base-dev-tools; } | sha256sum | cut -c1-16)"
prefix="$cache/qt6-mingw-$recipe"

as_root mkdir -p "$cache"
# One build at a time: a second caller waits, then finds the finished prefix.
exec 9>"$cache/qt6-mingw.lock"
if ! flock -w "$lock_timeout_s" 9; then
    log "another build of Qt has held $cache/qt6-mingw.lock for over $lock_timeout_s s; giving up"
    exit 1
fi
publish() { echo "$prefix" | as_root tee "$cache/qt6-mingw.prefix.tmp" >/dev/null
            as_root mv "$cache/qt6-mingw.prefix.tmp" "$cache/qt6-mingw.prefix"; }

if [ -f "$prefix/.tarvel-recipe" ] && [ "$(cat "$prefix/.tarvel-recipe")" = "$recipe" ]; then
    log "reusing the Qt $version for Windows in $prefix"
    publish
    echo "$prefix"
    exit 0
fi

jobs="$(nproc)"
[ "$jobs" -le 8 ] || jobs=8
work="$cache/qt6-mingw-$recipe.work"
as_root rm -rf "$work" "$prefix"
as_root mkdir -p "$work"
log "building Qt $version for Windows into $prefix (recipe $recipe, $jobs jobs)"
started=$(date +%s)
(
    cd "$work"
    # apt-get source as root cannot drop to the _apt user for the download; that is harmless here.
    apt-get source -qq qt6-base="$version" >&2 2> >(grep -v 'unsandboxed as root' >&2)
    srcdir="$(find . -maxdepth 1 -type d \( -name 'qtbase*' -o -name 'qt6-base*' \) -print -quit)"
    [ -n "$srcdir" ] || { log "apt-get source left no qt6-base folder"; exit 1; }
    mkdir build && cd build
    "../$srcdir/configure" -prefix "$prefix" "${configure_options[@]}" \
        -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2
    cmake --build . --parallel "$jobs" >&2
    cmake --install . >&2
)
echo "$recipe" | as_root tee "$prefix/.tarvel-recipe" >/dev/null
as_root rm -rf "$work"
# Builds by earlier recipes stay: another tree may still build against one of them.
log "built in $(( $(date +%s) - started )) s: $(du -sh "$prefix" | cut -f1) in $prefix"
publish
echo "$prefix"
