#!/usr/bin/env bash
# tst_scriptpipes.sh TREE: under `set -o pipefail` a pipeline fails when its writer
# dies of SIGPIPE, which it does whenever the reader stops before the writer is done
# (grep -q, -l or -m, head) and the writer is not finished by then: a check that fails at
# random. Every such pipeline in the tree's shell scripts (by name or by #! line) is reported; read the whole output into a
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

# Every script the tree keeps: named .sh, or starting with a shell's #! line.
scripts=()
while IFS= read -r -d '' file; do
    first=""
    IFS= read -r first <"$file" || true
    if [[ $file == *.sh || $first =~ ^\#!.*(ba|da|z|k)?sh([[:space:]]|$) ]]; then
        scripts+=("$file")
    fi
done < <(find "$dir" -type d \( -name '.git' -o -name 'build*' \) -prune -o -type f -print0)
[ ${#scripts[@]} -gt 0 ] || { echo "no script found under $dir" >&2; exit 1; }

status=0
checked=0
self="$(realpath "$0")"
for script in "${scripts[@]}"; do
    # This check's own samples are quoted, not run.
    [ "$(realpath "$script")" != "$self" ] || continue
    grep -q 'pipefail' "$script" || continue
    checked=$((checked + 1))
    # Comments aside.
    if hits="$(sed 's/^[[:space:]]*#.*//; s/[[:space:]]#.*$//' "$script" | grep -En "$early")"; then
        echo "${script#"$dir"/}: a pipe into a reader that stops early, under pipefail:" >&2
        echo "$hits" | sed 's/^/    /' >&2
        status=1
    fi
done
[ $status = 0 ] && echo "no pipe into an early-stopping reader in the $checked scripts under $dir that set pipefail"
exit $status
