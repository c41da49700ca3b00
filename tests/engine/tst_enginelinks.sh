#!/usr/bin/env bash
# tst_enginelinks.sh PROGRAM: the program, built from the channel engine alone, loads no Qt
# module that needs a display: no QtGui, no QtWidgets, nothing that pulls them in.
set -euo pipefail
program="$1"
# Every library the loader maps, not only the direct ones: a module may come in through another.
libraries="$(ldd "$program")"
echo "$libraries" | sed 's/^/    /'
status=0
for module in Qt6Gui Qt6Widgets Qt6OpenGL Qt6XcbQpa; do
    if grep -q "lib$module" <<<"$libraries"; then
        echo "$(basename "$program") loads lib$module" >&2
        status=1
    fi
done
grep -q 'libQt6Core' <<<"$libraries" || { echo "$(basename "$program") does not load QtCore: not a Qt program?" >&2; exit 1; }
[ $status = 0 ] && echo "$(basename "$program") loads no GUI module"
exit $status
