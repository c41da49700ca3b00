#!/usr/bin/env bash
# bench.sh [--quick] [--service] [--viewer] [BUILD_DIR]: builds a release tree and measures channel 1
# against picocom and tio in one run, then prints one table with the ratio to picocom and
# the targets; then tarvel-capture, the capture service, against picocom, socat and a bare
# Qt floor, in a table of its own. --quick uses small sizes and short runs (about five
# minutes); --service runs only the service's part (about six minutes, one with --quick);
# --viewer only the window as the service's viewer against the window capturing the line
# itself, each on an X server of its own (about eight minutes, two with --quick).
# Benchmarks, not tests (scripts/test.sh does not run them): it fails only when a
# benchmark cannot run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
quick=0
service_only=0
viewer_only=0
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) quick=1; shift ;;
        --service) service_only=1; shift ;;
        --viewer) viewer_only=1; shift ;;
        *) break ;;
    esac
done
build="${1:-$root/build-bench}"

"$root/scripts/setup.sh" --bench
echo "== Release build in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BENCH=ON >/dev/null
service_targets="tarvel-capture bench_service bench_servicefloor"
viewer_targets="tarvel-capture bench_viewer bench_service bench_servicefloor"
if [ $service_only = 1 ]; then
    targets="$service_targets"
elif [ $viewer_only = 1 ]; then
    targets="$viewer_targets"
else
    targets="bench_channel1 bench_peer bench_qtfloor bench_startup bench_showdata bench_idle bench_dayfiles bench_network bench_viewer tarvel $service_targets"
fi
# shellcheck disable=SC2086
cmake --build "$build" --parallel "$(nproc)" --target $targets >/dev/null

if [ $quick = 1 ]; then
    flow=5000000 tioflow=2000000 memory=100000000 records=200 idle=3 startups=5 rate=5 cgfast=2 cgslow=5 cgsparse=8 daysmb=100 paced=25 silent=8
    svcrate=10 svcidle=10 svcmemory=100000000 svcstarts=5 vwrate=10
else
    flow=50000000 tioflow=50000000 memory=1000000000 records=1000 idle=10 startups=20 rate=30 cgfast=5 cgslow=20 cgsparse=30 daysmb=1000 paced=100 silent=30
    svcrate=60 svcidle=60 svcmemory=1000000000 svcstarts=20 vwrate=60
fi

# Nothing touches the user's own store, data or runtime folders.
. "$root/scripts/scratch-env.sh"
export TMPDIR="$scratch"
export QT_QPA_PLATFORM=offscreen
figures="$scratch/figures"
: >"$figures"
bin="$build/bench"

# Runs one benchmark: its sentences go to the screen, its "@key value" lines to $figures.
run() {
    echo "-- $*"
    local out="$scratch/out"
    if ! "$@" >"$out" 2>"$scratch/err"; then
        echo "   (exited non-zero)"
    fi
    grep -v '^@' "$out" | sed 's/^/   /' || true
    grep '^@' "$out" | sed 's/^@//' >>"$figures" || true
}

# The capture service and what a machine would run instead, all at once, each on a
# pseudo-terminal of its own; its own table.
service_part() {
    local svc=(--service "$build/service/tarvel-capture" --floor "$bin/service/bench_servicefloor")
    echo "== 10. The capture service (tarvel-capture, no window) beside picocom --logfile, socat and a bare Qt floor"
    run "$bin/service/bench_service" rate --size 115 --interval 10000 --seconds "$svcrate" --warmup 1 --key r115 "${svc[@]}"
    run "$bin/service/bench_service" rate --size 96 --interval 100000 --seconds "$svcrate" --warmup 1 --key r96 "${svc[@]}"
    run "$bin/service/bench_service" idle --seconds "$svcidle" "${svc[@]}"
    run "$bin/service/bench_service" memory --bytes "$svcmemory" "${svc[@]}"
    run "$bin/service/bench_service" startup --runs "$svcstarts" "${svc[@]}"
}

service_table() {
    echo
    echo "== $(date '+%Y-%m-%d %H:%M') on $(uname -n): $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) CPUs, load $(cut -d' ' -f1 /proc/loadavg)$([ $quick = 1 ] && echo ', QUICK sizes')"
    awk -v seconds="$svcrate" -v idle="$svcidle" -v starts="$svcstarts" '
    { f[$1] = $2 }
    function has(k) { return k in f }
    function v(k, fmt) { return has(k) ? sprintf(fmt, f[k]) : "-" }
    function over(a, b) { return has(a) && has(b) && f[b] + 0 > 0 ? sprintf("%.2f", f[a] / f[b]) : "-" }
    function verdict(ok) { return ok ? "met" : "MISSED" }
    function row(name, t, p, s, q, y, rp, rs, rq, ry, target, ok) {
        printf "| %-40s | %11s | %9s | %9s | %11s | %11s | %8s | %6s | %6s | %6s | %-22s | %-6s |\n", name, t, p, s, q, y, rp, rs, rq, ry, target, ok
    }
    # CPU of each at one load, and its ratios; every file byte-exact or the verdict fails.
    function cpu(name, key, target,    t, exact, ok) {
        t = "svc.tarvel." key "_pct"
        exact = f["svc.tarvel." key "_exact"] == 1 && f["svc.picocom." key "_exact"] == 1 && f["svc.socat." key "_exact"] == 1
        ok = has(t) && has("svc.picocom." key "_pct") && has("svc.socat." key "_pct") && exact \
             && f[t] <= f["svc.picocom." key "_pct"] && f[t] <= f["svc.socat." key "_pct"]
        row(name, v(t, "%.3f"), v("svc.picocom." key "_pct", "%.3f"), v("svc.socat." key "_pct", "%.3f"), v("svc.qtfloor." key "_pct", "%.3f"),
            v("svc.qtsync." key "_pct", "%.3f"), over(t, "svc.picocom." key "_pct"), over(t, "svc.socat." key "_pct"), over(t, "svc.qtfloor." key "_pct"),
            over(t, "svc.qtsync." key "_pct"), target, has(t) ? verdict(ok) : "-")
    }
    function each(name, key, fmt, target) {
        row(name, v("svc.tarvel." key, fmt), v("svc.picocom." key, fmt), v("svc.socat." key, fmt), v("svc.qtfloor." key, fmt), v("svc.qtsync." key, fmt),
            "", "", "", "", target, "")
    }
    function pair(name, key, fmt, target, ok) {
        row(name, v("svc.tarvel." key, fmt), "", "", v("svc.qtfloor." key, fmt), "", "", "", over("svc.tarvel." key, "svc.qtfloor." key), "", target, ok)
    }
    END {
        row("figure", "tarvel", "picocom", "socat", "Qt floor", "floor+sync", "/picocom", "/socat", "/floor", "/+sync", "target", "")
        print "|------------------------------------------|-------------|-----------|-----------|-------------|-------------|----------|--------|--------|--------|------------------------|--------|"
        cpu(sprintf("CPU %%, 115 B every 10 ms, %g s", seconds), "r115", "<= picocom, <= socat")
        cpu(sprintf("CPU %%, 96 B every 100 ms, %g s", seconds), "r96", "<= picocom, <= socat")
        each("  /proc/PID/stat ticks, 115 B / 10 ms", "r115_stat_pct", "%.2f", "(10 ms ticks)")
        each("  /proc/PID/stat ticks, 96 B / 100 ms", "r96_stat_pct", "%.2f", "(10 ms ticks)")
        each("  wake-ups a second, 115 B / 10 ms", "r115_wakeups", "%.1f", "(100 records a second)")
        each("  wake-ups a second, 96 B / 100 ms", "r96_wakeups", "%.1f", "(10 records a second)")
        each("  resident MB, 115 B / 10 ms", "r115_rss_mb", "%.1f", "(reference)")
        row(sprintf("idle CPU %%, port open, %g s", idle), v("svc.tarvel.idle_pct", "%.4f"), v("svc.picocom.idle_pct", "%.4f"), v("svc.socat.idle_pct", "%.4f"),
            v("svc.qtfloor.idle_pct", "%.4f"), v("svc.qtsync.idle_pct", "%.4f"), "", "", over("svc.tarvel.idle_pct", "svc.qtfloor.idle_pct"), "", "<= 0.01 %",
            has("svc.tarvel.idle_pct") ? verdict(f["svc.tarvel.idle_pct"] <= 0.01) : "-")
        each("  idle wake-ups a second", "idle_wakeups", "%.2f", "(a 1 s clock: 1)")
        pair(sprintf("resident MB, steady over %g MB", f["svc.tarvel.mem_mb"]), "mem_steady_mb", "%.1f", "<= 12 MB, exact",
             has("svc.tarvel.mem_steady_mb") ? verdict(f["svc.tarvel.mem_steady_mb"] <= 12 && f["svc.tarvel.mem_exact"] == 1) : "-")
        row("  resident MB when ready / at the end", v("svc.tarvel.mem_ready_mb", "%.1f") " / " v("svc.tarvel.mem_end_mb", "%.1f"), "", "",
            v("svc.qtfloor.mem_ready_mb", "%.1f") " / " v("svc.qtfloor.mem_end_mb", "%.1f"), "", "", "", "", "", "(reference)", "")
        pair("  high-water mark (VmHWM), MB", "mem_hwm_mb", "%.1f", "(reference)", "")
        pair("  flood, MB/s", "mem_mbs", "%.1f", "(reference)", "")
        row(sprintf("start to READY=1, ms, median of %g", starts), v("svc.tarvel.ready_ms", "%.1f"), "", "", v("svc.qtfloor.ready_ms", "%.1f"), "", "", "", "", "",
            "<= 100 ms", has("svc.tarvel.ready_ms") ? verdict(f["svc.tarvel.ready_ms"] <= 100 && f["svc.tarvel.ready_missed"] == 0) : "-")
        row("  fastest / slowest, ms", v("svc.tarvel.ready_min_ms", "%.1f") " / " v("svc.tarvel.ready_max_ms", "%.1f"), "", "",
            v("svc.qtfloor.ready_min_ms", "%.1f") " / " v("svc.qtfloor.ready_max_ms", "%.1f"), "", "", "", "", "", "(reference)", "")
    }' "$figures"
    echo "All five at once, each on a pseudo-terminal of its own, fed by a thread of this benchmark; CPU of each process"
    echo "alone from its CPU clock (picocom without the script that stands in for its terminal), over the run after a"
    echo "second of records; every file checked byte for byte against what was sent. Qt floor: bench_servicefloor, a"
    echo "QCoreApplication that reads the pty on a socket notifier, appends each chunk and a CR LF, and ticks a 1 s timer;"
    echo "floor+sync: the same, its tick putting the file on the disk (fdatasync) when it was written, as the capture does."
    echo "Wake-ups: times the process's threads were put on a CPU (/proc/PID/task/*/schedstat)."
}

# Under Xvfb on the xcb platform when Xvfb is there: that is where painting costs most.
onx() {
    if command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$@"
    else
        echo "   (no Xvfb: offscreen instead)"
        "$@"
    fi
}

# The window as the capture service's viewer, against the window capturing the same line
# itself, in turns, each on an X server of its own; then the service with no viewer beside
# its floors, the least the service's side could cost.
viewer_part() {
    echo "== 11. The window as tarvel-capture's viewer against the window alone, $vwrate s each"
    for load in "115 10000" "96 100000"; do
        set -- $load
        run onx "$bin/viewer/bench_viewer" alone --size "$1" --interval "$2" --seconds "$vwrate" --warmup 1 --key "vw.r$1"
        run onx "$bin/viewer/bench_viewer" viewer --service "$build/service/tarvel-capture" --size "$1" --interval "$2" \
            --seconds "$vwrate" --warmup 1 --key "vw.r$1"
        run "$bin/service/bench_service" rate --size "$1" --interval "$2" --seconds "$vwrate" --warmup 1 --key "vw$1" \
            --service "$build/service/tarvel-capture" --floor "$bin/service/bench_servicefloor"
    done
}

viewer_table() {
    echo
    echo "== $(date '+%Y-%m-%d %H:%M') on $(uname -n): $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) CPUs, load $(cut -d' ' -f1 /proc/loadavg)$([ $quick = 1 ] && echo ', QUICK sizes')"
    awk '
    { f[$1] = $2 }
    function has(k) { return k in f }
    function v(k, fmt) { return has(k) ? sprintf(fmt, f[k]) : "-" }
    function verdict(ok) { return ok ? "met" : "MISSED" }
    function row(a, b, c, d, e, g) { printf "| %-44s | %16s | %16s | %8s | %-24s | %-6s |\n", a, b, c, d, e, g }
    function load(name, r,    a, b, ok, floor) {
        a = "vw." r ".viewer."; b = "vw." r ".alone."
        ok = has(a "total_pct") && has(b "total_pct") && f[b "total_pct"] > 0
        row("CPU % of a core, " name, v(a "total_pct", "%.3f"), v(b "total_pct", "%.3f"),
            ok ? sprintf("%.2f", f[a "total_pct"] / f[b "total_pct"]) : "-", "(a) <= 1.15 x (b), exact",
            ok ? verdict(f[a "total_pct"] <= 1.15 * f[b "total_pct"] && f[a "exact"] == 1 && f[b "exact"] == 1) : "-")
        row("  the window (this process)", v(a "win_pct", "%.3f"), v(b "win_pct", "%.3f"), "", "", "")
        row("  its X server", v(a "x_pct", "%.3f"), v(b "x_pct", "%.3f"), "", "", "")
        row("  tarvel-capture", v(a "svc_pct", "%.3f"), "", "", "", "")
        row("  tarvel-capture, no viewer (bench_service)", v("svc.tarvel.vw" substr(r, 2) "_pct", "%.3f"), "", "", "(the service floor)", "")
        row("  bare Qt capture floor (bench_servicefloor)", v("svc.qtsync.vw" substr(r, 2) "_pct", "%.3f"), "", "", "(floor + sync)", "")
        # Even a viewer protocol that cost nothing: the window alone plus the service with no viewer.
        floor = has(b "total_pct") && has("svc.tarvel.vw" substr(r, 2) "_pct") && f[b "total_pct"] > 0 ? (f[b "total_pct"] + f["svc.tarvel.vw" substr(r, 2) "_pct"]) / f[b "total_pct"] : -1
        row("  (b) + the service with no viewer, / (b)", "", "", floor >= 0 ? sprintf("%.2f", floor) : "-", "(the floor of the ratio)", "")
        row("  write to box painted, p99 ms", v(a "painted_p99_ms", "%.3f"), v(b "painted_p99_ms", "%.3f"), "", "<= 5 ms",
            has(a "painted_p99_ms") ? verdict(f[a "painted_p99_ms"] <= 5 && f[a "unpainted"] == 0) : "-")
        row("  write to paint begun, p50 / p99 ms", v(a "paint_p50_ms", "%.2f") " / " v(a "paint_p99_ms", "%.2f"), v(b "paint_p50_ms", "%.2f") " / " v(b "paint_p99_ms", "%.2f"), "", "(a frame waits: 16.7 ms)", "")
        row("  write to text in the box, p99 ms", v(a "handled_p99_ms", "%.3f"), v(b "handled_p99_ms", "%.3f"), "", "<= 5 ms",
            has(a "handled_p99_ms") ? verdict(f[a "handled_p99_ms"] <= 5) : "-")
    }
    END {
        row("figure", "(a) viewer", "(b) alone", "(a)/(b)", "target", "")
        print "|----------------------------------------------|------------------|------------------|----------|--------------------------|--------|"
        load("115 B every 10 ms", "r115")
        load("96 B every 100 ms", "r96")
    }' "$figures"
    echo "(a): tarvel-capture --config holds the pty and captures it; the window, in bench_viewer, finds it under its"
    echo "XDG_RUNTIME_DIR and shows its records as its viewer. (b): the same window opens the pty and captures it itself."
    echo "CPU: the window (less the feeding thread), its Xvfb and the service, from their CPU clocks, over the records"
    echo "after a second of warm-up; the day file byte for byte, and the box handed every byte. Latency from just before"
    echo "the feeder's write of a record into the pty (so the service's read and the socket count) until: the window's"
    echo "handling of its last chunk ended (text in the box); the box's viewport began the first paint after it; the"
    echo "pass of the window's loop that ran that paint ended (the paint flushed to the X server)."
}

if [ $viewer_only = 1 ]; then
    viewer_part
    cp "$figures" "$build/bench-figures.txt"
    viewer_table
    exit 0
fi

if [ $service_only = 1 ]; then
    service_part
    cp "$figures" "$build/bench-figures.txt"
    service_table
    exit 0
fi

echo "== 1. Throughput and CPU per MB (random bytes without CR, as fast as the reader takes them)"
run "$bin/peers/bench_channel1" flow --bytes "$flow" --key tarvel
run "$bin/peers/bench_channel1" flow --bytes "$flow" --key tcp --via ser2net
run "$bin/peers/bench_peer" picocom flow --bytes "$flow"
run "$bin/peers/bench_peer" tio flow --bytes "$tioflow"
# The ceiling of any reader of this pty here: read and append, nothing shown.
run "$bin/peers/bench_qtfloor" flow --bytes "$flow"

echo "== 2. Call records at the rates a phone system sends them, $rate s each (CPU % of a core)"
# Each X row on an X server of its own, whose CPU the row counts beside the program's.
for load in "115 10000" "96 100000"; do
    set -- $load
    tag="r$1"
    run onx "$bin/peers/bench_channel1" rate --size "$1" --interval "$2" --seconds "$rate" --warmup 1 --key "${tag}x"
    run "$bin/peers/bench_channel1" rate --size "$1" --interval "$2" --seconds "$rate" --warmup 1 --key "${tag}o"
    run "$bin/peers/bench_peer" picocom rate --size "$1" --interval "$2" --seconds "$rate"
    # What a user runs instead: picocom inside a terminal emulator.
    run onx "$bin/peers/bench_peer" picocom rate --size "$1" --interval "$2" --seconds "$rate" --terminal xterm
    run onx "$bin/peers/bench_peer" picocom rate --size "$1" --interval "$2" --seconds "$rate" --terminal st
    # The floor under any Qt widget program: the same job with nothing but one repaint.
    run onx "$bin/peers/bench_qtfloor" widget --size "$1" --interval "$2" --seconds "$rate"
    # The floor under a Qt widget that shows the text: glyphs drawn, rows scrolled.
    run onx "$bin/peers/bench_qtfloor" text --size "$1" --interval "$2" --seconds "$rate"
    run "$bin/peers/bench_qtfloor" loop --size "$1" --interval "$2" --seconds "$rate"
done
# The window with the port open and no record: what its clocks, status lines and capture
# panel cost a second, with its X server, beside the rows above.
run onx "$bin/peers/bench_channel1" rate --size 96 --interval 100000000 --seconds "$rate" --warmup 1 --key idlex

echo "== 2b. Instructions (callgrind on Xvfb: the same count whatever the load of the machine)"
# Runs one rate benchmark under callgrind; its figures go in as "cg.KEY", and the
# instructions of its measured stretch (the dump it asks for) as "cg.NAME.ir".
count() {
    local name="$1"
    shift
    echo "-- (callgrind) $*"
    if ! command -v valgrind >/dev/null; then
        echo "   (no valgrind)"
        return
    fi
    local dir="$scratch/cg-$name"
    mkdir -p "$dir"
    onx valgrind --tool=callgrind --callgrind-out-file="$dir/out.%p" "$@" >"$scratch/out" 2>"$scratch/err" || echo "   (exited non-zero)"
    grep -v '^@' "$scratch/out" | sed 's/^/   /' || true
    grep '^@' "$scratch/out" | sed 's/^@/cg./' >>"$figures" || true
    local dump="" file
    for file in "$dir"/out.*; do
        if grep -q '^desc: Trigger: Client Request: measured' "$file" 2>/dev/null; then
            dump="$file"
            break
        fi
    done
    if [ -n "$dump" ]; then
        sed -n "s/^summary: \([0-9]*\)/cg.$name.ir \1/p" "$dump" | tee -a "$figures" | sed 's/^/   /'
    else
        echo "   (no dump of the measured stretch)"
    fi
}
# After a warm-up of records, unmeasured: the glyphs drawn once and the banner's paint out of the count.
count r115 "$bin/peers/bench_channel1" rate --size 115 --interval 10000 --seconds "$cgfast" --warmup 3 --key r115
count r96 "$bin/peers/bench_channel1" rate --size 96 --interval 100000 --seconds "$cgslow" --warmup 3 --key r96
# No record at all: what the window spends per second with the port open.
count idle "$bin/peers/bench_channel1" rate --size 96 --interval 100000000 --seconds "$cgslow" --warmup 3 --key idle
count w115 "$bin/peers/bench_qtfloor" widget --size 115 --interval 10000 --seconds "$cgfast"
count w96 "$bin/peers/bench_qtfloor" widget --size 96 --interval 100000 --seconds "$cgslow"
count t115 "$bin/peers/bench_qtfloor" text --size 115 --interval 10000 --seconds "$cgfast"
count t96 "$bin/peers/bench_qtfloor" text --size 96 --interval 100000 --seconds "$cgslow"
# One record every 2 s, as a phone system sends them on a quiet day: each pays for its own paints.
count r96s "$bin/peers/bench_channel1" rate --size 96 --interval 2000000 --seconds "$cgsparse" --warmup 3 --key r96s

echo "== 3. ShowData"
echo "-- $bin/showdata/bench_showdata"
"$bin/showdata/bench_showdata" 2>/dev/null | tee "$scratch/showdata" | sed 's/^/   /'
echo "-- (xcb) $bin/showdata/bench_showdata isolated"
onx "$bin/showdata/bench_showdata" isolated 2>/dev/null | tee "$scratch/isolated" | sed 's/^/   /'
sed -n 's/.*landed (offscreen): \([0-9.]*\) us.*/tarvel.isolated_o_us \1/p; s/.*landed (xcb): \([0-9.]*\) us.*/tarvel.isolated_x_us \1/p' \
    "$scratch/showdata" "$scratch/isolated" >>"$figures"
# The worst row of each shape counts.
awk '/calls: .* us per call/ {
        for (i = 1; i <= NF; ++i) if ($i == "us" && $(i + 1) == "per") v = $(i - 1)
        key = ($0 ~ /^one 16000/) ? "long" : "short"
        if (!(key in worst) || v + 0 > worst[key]) worst[key] = v + 0
     }
     END { printf "tarvel.showdata_long_us %s\ntarvel.showdata_short_us %s\n", worst["long"], worst["short"] }' \
    "$scratch/showdata" >>"$figures"

echo "== 4. Idle CPU"
echo "-- $bin/idle/bench_idle $idle"
"$bin/idle/bench_idle" "$idle" 2>/dev/null | tee "$scratch/idle" | sed 's/^/   /'
echo
sed -n 's/.*= \([0-9.]*\)% of a core.*/tarvel.idle_pct \1/p' "$scratch/idle" >>"$figures"

echo "== 5. Latency (100-byte records every 10 ms, write into the pty until whole in the file)"
run "$bin/peers/bench_channel1" latency --records "$records" --key tarvel
run "$bin/peers/bench_peer" picocom latency --records "$records"
run "$bin/peers/bench_peer" tio latency --records "$records"
echo "-- the realistic rate: 115-byte records every 10 ms, with the CPU they cost"
run "$bin/peers/bench_channel1" latency --records "$records" --size 115 --key rate

echo "== 6. Memory (resident set before and after the bytes through channel 1)"
run "$bin/peers/bench_channel1" flow --bytes "$memory" --key mem

echo "== 7. Start-up (fork until the main window's first frame is painted)"
run onx "$bin/peers/bench_startup" --runs "$startups"

echo "== 8. Day files (a search of generated day files from a warm cache; a 50 MB day file opened)"
run "$bin/dayfiles/bench_dayfiles" search --megabytes "$daysmb"
run "$bin/dayfiles/bench_dayfiles" open --megabytes 50

echo "== 9. Network channels (one record per connection to tcp-listen://; tcp:// to a host that drops SYNs)"
run "$bin/network/bench_network" callers --records 1000
run "$bin/network/bench_network" callers --records "$paced" --interval 200 --beside-silent
run "$bin/network/bench_network" silent --seconds "$silent"
run "$bin/network/bench_network" sigterm --program "$build/app/tarvel" --runs 8

service_part
viewer_part

echo
echo "== $(date '+%Y-%m-%d %H:%M') on $(uname -n): $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) CPUs$([ $quick = 1 ] && echo ', QUICK sizes')"
# Kept beside the build, so that the table can be read again after the run.
cp "$figures" "$build/bench-figures.txt"
awk -v flow="$flow" -v tioflow="$tioflow" -v memory="$memory" '
    { f[$1] = $2 }
    function has(k) { return k in f }
    function val(k, fmt) { return has(k) ? sprintf(fmt, f[k]) : "-" }
    function ratio(k, fmt) {
        return (has("tarvel." k) && has("picocom." k) && f["picocom." k] + 0 != 0) ? sprintf(fmt, f["tarvel." k] / f["picocom." k]) : "-"
    }
    function verdict(ok) { return ok ? "met" : "MISSED" }
    function row(name, t, p, i, r, target, ok) {
        printf "| %-36s | %12s | %12s | %12s | %9s | %-26s | %-6s |\n", name, t, p, i, r, target, ok
    }
    END {
        row("figure", "tarvel", "picocom", "tio", "/picocom", "target", "")
        print "|--------------------------------------|--------------|--------------|--------------|-----------|----------------------------|--------|"
        row(sprintf("throughput, MB/s (%g MB; tio %g)", f["tarvel.mb"], f["tio.mb"]), val("tarvel.mbs", "%.2f"), val("picocom.mbs", "%.2f"), val("tio.mbs", "%.2f"),
            ratio("mbs", "%.2fx"), ">= 2x picocom, >= 80 MB/s",
            verdict(has("tarvel.mbs") && has("picocom.mbs") && f["tarvel.mbs"] >= 2 * f["picocom.mbs"] && f["tarvel.mbs"] >= 80))
        row("  bare Qt loop: read, append, MB/s", val("qtloop.flow_mbs", "%.2f"), "", "", "", "(the ceiling here)", "")
        row("CPU s per MB, own process", val("tarvel.cpu_per_mb", "%.4f"), val("picocom.own_cpu_per_mb", "%.4f"), val("tio.own_cpu_per_mb", "%.3f"),
            (has("tarvel.cpu_per_mb") && has("picocom.own_cpu_per_mb") && f["picocom.own_cpu_per_mb"] > 0) ? sprintf("%.2fx", f["tarvel.cpu_per_mb"] / f["picocom.own_cpu_per_mb"]) : "-",
            "<= 0.5x picocom", verdict(has("tarvel.cpu_per_mb") && has("picocom.own_cpu_per_mb") && f["tarvel.cpu_per_mb"] <= 0.5 * f["picocom.own_cpu_per_mb"]))
        row("CPU s per MB, with script (peers)", val("tarvel.cpu_per_mb", "%.4f"), val("picocom.cpu_per_mb", "%.4f"), val("tio.cpu_per_mb", "%.3f"), "", "(for reference)", "")
        row("bytes lost (byte-exact check)", val("tarvel.lost", "%d"), val("picocom.lost", "%d"), val("tio.lost", "%d"), "", "0",
            verdict(has("tarvel.lost") && f["tarvel.lost"] == 0 && f["tarvel.exact"] == 1))
        row(sprintf("via ser2net raw TCP, MB/s (%g MB)", f["tcp.mb"]), val("tcp.mbs", "%.2f"), "", "", "", "(beside the pty row)", "")
        row("via ser2net, CPU s per MB", val("tcp.cpu_per_mb", "%.4f"), "", "", "", "(ser2net: " val("tcp.server_cpu_per_mb", "%.4f") ")", "")
        row("via ser2net, bytes lost", val("tcp.lost", "%d"), "", "", "", "0",
            verdict(has("tcp.lost") && f["tcp.lost"] == 0 && f["tcp.exact"] == 1))
        row("latency p50, ms", val("tarvel.lat_p50_ms", "%.3f"), val("picocom.lat_p50_ms", "%.3f"), val("tio.lat_p50_ms", "%.1f"), ratio("lat_p50_ms", "%.2fx"), "", "")
        row("latency p99, ms", val("tarvel.lat_p99_ms", "%.3f"), val("picocom.lat_p99_ms", "%.3f"), val("tio.lat_p99_ms", "%.1f"), ratio("lat_p99_ms", "%.2fx"), "<= 5 ms, <= 2x picocom",
            verdict(has("tarvel.lat_p99_ms") && f["tarvel.lat_p99_ms"] <= 5 && f["tarvel.lat_lost"] == 0 \
                    && has("picocom.lat_p99_ms") && f["tarvel.lat_p99_ms"] <= 2 * f["picocom.lat_p99_ms"]))
        row("one record on its own, us CPU, xcb", val("tarvel.isolated_x_us", "%.1f"), "", "", "", "(20 ms apart, with paint)", "")
        row("one record on its own, us, offscreen", val("tarvel.isolated_o_us", "%.1f"), "", "", "", "(20 ms apart, with paint)", "")
        row("latency p99 at 115 B per 10 ms, ms", val("rate.lat_p99_ms", "%.3f"), "", "", "", "<= 5 ms",
            verdict(has("rate.lat_p99_ms") && f["rate.lat_p99_ms"] <= 5 && f["rate.lat_lost"] == 0))
        row("ShowData us/call, 16000-char line", val("tarvel.showdata_long_us", "%.2f"), "", "", "", "<= 20 us", verdict(has("tarvel.showdata_long_us") && f["tarvel.showdata_long_us"] <= 20))
        row("ShowData us/call, 80-char lines", val("tarvel.showdata_short_us", "%.2f"), "", "", "", "<= 20 us", verdict(has("tarvel.showdata_short_us") && f["tarvel.showdata_short_us"] <= 20))
        row("idle CPU, % of a core", val("tarvel.idle_pct", "%.2f"), "", "", "", "<= 0.5 %", verdict(has("tarvel.idle_pct") && f["tarvel.idle_pct"] <= 0.5))
        row(sprintf("RSS before %g MB, MB", f["mem.mb"]), val("mem.rss_before_mb", "%.1f"), "", "", "", "", "")
        row(sprintf("RSS after %g MB, MB", f["mem.mb"]), val("mem.rss_after_mb", "%.1f"), "", "", "", "within 5 MB of before",
            verdict(has("mem.rss_after_mb") && f["mem.rss_after_mb"] - f["mem.rss_before_mb"] <= 5 && f["mem.exact"] == 1))
        row(sprintf("day files search, MB/s (%g MB, slowest)", f["dayfiles.search_mb"]), val("dayfiles.search_slowest_mbs", "%.0f"), "", "", "", ">= 500 MB/s",
            verdict(has("dayfiles.search_slowest_mbs") && f["dayfiles.search_slowest_mbs"] >= 500))
        row("  window timer late during it, ms", val("dayfiles.search_late_ms", "%.2f"), "", "", "", "(without: " val("dayfiles.idle_late_ms", "%.2f") " ms)", "")
        row(sprintf("open a %g MB day file, first screen, ms", f["dayfiles.open_mb"]), val("dayfiles.open_ms", "%.1f"), "", "", "", "<= 200 ms",
            verdict(has("dayfiles.open_ms") && f["dayfiles.open_ms"] <= 200))
        row(sprintf("%g callers back to back, lost", f["net.burst_records"]), val("net.burst_lost", "%d"), "", "", "", "0, in order, once",
            verdict(has("net.burst_lost") && f["net.burst_lost"] == 0 && f["net.burst_exact"] == 1))
        row(sprintf("%g callers 200 ms apart, lost", f["net.paced_records"]), val("net.paced_lost", "%d"), "", "", "", "0, in order, once",
            verdict(has("net.paced_lost") && f["net.paced_lost"] == 0 && f["net.paced_exact"] == 1))
        row("largest loop gap, SYNs dropped, ms", val("net.silent_gap_ms", "%.2f"), "", "", "", "<= 16.7 ms (a frame)",
            verdict(has("net.silent_gap_ms") && f["net.silent_gap_ms"] <= 16.7))
        row("SIGTERM while connecting, exit ms", val("net.sigterm_ms", "%.1f"), "", "", "", "<= 500 ms, status 0",
            verdict(has("net.sigterm_ms") && f["net.sigterm_ms"] <= 500 && f["net.sigterm_unclean"] == 0))
        row("start-up to first frame, ms (median)", val("tarvel.startup_ms", "%.1f"), "", "", "", "< 300 ms", verdict(has("tarvel.startup_ms") && f["tarvel.startup_ms"] < 300))
        print ""
        crow("call records, CPU % of a core", "tarvel + X", "picocom in xterm + X", "picocom in st + X", "bare Qt widget + X", "bare Qt text + X", "/xterm", "/widget", "/text", "<= 1.0x xterm", "<= 1.15x widget", "<= 1.15x text")
        print "|-------------------------------|-----------------|----------------------|-------------------|--------------------|------------------|--------|---------|-------|---------------|-----------------|---------------|"
        load("115 B every 10 ms", "r115x", "rate_115_10")
        load("96 B every 100 ms", "r96x", "rate_96_100")
        idlex = has("idlex.pct") && has("idlex.x_pct") ? f["idlex.pct"] + f["idlex.x_pct"] : -1
        crow("  the window idle, port open", idlex >= 0 ? sprintf("%.2f (%.2f)", idlex, f["idlex.pct"]) : "-", "", "", "", "", "", "", "", "(reference)", "", "")
        lessIdle("96 B / 100 ms less the idle", "r96x", "rate_96_100", idlex)
        crow("  115 B / 10 ms, no X", "offscreen " val("r115o.pct", "%.2f"), "picocom alone " val("picocom.rate_115_10_pct", "%.2f"), "", "loop " val("qtloop.rate_115_10_pct", "%.2f"), "", "", "", "", "(reference)", "", "")
        crow("  96 B / 100 ms, no X", "offscreen " val("r96o.pct", "%.2f"), "picocom alone " val("picocom.rate_96_100_pct", "%.2f"), "", "loop " val("qtloop.rate_96_100_pct", "%.2f"), "", "", "", "", "(reference)", "", "")
        print ""
        irow("instructions (callgrind, xcb)", "tarvel", "bare Qt widget", "/widget", "bare Qt text", "/text")
        print "|----------------------------------------------------|--------------|----------------|---------|--------------|---------|"
        perRecord("per record, 115 B every 10 ms", "r115", "w115", "t115", "rate_115_10")
        perRecord("per record, 96 B every 100 ms", "r96", "w96", "t96", "rate_96_100")
        idle = (has("cg.idle.ir") && f["cg.idle.seconds"] > 0) ? f["cg.idle.ir"] / f["cg.idle.seconds"] : -1
        irow("per second, port open, no records", idle >= 0 ? sprintf("%.0f", idle) : "-", "", "", "", "")
        if (idle >= 0 && has("cg.r115.ir") && f["cg.r115.records"] > 0)
            irow("per record less the per-second work, 115 B / 10 ms", sprintf("%.0f", (f["cg.r115.ir"] - idle * f["cg.r115.seconds"]) / f["cg.r115.records"]), "", "", "", "")
        if (idle >= 0 && has("cg.r96s.ir") && f["cg.r96s.records"] > 0)
            irow("per record less the per-second work, 96 B every 2 s", sprintf("%.0f", (f["cg.r96s.ir"] - idle * f["cg.r96s.seconds"]) / f["cg.r96s.records"]), "", "", "", "")
    }
    function cell(k) { return has(k "_pct") && has(k "_x_pct") ? sprintf("%.2f (%.2f)", f[k "_pct"] + f[k "_x_pct"], f[k "_pct"]) : "-" }
    function total(k) { return has(k "_pct") && has(k "_x_pct") ? f[k "_pct"] + f[k "_x_pct"] : -1 }
    function crow(a, b, c, d, e, e2, g, h, h2, i, j, j2) {
        printf "| %-29s | %15s | %20s | %17s | %18s | %16s | %6s | %7s | %5s | %-13s | %-15s | %-13s |\n", a, b, c, d, e, e2, g, h, h2, i, j, j2
    }
    # CPU of each side with its own X server, in the same run; the day file and the logs byte-exact.
    function load(name, t, p,    tt, xt, st, wt, gt, exact) {
        tt = has(t ".pct") && has(t ".x_pct") ? f[t ".pct"] + f[t ".x_pct"] : -1
        xt = total("xterm." p); st = total("st." p); wt = total("qtwidget." p); gt = total("qttext." p)
        exact = f[t ".exact"] == 1 && f["xterm." p "_exact"] == 1 && f["qtwidget." p "_exact"] == 1
        crow(name, tt >= 0 ? sprintf("%.2f (%.2f)", tt, f[t ".pct"]) : "-", cell("xterm." p), cell("st." p), cell("qtwidget." p), cell("qttext." p),
             (tt >= 0 && xt > 0) ? sprintf("%.2f", tt / xt) : "-", (tt >= 0 && wt > 0) ? sprintf("%.2f", tt / wt) : "-",
             (tt >= 0 && gt > 0) ? sprintf("%.2f", tt / gt) : "-",
             (tt >= 0 && xt > 0) ? verdict(exact && tt <= 1.0 * xt) : "-", (tt >= 0 && wt > 0) ? verdict(exact && tt <= 1.15 * wt) : "-",
             (tt >= 0 && gt > 0) ? verdict(exact && f["qttext." p "_exact"] == 1 && tt <= 1.15 * gt) : "-")
    }
    # The records own share: the row less the idle window, against the floors,
    # which have no clocks to tick.
    function lessIdle(name, t, p, idlex,    tt, wt, gt) {
        tt = has(t ".pct") && has(t ".x_pct") && idlex >= 0 ? f[t ".pct"] + f[t ".x_pct"] - idlex : -1
        wt = total("qtwidget." p); gt = total("qttext." p)
        crow(name, tt >= 0 ? sprintf("%.2f", tt) : "-", "", "", wt > 0 ? sprintf("%.2f", wt) : "-", gt > 0 ? sprintf("%.2f", gt) : "-", "",
             (tt >= 0 && wt > 0) ? sprintf("%.2f", tt / wt) : "-", (tt >= 0 && gt > 0) ? sprintf("%.2f", tt / gt) : "-", "",
             (tt >= 0 && wt > 0) ? verdict(tt <= 1.15 * wt) : "-", (tt >= 0 && gt > 0) ? verdict(tt <= 1.15 * gt) : "-")
    }
    function irow(a, b, c, d, e, g) { printf "| %-50s | %12s | %14s | %7s | %12s | %7s |\n", a, b, c, d, e, g }
    function perRecord(name, t, w, x, p,    ti, wi, xi) {
        ti = (has("cg." t ".ir") && f["cg." t ".records"] > 0) ? f["cg." t ".ir"] / f["cg." t ".records"] : -1
        wi = (has("cg." w ".ir") && f["cg.qtwidget." p "_records"] > 0) ? f["cg." w ".ir"] / f["cg.qtwidget." p "_records"] : -1
        xi = (has("cg." x ".ir") && f["cg.qttext." p "_records"] > 0) ? f["cg." x ".ir"] / f["cg.qttext." p "_records"] : -1
        irow(name, ti >= 0 ? sprintf("%.0f", ti) : "-", wi >= 0 ? sprintf("%.0f", wi) : "-", (ti >= 0 && wi > 0) ? sprintf("%.2fx", ti / wi) : "-",
             xi >= 0 ? sprintf("%.0f", xi) : "-", (ti >= 0 && xi > 0) ? sprintf("%.2fx", ti / xi) : "-")
    }' "$figures"
echo "CPU of this program excludes the feeding thread; a peer's own CPU excludes script, which stands in for its"
echo "terminal (the row 'with script' adds it). Captures and logs are compared with the input byte for byte;"
echo "the input holds no CR, so each CR LF in the day file is the line break the capture adds after a chunk."
echo "Call records: printable records ending in CR LF, one written every 10 or 100 ms, $rate s. Each side on an"
echo "Xvfb of its own: CPU of the side and of its X server together, the side alone in parentheses (this program"
echo "less the feeding thread; the terminal with picocom and anything else it started), all in this run; the day"
echo "file and the logs are checked byte for byte. 'picocom alone' is picocom's own process under script."
echo "Bare Qt widget: bench_qtfloor reads the pty on a socket notifier, appends to a file and repaints the rows a"
echo "record covers from a ready image, in a window of its own: the least a Qt widget program spends per record."
echo "Bare Qt text: the same, but its rows show the records' text in the box's face (glyphs without shaping) and"
echo "scroll by a blit: the least a Qt widget that shows what it receives spends. No caret, scroll bar or controls."
echo "'The window idle': this program with the port open and nothing received, its clocks ticking; 'less the idle'"
echo "takes that from the row above it, leaving what the records themselves cost."
echo "Instructions: the measured stretch of the same runs under callgrind, the whole process."
service_table
viewer_table
