#!/usr/bin/env bash
# tst_enginelinks.sh PROGRAM: a program of ours without a window (the channel engine's test,
# tarvel-capture) has no Qt module that needs a display in it: no QtGui, no QtWidgets, nothing
# that pulls them in. On Linux what the loader maps; a Windows .exe links Qt statically, so
# its symbols and the DLLs it imports.
set -euo pipefail
program="$1"
name="$(basename "$program")"
status=0
if [[ "$program" == *.exe ]]; then
    symbols="$(x86_64-w64-mingw32-nm -C --defined-only "$program")"
    imports="$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')"
    grep -q 'QCoreApplication::' <<<"$symbols" || { echo "$name has no QtCore symbols: stripped, or not a Qt program?" >&2; exit 1; }
    for class in QGuiApplication QApplication QWidget QWindow QPainter QImage QFont; do
        if grep -q "^[0-9a-f]* [A-Za-z] $class::" <<<"$symbols"; then
            echo "$name has $class in it" >&2
            status=1
        fi
    done
    if grep -Eiq '^Qt6(Gui|Widgets)' <<<"$imports"; then
        echo "$name imports $(grep -Ei '^Qt6(Gui|Widgets)' <<<"$imports" | tr '\n' ' ')" >&2
        status=1
    fi
    echo "$imports" | sed 's/^/    /'
else
    # Every library the loader maps, not only the direct ones: a module may come in through another.
    libraries="$(ldd "$program")"
    echo "$libraries" | sed 's/^/    /'
    for module in Qt6Gui Qt6Widgets Qt6OpenGL Qt6XcbQpa; do
        if grep -q "lib$module" <<<"$libraries"; then
            echo "$name loads lib$module" >&2
            status=1
        fi
    done
    grep -q 'libQt6Core' <<<"$libraries" || { echo "$name does not load QtCore: not a Qt program?" >&2; exit 1; }
fi
[ $status = 0 ] && echo "$name has no GUI module in it"
exit $status
