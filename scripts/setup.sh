#!/usr/bin/env bash
# Installs what building, running and testing tarvel need on Debian 12, skipping what is there.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config
          qt6-base-dev qt6-serialport-dev libgl-dev
          fonts-thai-tlwg xvfb xauth ser2net
          desktop-file-utils appstream dpkg-dev nftables)
if [ "${1:-}" = "--bench" ]; then
    packages+=(picocom tio socat bsdutils valgrind linux-perf)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo="sudo"
fi
# Through sudo as env's argument: sudo's env_reset would drop a variable set before it.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
