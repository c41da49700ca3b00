#!/usr/bin/env bash
# screenshots.sh [BUILD_DIR]: the pictures in the README and docs/user-guide.md.
#   docs/panel-*.png     the capture panel in each of its states, as the window test drives them
#   docs/day-coverage.png the Day files window with a day's coverage bar
#   docs/screenshot.png  the real program under openbox, channel 1 open on a pseudo-terminal pair
#                        and capturing the records written into its far end
# Both painted under Xvfb on the xcb platform.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-test}"
"$root/scripts/setup.sh" --test
. "$root/scripts/lib/packages.sh"
install_packages openbox imagemagick xdotool
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tst_capturepanel tst_coveragebar tarvel >/dev/null

# Tests never touch the user's own store, data or runtime folders.
. "$root/scripts/scratch-env.sh"
TARVEL_SHOTS="$root/docs" xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
    "$build/tests/app/tst_capturepanel" >/dev/null
ls "$root"/docs/panel-*.png
# The Day files window with a day's coverage: closed, device gone and dropped spans.
TARVEL_SHOTS="$root/docs" xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
    "$build/tests/app/tst_coveragebar" >/dev/null
ls "$root"/docs/day-coverage.png

# The main window, as the README's "Try it in two minutes" sets it up.
shot() {
    local phone="$scratch/phone" far="$scratch/phone-far" id n
    pids=()
    trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
    socat pty,raw,echo=0,link="$phone" pty,raw,echo=0,link="$far" 2>/dev/null &
    pids+=($!)
    for n in $(seq 50); do [ -e "$far" ] && break; sleep 0.1; done
    mkdir -p "$XDG_CONFIG_HOME/Velmora"
    printf '[Ports]\nCom1=%s\n\n[Channel1]\nOpenAtStart=True\n' "$phone" \
        > "$XDG_CONFIG_HOME/Velmora/Velmora : ติดต่อทาง Serial Port.conf"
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
    for n in $(seq 100); do compgen -G "$XDG_DATA_HOME/tarvel/[0-9]*.txt" >/dev/null && break; sleep 0.1; done
    # Call records as a phone system prints them, one at a time (a record is a chunk), the Thai
    # name in the files' code page.
    for record in '12:01 EXT 201 -> 0812345678  00:03:12  THB 4.00' \
                  '12:05 EXT 305 -> 022223333   00:00:45  THB 3.00' \
                  '12:09 EXT 118 <- 0899876543  00:11:02  สมชาย'; do
        printf '%s %s\r\n' "$(date +%m/%d)" "$record" | iconv -f UTF-8 -t CP874 > "$far"
        sleep 0.3
    done
    sleep 2 # the panel's counts follow at the clock's next tick
    import -frame -window "$id" "$root/docs/screenshot.png"
    ls "$root/docs/screenshot.png"
}
export root build scratch
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "set -euo pipefail; $(declare -f shot); shot"
