#!/usr/bin/env bash
# screenshots.sh [BUILD_DIR]: the capture panel in each of its states, as the window
# test drives them, painted under Xvfb on the xcb platform into docs/panel-*.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-test}"
"$root/scripts/setup.sh" --test
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tst_capturepanel >/dev/null

# Tests never touch the user's own store, data or runtime folders.
. "$root/scripts/scratch-env.sh"
TARVEL_SHOTS="$root/docs" xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
    "$build/tests/app/tst_capturepanel" >/dev/null
ls "$root"/docs/panel-*.png
