#!/usr/bin/env bash
# tst_scriptpipes.sh SCRIPTS_DIR: under `set -o pipefail` a pipeline fails when its writer
# dies of SIGPIPE, which it does whenever the reader stops before the writer is done
# (grep -q, -l or -m, head) and the writer is not finished by then: a check that fails at
# random. Every such pipeline in the scripts is reported; read the whole output into a
# variable first, or let the reader read to the end.
set -euo pipefail
dir="$1"

# A pipe (not ||) into a reader that can stop early.
early='(^|[^|])\|[[:space:]]*(grep([[:space:]]+[^|;&]*)?[[:space:]](-[[:alpha:]]*[qlm]|--(quiet|silent|max-count|files-with-matches))|head([[:space:]]|$)|sed[[:space:]]+-n[^|]*[0-9]q)'

# The pattern itself, on lines it must and must not flag.
for bad in 'dpkg-deb -c "$deb" | grep -q x || exit 1' 'a | grep -Fq x' 'a|head -1' 'a | grep -m1 x' \
           'a | grep --quiet x' 'a | grep -E -l x'; do
    grep -Eq "$early" <<<"$bad" || { echo "the check misses: $bad" >&2; exit 1; }
done
for good in 'grep -q x <<<"$listing"' 'a || grep -q x file' 'grep -m1 x file | cut -d: -f2' \
            'a | grep --line-buffered x' 'a | sed s/^/x/' 'a | grep -v x | sed q'; do
    if grep -Eq "$early" <<<"$good"; then echo "the check flags: $good" >&2; exit 1; fi
done

status=0
shopt -s nullglob
for script in "$dir"/*.sh; do
    grep -q 'pipefail' "$script" || continue
    # Comments aside.
    if hits="$(sed 's/^[[:space:]]*#.*//; s/[[:space:]]#.*$//' "$script" | grep -En "$early")"; then
        echo "$(basename "$script"): a pipe into a reader that stops early, under pipefail:" >&2
        echo "$hits" | sed 's/^/    /' >&2
        status=1
    fi
done
[ $status = 0 ] && echo "no pipe into an early-stopping reader in $dir"
exit $status
