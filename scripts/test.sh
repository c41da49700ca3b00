#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero when anything fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" --test

# Tests never touch the user's own store, data or runtime folders.
. "$root/scripts/scratch-env.sh"
export QT_QPA_PLATFORM=offscreen

jobs="$(nproc)"
status=0

echo "== Build and test"
"$root/scripts/build.sh" "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build-test" --output-on-failure -j "$jobs" || status=1

echo "== Install as a desktop program"
"$root/scripts/install-check.sh" "$root/build-test" || status=1

echo "== Windows build and its tests under wine"
"$root/scripts/windows/test.sh" "$root/build-test" || status=1

if [ "${TARVEL_SKIP_SANITIZERS:-0}" != 1 ]; then
    echo "== Build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
    "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTARVEL_SANITIZE=ON -DTARVEL_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" || status=1
fi
exit $status
