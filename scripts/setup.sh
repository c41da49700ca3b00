#!/usr/bin/env bash
# Installs what building, running and testing tarvel need on Debian 12, skipping what is there.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config
          qt6-base-dev qt6-serialport-dev libgl-dev
          fonts-thai-tlwg xvfb xauth x11-utils ser2net dbus-daemon trayer
          desktop-file-utils appstream dpkg-dev lintian man-db
          socat nftables)
# socat joins COM ports by a pseudo-terminal pair for the Windows tests under wine.
if [ "${1:-}" = "--bench" ]; then
    packages+=(picocom tio bsdutils valgrind linux-perf xterm xfonts-base stterm)
fi

missing=()
for p in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
    [[ $status == *"install ok installed"* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo="sudo"
fi
# Through sudo as env's argument: sudo's env_reset would drop a variable set before it.
# Waits for dpkg's lock rather than failing while another install runs.
# An install that was cut short (a killed run, a power cut) leaves packages half set up,
# and apt refuses everything until they are finished.
if [ -n "$($sudo dpkg --audit 2>/dev/null)" ]; then
    echo "Finishing an earlier install that was cut short (dpkg --configure -a)"
    $sudo env DEBIAN_FRONTEND=noninteractive dpkg --configure -a
fi
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
