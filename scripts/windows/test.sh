#!/usr/bin/env bash
# test.sh LINUX_BUILD: builds tarvel for Windows (build-win/), runs its test programs under wine on
# Qt's offscreen platform, then has the Linux build's tst_underwine drive the real tarvel.exe and
# its installer under wine, and tst_serviceunderwine the capture service the installer registers.
# Skips, saying so, only where the cross toolchain or wine cannot be installed at all; any other
# failure fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
linux_build="$1"
. "$root/scripts/lib/packages.sh"

packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis zip xvfb xdotool)
missing_packages "${packages[@]}"
if [ ${#missing[@]} -gt 0 ]; then
    apt_update || true
    for p in "${missing[@]}"; do
        if ! apt-cache show "$p" >/dev/null 2>&1; then
            echo "SKIP: the Windows build and its wine tests: $p cannot be installed from this machine's archive"
            exit 0
        fi
    done
    install_packages "${packages[@]}"
fi

"$root/scripts/windows/build.sh" "$root/build-win"

scratch="$(mktemp -d)"
trap '[ -z "${WINEPREFIX:-}" ] || /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Qt's offscreen platform has no system fonts on Windows: it gets the ones the Linux tests use.
mkdir -p "$scratch/fonts"
ln -s /usr/share/fonts/truetype/dejavu/*.ttf /usr/share/fonts/truetype/tlwg/*.ttf "$scratch/fonts/"
export WINEQT_QPA_FONTDIR="Z:${scratch//\//\\}\\fonts"
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -w

status=0
echo "== Windows test programs under wine"
ctest --test-dir "$root/build-win" --output-on-failure -j "$(nproc)" || status=1
/usr/lib/wine/wineserver -k 2>/dev/null || true

echo "== tarvel.exe, tarvel-capture.exe and the installer under wine, driven from Linux"
TARVEL_WINDOWS_DIST="$root/build-win/dist" \
    ctest --test-dir "$linux_build" -R '^tst_(underwine|serviceunderwine)$' --output-on-failure || status=1
exit $status
