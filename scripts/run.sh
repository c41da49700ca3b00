#!/usr/bin/env bash
# Sets up, builds and starts tarvel.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BENCH=OFF >/dev/null
# Only the program: the tests are scripts/test.sh's.
cmake --build "$root/build" --parallel "$(nproc)" --target tarvel
app="$root/build/app/tarvel"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$app" "$@"
fi
echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): starting tarvel under Xvfb,"
echo "a virtual display nobody can see. Run this command from a desktop session to use the window."
exec xvfb-run -a "$app" "$@"
