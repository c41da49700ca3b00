# Sourced: Debian packages for the scripts, installed only when missing.
#   as_root CMD...          runs CMD as root, through sudo when not root
#   missing_packages PKG... sets the array `missing` to those not installed
#   apt_update              refreshes apt's lists, once per script
#   install_packages PKG... installs what is missing (no recommends); fails when apt fails
# An install cut short earlier (a killed run, a power cut) leaves dpkg half done and apt refusing
# everything: it is finished first. apt waits for another install's lock at most
# TARVEL_APT_LOCK_TIMEOUT seconds (600), then fails rather than hang.

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        command -v sudo >/dev/null || { echo "Need root or sudo to run: $*" >&2; return 1; }
        # Callers pass variables through env as sudo's argument: sudo's env_reset drops any set before it.
        sudo "$@"
    fi
}

missing_packages() {
    missing=()
    local p status
    for p in "$@"; do
        status="$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
        [[ $status == *"install ok installed"* ]] || missing+=("$p")
    done
}

_apt() {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get \
        -o DPkg::Lock::Timeout="${TARVEL_APT_LOCK_TIMEOUT:-600}" "$@"
}

_apt_updated=0
apt_update() {
    [ $_apt_updated = 1 ] && return 0
    _apt update -qq
    _apt_updated=1
}

_finish_cut_short() {
    local audit
    audit="$(as_root dpkg --audit 2>/dev/null || true)"
    [ -z "$audit" ] && return 0
    echo "Finishing an earlier install that was cut short (dpkg --configure -a)" >&2
    as_root env DEBIAN_FRONTEND=noninteractive dpkg --configure -a
}

install_packages() {
    missing_packages "$@"
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    _finish_cut_short
    apt_update
    _apt install -y -qq --no-install-recommends "${missing[@]}" >&2
}
