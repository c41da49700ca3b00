#!/usr/bin/env bash
# wine-test.sh PROGRAM.exe [ARGS...]: CTest's runner for a Windows test program. Runs it under wine
# in $WINEPREFIX and prints QtTest's report, which wine does not pass to standard output, from the
# file QtTest writes it to. Exits with the program's status.
set -uo pipefail
exe="$1"
shift
: "${WINEPREFIX:?WINEPREFIX must name a wine prefix made by scripts/windows/test.sh}"
report="$(mktemp --suffix=.txt)"
trap 'rm -f "$report"' EXIT
export WINEDEBUG="${WINEDEBUG:--all}"
# Wine keeps no QT_ variable of the Linux side; WINEQT_ ones arrive without the prefix.
[ -z "${QT_QPA_PLATFORM:-}" ] || export WINEQT_QPA_PLATFORM="$QT_QPA_PLATFORM"
"${TARVEL_WINE:-/usr/lib/wine/wine64}" "$exe" "$@" -o "Z:$report,txt"
status=$?
cat "$report"
exit $status
