#!/usr/bin/env bash
# build.sh [DIR [cmake options...]]: cross-builds tarvel for 64-bit Windows into DIR (build-win by
# default), tests included, and packs DIR/dist:
#   tarvel.exe                         static and stripped, importing only system DLLs
#   tarvel-VERSION-windows-x64.zip     tarvel.exe, README.txt and the licences of what is linked in
#   tarvel-VERSION-setup.exe           the installer
# The static Qt comes from build-qt.sh (built once, then reused from its cache).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dir="$(realpath -m "${1:-$root/build-win}")"
[ $# -eq 0 ] || shift
. "$root/scripts/lib/packages.sh"
log() { echo "windows build: $*" >&2; }

install_packages g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 nsis zip cmake ninja-build \
    fonts-thai-tlwg

qt="$("$root/scripts/windows/build-qt.sh" | tail -n1)"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DTARVEL_QT_PREFIX="$qt" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DTARVEL_BENCH=OFF "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")"
dist="$dir/dist"
rm -rf "$dist"
mkdir -p "$dist/LICENSES"
x86_64-w64-mingw32-strip -o "$dist/tarvel.exe" "$dir/app/tarvel.exe"
x86_64-w64-mingw32-strip -o "$dist/tarvel-capture.exe" "$dir/service/tarvel-capture.exe"

# What Windows itself has; anything else (libstdc++-6.dll, libwinpthread-1.dll, Qt6Core.dll, ...)
# would have to travel beside the exe, which is what the static build is for.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|imm32|winmm|ws2_32|
|iphlpapi|dnsapi|netapi32|userenv|version|uxtheme|dwmapi|shlwapi|setupapi|cfgmgr32|wtsapi32|mpr|
|authz|crypt32|bcrypt|secur32|dwrite|d3d9|d3d11|d3d12|dxgi|dcomp|winspool\.drv|msvcrt|shcore|winhttp|ntdll|usp10|
|api-ms-win-[a-z0-9-]+)\.dll$'
for exe in tarvel.exe tarvel-capture.exe; do
    imports="$(x86_64-w64-mingw32-objdump -p "$dist/$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')"
    foreign="$(echo "$imports" | grep -Ev "$(echo "$system_dlls" | tr -d '\n')" || true)"
    if [ -n "$foreign" ]; then
        log "$exe imports DLLs that are not part of Windows: $(echo $foreign)"
        exit 1
    fi
    log "$exe imports only system DLLs: $(echo $imports)"
done

# The Windows README in UTF-8 with a byte-order mark and CRLF, as Notepad shows it.
{ printf '\xef\xbb\xbf'; sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$root/packaging/windows/README.txt"; } \
    > "$dist/README.txt"
# Licences of what the exe holds: Qt and its bundled libraries (static, LGPL-3: relinking is
# possible from this source tree and the Qt build script), the mingw-w64 runtime, GCC's runtime
# libraries (GPL with the runtime exception) and the embedded Thai font.
for doc in libqt6core6:Qt mingw-w64-common:mingw-w64 gcc-mingw-w64-base:gcc-runtime fonts-thai-tlwg:fonts-thai-tlwg; do
    src="/usr/share/doc/${doc%%:*}/copyright"
    [ -f "$src" ] || { log "missing $src"; exit 1; }
    sed 's/$/\r/' "$src" > "$dist/LICENSES/${doc##*:}.txt"
done
sed 's/$/\r/' "$root/packaging/copyright" > "$dist/LICENSES/tarvel.txt"
for text in LGPL-3 GPL-3 GPL-2; do
    sed 's/$/\r/' "/usr/share/common-licenses/$text" > "$dist/LICENSES/$text.txt"
done

zip="tarvel-$version-windows-x64.zip"
(cd "$dist" && rm -f "$zip" && zip -q -X -r "$zip" tarvel.exe tarvel-capture.exe README.txt LICENSES)
setup="tarvel-$version-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DDIST="$dist" -DOUTFILE="$dist/$setup" \
    "$root/scripts/windows/tarvel.nsi" >&2
log "built $(du -h "$dist/tarvel.exe" | cut -f1) tarvel.exe, $dist/$zip and $dist/$setup"
