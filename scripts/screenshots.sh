#!/usr/bin/env bash
# screenshots.sh [BUILD_DIR]: the pictures in the README and docs/user-guide.md.
#   docs/panel-*.png     the capture panel in each of its states, as the window test drives them
#   docs/day-coverage.png the Day files window with a day's coverage bar
#   docs/screenshot.png  the real program under openbox, channel 1 open on a pseudo-terminal pair
#                        and capturing the records written into its far end
#   docs/beside-service.png  the same beside tarvel-capture, which has the port: channel 1 shows its
# Both painted under Xvfb on the xcb platform.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-test}"
"$root/scripts/setup.sh" --test
. "$root/scripts/lib/packages.sh"
install_packages openbox imagemagick xdotool
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tst_capturepanel tst_coveragebar tarvel tarvel-capture >/dev/null

# Tests never touch the user's own store, data or runtime folders.
. "$root/scripts/scratch-env.sh"
# Only the cases that draw a state: on an X display a session bus that never answers (another
# case's) would hold Qt's accessibility bridge.
TARVEL_SHOTS="$root/docs" xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
    "$build/tests/app/tst_capturepanel" capturingCountsAndLastRecord pollingIsShownNotCaptured \
    cancelAtThePromptSaysThePortIsClosed deviceGoneAlarmsAfterTheMinutes holdingThenDropping \
    quietLineAlarmsOnceAndClearsOnce >/dev/null
ls "$root"/docs/panel-*.png
# The Day files window with a day's coverage: closed, device gone and dropped spans.
TARVEL_SHOTS="$root/docs" xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
    "$build/tests/app/tst_coveragebar" >/dev/null
ls "$root"/docs/day-coverage.png

# The main window, as the README's "Try it in two minutes" sets it up (shot window), or beside a
# capture service that has the port (shot service): its channel 1 then shows the service's.
shot() {
    local mode="$1" phone="$scratch/phone" far="$scratch/phone-far" id n days="$XDG_DATA_HOME/tarvel"
    pids=()
    trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
    socat pty,raw,echo=0,link="$phone" pty,raw,echo=0,link="$far" 2>/dev/null &
    pids+=($!)
    for n in $(seq 50); do [ -e "$far" ] && break; sleep 0.1; done
    mkdir -p "$XDG_CONFIG_HOME/Velmora"
    printf '[Ports]\nCom1=%s\n\n[Channel1]\nOpenAtStart=True\n' "$phone" \
        > "$XDG_CONFIG_HOME/Velmora/Velmora : ติดต่อทาง Serial Port.conf"
    if [ "$mode" = service ]; then
        days="$scratch/service/capture"
        mkdir -p "$scratch/service"
        printf '[Ports]\nCom1=%s\n[Capture]\nFolder=%s\n' "$phone" "$days" > "$scratch/service/tarvel-capture.conf"
        "$build/service/tarvel-capture" --config "$scratch/service/tarvel-capture.conf" >/dev/null 2>&1 &
        pids+=($!)
        for n in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/tarvel-capture/viewers" ] && break; sleep 0.1; done
    fi
    openbox >/dev/null 2>&1 &
    pids+=($!)
    # A window mapped before the window manager runs gets no frame.
    for n in $(seq 100); do
        [[ "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null || true)" == *"window id"* ]] && break
        sleep 0.1
    done
    QT_QPA_PLATFORM=xcb "$build/app/tarvel" >/dev/null 2>&1 &
    pids+=($!)
    for n in $(seq 100); do
        id="$(xdotool search --onlyvisible --name '^Communication Serial Port$' 2>/dev/null || true)"
        id="${id%%$'\n'*}"
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || { echo "the window did not come up" >&2; return 1; }
    # The channel opens at the clock's first tick; the day file then exists.
    for n in $(seq 100); do compgen -G "$days/[0-9]*.txt" >/dev/null && break; sleep 0.1; done
    # Call records as a phone system prints them, one at a time (a record is a chunk), the Thai
    # name in the files' code page.
    for record in '12:01 EXT 201 -> 0812345678  00:03:12  THB 4.00' \
                  '12:05 EXT 305 -> 022223333   00:00:45  THB 3.00' \
                  '12:09 EXT 118 <- 0899876543  00:11:02  สมชาย'; do
        printf '%s %s\r\n' "$(date +%m/%d)" "$record" | iconv -f UTF-8 -t CP874 > "$far"
        sleep 0.3
    done
    sleep 2 # the panel's counts follow at the clock's next tick
    local out="$root/docs/screenshot.png"
    [ "$mode" = service ] && out="$root/docs/beside-service.png"
    import -frame -window "$id" "$out"
    ls "$out"
}
export root build scratch
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "set -euo pipefail; $(declare -f shot); shot window"
rm -rf "$XDG_DATA_HOME/tarvel" "$scratch/phone" "$scratch/phone-far"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "set -euo pipefail; $(declare -f shot); shot service"
