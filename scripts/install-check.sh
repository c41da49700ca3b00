#!/usr/bin/env bash
# install-check.sh BUILD_DIR: checks that a built tree installs as a desktop program and a
# capture service. Installs into a scratch prefix and validates the desktop entry, the
# AppStream metadata and the service's unit (systemd-analyze verify, and its exposure no
# worse than now), builds the .deb with cpack, checks its Depends, conffiles and maintainer
# scripts and lets lintian check it; as root (as in CI) it also installs the .deb with apt,
# starts the installed program offscreen once, reads its manual pages with man and purges
# the package again unless it was installed before. How the service runs on a booted
# system is tests/system/tst_capturecontainer.sh's.
set -euo pipefail
build="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
# The installed program starts with a store, data and runtime folder of its own.
. "$root/scripts/scratch-env.sh"
id=org.velmora.tarvel

echo "-- cmake --install into a scratch prefix"
cmake --install "$build" --prefix "$scratch/stage" >/dev/null
for f in bin/tarvel share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/48x48/apps/$id.png \
         share/doc/tarvel/copyright share/doc/tarvel/changelog.gz share/man/man1/tarvel.1.gz \
         sbin/tarvel-capture share/man/man8/tarvel-capture.8.gz lib/systemd/system/tarvel-capture.service \
         etc/tarvel/tarvel-capture.conf; do
    [ -f "$scratch/stage/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
desktop-file-validate "$scratch/stage/share/applications/$id.desktop"
appstreamcli validate --no-net "$scratch/stage/share/metainfo/$id.metainfo.xml"
unit="$scratch/stage/lib/systemd/system/tarvel-capture.service"
MANPATH="$scratch/stage/share/man" systemd-analyze verify "$unit"
# The exposure as hardened (1.5 of 10; the viewers' peer credentials need the host's users):
# a unit weakened by a change fails here.
exposure="$(systemd-analyze security --offline=yes --threshold=15 "$unit" 2>&1)" \
    || { echo "$exposure" >&2; echo "tarvel-capture.service is exposed more than 1.5" >&2; exit 1; }
echo "   tarvel-capture.service: ${exposure##*$'\n'}"

echo "-- cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$scratch/deb" >/dev/null)
deb="$(ls "$scratch"/deb/tarvel_*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "   $(basename "$deb"): Depends: $depends"
for needed in libqt6widgets6 libqt6serialport6 fonts-thai-tlwg; do
    grep -q "$needed" <<<"$depends" || { echo "Depends lacks $needed" >&2; exit 1; }
done
# Read whole, never piped into a reader that stops early: under pipefail the writer's
# SIGPIPE would fail the check at random.
listing="$(dpkg-deb -c "$deb")"
grep -q "./usr/share/applications/$id.desktop" <<<"$listing" || { echo "no desktop entry in the .deb" >&2; exit 1; }
grep -q "./lib/systemd/system/tarvel-capture.service" <<<"$listing" || { echo "no service unit in the .deb" >&2; exit 1; }
control="$scratch/control"
dpkg-deb -e "$deb" "$control"
grep -qx /etc/tarvel/tarvel-capture.conf "$control/conffiles" || { echo "the example store is no conffile" >&2; exit 1; }
for script in postinst prerm postrm; do
    [ -x "$control/$script" ] || { echo "the .deb has no $script" >&2; exit 1; }
    sh -n "$control/$script"
done
echo "-- lintian"
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)

if [ "$(id -u)" -ne 0 ]; then
    echo "-- not root: the .deb is built but not installed"
    exit 0
fi
echo "-- apt-get install the .deb, start the installed program"
# One check at a time on a machine: another's install or removal of the same package
# would pull the program away under this one. The lock is on dpkg's root-owned folder,
# which dpkg itself never flocks (a file in a world-writable folder could be a link).
# apt waits for dpkg's own lock too.
exec 9</var/lib/dpkg
flock 9
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq)
before="$(dpkg-query -W -f='${Status}' tarvel 2>/dev/null || true)"
"${apt[@]}" install --no-install-recommends "$deb" >/dev/null
status=0
version="$(/usr/bin/tarvel --version)" || status=1
echo "   tarvel --version: $version"
[ "$version" = "tarvel $(dpkg-deb -f "$deb" Version)" ] || status=1
if ! QT_QPA_PLATFORM=offscreen /usr/bin/tarvel --quit-when-shown; then
    echo "the installed program did not start" >&2
    status=1
fi
[ $status = 0 ] && echo "   the installed program started and showed its window"
service_version="$(/usr/sbin/tarvel-capture --version)" || status=1
[ "$service_version" = "tarvel-capture $(dpkg-deb -f "$deb" Version)" ] || { echo "tarvel-capture --version: $service_version" >&2; status=1; }
getent passwd tarvel >/dev/null || { echo "the package made no user tarvel" >&2; status=1; }
getent group tarvel-viewers >/dev/null || { echo "the package made no group tarvel-viewers" >&2; status=1; }
# Unless this system's dpkg leaves manual pages out (path-exclude), man finds the page.
if [ -f /usr/share/man/man1/tarvel.1.gz ]; then
    page="$(MANWIDTH=80 man tarvel 2>&1)" || status=1
    [[ $page == *"TARVEL(1)"* ]] || { echo "man tarvel does not show the manual page: $page" >&2; status=1; }
    [[ $page != *"TARVEL(1)"* ]] || echo "   man tarvel shows the manual page"
elif [ -n "$(dpkg-query -L tarvel | grep -x /usr/share/man/man1/tarvel.1.gz)" ]; then
    echo "   dpkg here leaves manual pages out: man tarvel not checked"
else
    echo "the package installed no manual page" >&2
    status=1
fi
case "$before" in
    *"install ok installed"*) ;;
    *)
        "${apt[@]}" purge tarvel >/dev/null
        # Purged: the user and the example store go, as nothing captured here.
        ! getent passwd tarvel >/dev/null || { echo "the purge left the user tarvel" >&2; status=1; }
        ! getent group tarvel-viewers >/dev/null || { echo "the purge left the group tarvel-viewers" >&2; status=1; }
        [ ! -e /etc/tarvel/tarvel-capture.conf ] || { echo "the purge left the example store" >&2; status=1; }
        ;;
esac
exit $status
