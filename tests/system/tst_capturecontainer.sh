#!/usr/bin/env bash
# tst_capturecontainer.sh BUILD_DIR: the built .deb installed into a booted systemd container,
# its capture service enabled and fed call records by a phone system on the host's loopback.
# The container is an overlay over this machine's own root, so the packages the .deb needs are
# there; everything it writes stays in a tmpfs removed at the end. Checks that records land
# once, in order, byte for byte; that the service comes back by itself after a reboot; that a
# halt and a stop with bytes waiting in its socket lose none; that a pty of group dialout is
# read through the unit's device list; and that the journal holds the service's events with
# their priorities. Exits 77 (skipped), saying why, where no container
# can boot.
set -euo pipefail
export LC_ALL=C
build="$(cd "$1" && pwd)"

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "needs root to mount an overlay and boot a container"
for tool in systemd-nspawn nsenter socat ss cpack; do
    command -v "$tool" >/dev/null || skip "needs $tool (scripts/setup.sh --test installs it)"
done
[ -x /lib/systemd/systemd ] || skip "this machine's root has no systemd to boot"

scratch="$(mktemp -d)"
mounted=()
nspawn=""
peer=""
cleanup() {
    set +e
    exec 8>&- 2>/dev/null
    [ -z "$peer" ] || kill "$peer" 2>/dev/null
    if [ -n "$nspawn" ] && kill -0 "$nspawn" 2>/dev/null; then
        kill -TERM "$nspawn" # a clean halt
        for ((i = 0; i < 100; i++)); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
        # The container's init ends every process of its namespace with it; nspawn killed alone
        # would leave a booted system running behind the test, on this machine's loopback.
        [ -z "${leader:-}" ] || kill -KILL "$leader" 2>/dev/null
        kill -KILL "$nspawn" 2>/dev/null
        wait "$nspawn" 2>/dev/null
    fi
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
# A stop from CTest's timeout or a Ctrl+C cleans up too.
trap 'exit 1' TERM INT

# Waits for a condition with a deadline: wait_for SECONDS WHAT COMMAND...
wait_for() {
    local seconds="$1" what="$2"
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || fail "no $what within ${seconds}s"
        sleep 0.1
    done
}

echo "-- the .deb"
(cd "$build" && cpack -G DEB -B "$scratch/deb" >/dev/null)
deb="$(ls "$scratch"/deb/tarvel_*.deb)"

# The layers on a tmpfs of their own: under the lower root itself they would show through it.
layers="$scratch/layers"
mkdir -p "$layers"
mount -t tmpfs -o size=1G tarvel-container "$layers" || skip "cannot mount a tmpfs"
mounted+=("$layers")
R="$layers/root"
mkdir -p "$layers/upper" "$layers/work" "$R"
mount -t overlay overlay -o "lowerdir=/,upperdir=$layers/upper,workdir=$layers/work" "$R" \
    || skip "the kernel refuses an overlay with / as its lower layer"
mounted+=("$R")
# The host's devices and temporary files are not the container's (whiteouts only).
find "$R/dev" "$R/tmp" -mindepth 1 -maxdepth 1 -exec rm -rf {} + 2>/dev/null || true
# The host's own services would share its network with the container: only the one under test runs.
find "$R/etc/systemd/system" -path '*.wants/*' -delete
mkdir -p "$R/var/log/journal"
machine="tarvel-test-$$"
nspawn_args=(--quiet --register=no --keep-unit --machine="$machine" --directory="$R")

echo "-- dpkg -i in the container"
systemd-nspawn "${nspawn_args[@]}" --bind-ro="$deb:/tmp/tarvel.deb" dpkg -i /tmp/tarvel.deb >"$scratch/dpkg.log" 2>&1 \
    || { cat "$scratch/dpkg.log" >&2; fail "dpkg -i of $(basename "$deb") in the container"; }
enabled="$(systemctl --root="$R" is-enabled tarvel-capture.service || true)"
[ "$enabled" = disabled ] || fail "the unit is installed $enabled, not disabled"
uid="$(awk -F: '$1 == "tarvel" { print $3 }' "$R/etc/passwd")"
[ -n "$uid" ] || fail "the package made no user tarvel"
dialout="$(awk -F: '$1 == "dialout" { print $3 }' "$R/etc/group")"
grep -q '^\[Channel1\]' "$R/etc/tarvel/tarvel-capture.conf" || fail "no example store installed"

# A free port on the host's loopback for the phone system, which the container shares.
port=""
for _ in 1 2 3 4 5 6 7 8; do
    candidate=$((20000 + RANDOM % 20000))
    [ -n "$(ss -Htln "sport = :$candidate")" ] || { port=$candidate; break; }
done
[ -n "$port" ] || fail "no free port on 127.0.0.1"
# The shipped example with Com1 set: its commented keys must read as nothing set.
sed "s|^;Com1=.*|Com1=tcp://127.0.0.1:$port|" "$R/etc/tarvel/tarvel-capture.conf" >"$scratch/store"
grep -qx "Com1=tcp://127.0.0.1:$port" "$scratch/store" || fail "the example store has no ;Com1= line to set"
cat "$scratch/store" >"$R/etc/tarvel/tarvel-capture.conf"
systemctl --root="$R" enable tarvel-capture.service >/dev/null 2>&1

capture="$R/var/lib/tarvel/capture"
rescue="$R/var/lib/tarvel/rescue"
expected="$scratch/expected"   # every record sent, in order, without the chunks' CR LF
: >"$expected"

# The phone system: a listener whose records come from a pipe this script writes (fd 8).
start_peer() {
    rm -f "$scratch/fifo"
    mkfifo "$scratch/fifo"
    socat -u STDIN "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr" <"$scratch/fifo" 2>>"$scratch/peer.log" &
    peer=$!
    exec 8>"$scratch/fifo"
    wait_for 10 "listener on 127.0.0.1:$port" listening
}
listening() { [ -n "$(ss -Htln "sport = :$port")" ]; }

leader=""
in_container() { nsenter --target "$leader" --mount --pid --uts --ipc -- "$@"; }
found_leader() {
    # A container refused before its init runs is this machine's limit, not the package's.
    kill -0 "$nspawn" 2>/dev/null || skip "systemd-nspawn cannot boot a container here: $(tail -3 "$scratch/console.log")"
    leader="$(pgrep -P "$nspawn" | sed q)"
    [ -n "$leader" ]
}
booted() { in_container systemctl is-active --quiet multi-user.target 2>/dev/null; }
capturing() { in_container tarvel-capture --status >"$scratch/status" 2>&1; }
boot() {
    systemd-nspawn "${nspawn_args[@]}" --console=read-only --boot >>"$scratch/console.log" 2>&1 &
    nspawn=$!
    wait_for 30 "container init" found_leader
    wait_for 90 "multi-user.target in the container" booted
    [ "$(in_container systemctl is-active tarvel-capture.service)" = active ] \
        || fail "tarvel-capture is not active after the boot: $(in_container systemctl status tarvel-capture.service)"
    wait_for 30 "capture (tarvel-capture --status exits 0)" capturing
    boots+=("$(in_container cat /proc/sys/kernel/random/boot_id | tr -d -)")
}
halt() {
    kill -TERM "$nspawn"
    local status=0
    wait "$nspawn" || status=$?
    nspawn=""
    [ $status = 0 ] || fail "the container did not halt cleanly (systemd-nspawn exited $status)"
}

# What the day files hold, CR LF after each chunk taken away.
captured() { cat "$capture"/[0-9][0-9][0-9][0-9][0-9][0-9].txt 2>/dev/null | tr -d '\r\n'; }
caught_up() { cmp -s <(captured) "$expected"; }

record_number=0
# The next call record into $rec: ASCII with a Thai name in Windows-874, no CR or LF of its own.
record() {
    record_number=$((record_number + 1))
    printf -v rec '%05d 0102 14:32 00:01:%02d EXT201 0812345678 \xca\xc1\xb7\xc3\xd2\xc2 %s' \
        "$record_number" $((record_number % 60)) "$1"
}

# Records one at a time, each sent once the last is in: a chunk each.
send_apart() {
    local n="$1" chunks=""
    for ((i = 0; i < n; i++)); do
        record apart
        printf '%s' "$rec" >&8
        printf '%s' "$rec" >>"$expected"
        chunks+="$rec"$'\r\n'
        wait_for 20 "record $record_number in the day file" caught_up
    done
    printf '%s' "$chunks" >"$scratch/apart"
    local day
    day="$(ls -t "$capture"/[0-9][0-9][0-9][0-9][0-9][0-9].txt | sed q)"
    [ "$(tail -c "$(stat -c %s "$scratch/apart")" "$day" | cmp - "$scratch/apart" && echo same)" = same ] \
        || fail "records sent apart are not each one chunk and CR LF at the day file's end"
}

# A burst sent while the service is stopped by SIGSTOP, so that it is all still in the
# service's socket when the stop comes; the stop must capture it.
queued() { [ "$(ss -Htn state established "dst 127.0.0.1:$port" | awk '{ s += $1 } END { print s + 0 }')" = "$1" ]; }
send_frozen_burst() {
    in_container systemctl kill --kill-who=main --signal=SIGSTOP tarvel-capture.service
    local burst="$scratch/burst"
    : >"$burst"
    for ((i = 0; i < 300; i++)); do
        record burst
        printf '%s' "$rec" >>"$burst"
    done
    cat "$burst" >&8
    cat "$burst" >>"$expected"
    wait_for 20 "the burst waiting in the service's socket" queued "$(stat -c %s "$burst")"
}

check_day_files() {
    caught_up || fail "the day files do not hold every record once, in order, byte for byte ($1)"
    local day
    for day in "$capture"/*.txt; do
        [ "$(tail -c 2 "$day" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$day does not end a chunk with CR LF ($1)"
        ! grep -q $'^\r$' "$day" || fail "$day holds an empty chunk ($1)"
        [ "$(stat -c %u "$day")" = "$uid" ] || fail "$day is not the service user's ($1)"
    done
    [ -z "$(ls -A "$rescue" 2>/dev/null)" ] || fail "the stop left rescue files: $(ls "$rescue") ($1)"
    echo "   $1: $(cat "$capture"/*.txt | wc -c) bytes in the day files, every record once, in order"
}

boots=()
started=$SECONDS
echo "-- boot 1: records apart, then a halt with a burst in the service's socket"
start_peer
boot
echo "   tarvel-capture --status: $(sed q "$scratch/status")"
main="$(in_container systemctl show -P MainPID tarvel-capture.service)"
ids="$(in_container cat "/proc/$main/status" | awk '/^Uid:|^Groups:/')"
[[ $(awk '/^Uid:/ { print $2 }' <<<"$ids") == "$uid" ]] || fail "the service does not run as tarvel: $ids"
[[ " $(awk '/^Groups:/ { $1 = ""; print }' <<<"$ids") " == *" $dialout "* ]] || fail "the service is not in dialout: $ids"
send_apart 5
send_frozen_burst
halt
exec 8>&-
wait "$peer" 2>/dev/null || true
peer=""
check_day_files "after the halt"

echo "-- boot 2: nobody logs in; the service comes back, then a stop with a burst in its socket"
start_peer
boot
send_apart 3
send_frozen_burst
in_container systemctl stop tarvel-capture.service
check_day_files "after systemctl stop"

echo "-- a serial device of group dialout: a pty the container's own socat holds"
record pty
printf '%s' "$rec" | in_container sh -c 'cat >/run/phone-record'
in_container sh -c 'setsid socat -u OPEN:/run/phone-record,ignoreeof PTY,link=/run/phone,group=dialout,mode=660,raw,echo=0 </dev/null >/dev/null 2>&1 &'
wait_for 10 "the pty in the container" in_container test -e /run/phone
pty="$(in_container readlink -f /run/phone)"
in_container sed -i "s|^Com1=.*|Com1=$pty|" /etc/tarvel/tarvel-capture.conf
in_container systemctl start tarvel-capture.service
printf '%s' "$rec" >>"$expected"
wait_for 20 "the pty's record in the day file" caught_up
check_day_files "from $pty (root:dialout 0660)"
halt
exec 8>&-
wait "$peer" 2>/dev/null || true
peer=""
echo "   two boots and the checks took $((SECONDS - started))s"

echo "-- the journal"
journal=(journalctl --directory="$R/var/log/journal" --no-pager -o cat _SYSTEMD_UNIT=tarvel-capture.service)
[ ${#boots[@]} = 2 ] || fail "not two boots"
for boot_id in "${boots[@]}"; do
    notices="$("${journal[@]}" _BOOT_ID="$boot_id" -p notice..notice)"
    [[ $notices == *"Com1 (tcp://127.0.0.1:$port) is open; capturing into /var/lib/tarvel/capture"* ]] \
        || fail "no notice of the open in boot $boot_id: $notices"
    infos="$("${journal[@]}" _BOOT_ID="$boot_id" -p info..info)"
    [[ $infos == *"Starting with the store /etc/tarvel/tarvel-capture.conf"* ]] || fail "no start in boot $boot_id: $infos"
    [[ $infos == *"Stopped; everything received is in the day files"* ]] || fail "no clean stop in boot $boot_id: $infos"
done
errors="$("${journal[@]}" -p err)"
[ -z "$errors" ] || fail "the service logged errors: $errors"
echo "   each boot: the open at notice, the start and the clean stop at info; no error"
echo "PASS"
