#!/usr/bin/env bash
# The committed translations are complete and up to date: lupdate run over the sources into a
# copy of each .ts file must change nothing, and no entry may be unfinished, obsolete or empty.
# A text added to the sources without its translation arrives in the copy as unfinished.
#   translation_complete.sh LUPDATE SOURCE_ROOT SCRATCH TS_FILE... -- SOURCE...
set -euo pipefail
lupdate=$1 root=$2 scratch=$3
shift 3
ts_files=()
while [ "$1" != "--" ]; do ts_files+=("$1"); shift; done
shift
rm -rf "$scratch"
mkdir -p "$scratch"
status=0
for ts in "${ts_files[@]}"; do
    copy=$scratch/$(basename "$ts")
    cp "$ts" "$copy"
    (cd "$root" && "$lupdate" -silent -I "$root" -locations none -no-obsolete -source-language ru \
        "$@" -ts "$copy")
    if ! diff -u "$ts" "$copy"; then
        echo "$ts is not what lupdate makes of the sources (above): update it with the target" \
             "qrt_update_translations and translate what is new" >&2
        status=1
    fi
    if grep -nE 'type="(unfinished|vanished|obsolete)"|<translation>\s*</translation>' "$copy"; then
        echo "$ts has unfinished, obsolete or empty entries (above)" >&2
        status=1
    fi
    count=$(grep -c '<message>' "$copy" || true)
    echo "$(basename "$ts"): $count texts, every one translated"
done
exit $status
