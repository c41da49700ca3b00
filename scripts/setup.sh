#!/usr/bin/env bash
# Installs what building, running and testing tarvel need on Debian 12, skipping what is there.
#   setup.sh          building and running only (scripts/run.sh)
#   setup.sh --test   and what the tests drive (scripts/test.sh)
#   setup.sh --bench  and what the tests and the benchmarks compare against (scripts/bench.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/lib/packages.sh"

packages=(build-essential cmake ninja-build pkg-config
          qt6-base-dev qt6-serialport-dev libsystemd-dev libgl-dev fonts-thai-tlwg xvfb xauth)
case "${1:-}" in
    --test|--bench)
        # socat joins COM ports by a pseudo-terminal pair for the Windows tests under wine.
        packages+=(x11-utils ser2net dbus-daemon trayer desktop-file-utils appstream dpkg-dev
                   lintian man-db socat nftables faketime systemd-container) ;;
esac
if [ "${1:-}" = "--bench" ]; then
    packages+=(picocom tio bsdutils valgrind linux-perf xterm xfonts-base stterm)
fi
install_packages "${packages[@]}"
