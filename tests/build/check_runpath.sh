#!/usr/bin/env bash
# Every program and library the build made may find its libraries only through absolute folders
# or folders relative to itself ($ORIGIN): an empty run-path entry means the current folder to
# the dynamic loader, and a relative one a folder under it, so a library planted wherever the
# program is started from would be loaded (and its constructor run) even for --help.
#   check_runpath.sh BUILD_DIR PROGRAM...   (the PROGRAMs must be among the files checked)
set -uo pipefail
build=$1
shift
command -v readelf >/dev/null || { echo "FAIL: readelf not found (Debian: binutils)" >&2; exit 1; }

failures=0 checked=0
declare -A seen
while IFS= read -r -d '' file; do
    dynamic=$(readelf -d "$file" 2>/dev/null) || continue  # not an ELF file
    checked=$((checked + 1))
    seen[$(readlink -f "$file")]=1
    while IFS= read -r paths; do
        [ -n "$paths" ] || continue
        # Split on ':' keeping empty entries, including a trailing one.
        IFS=: read -r -a entries <<<"$paths:"
        for entry in "${entries[@]}"; do
            case "$entry" in
                /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
                *)
                    echo "FAIL: ${file#"$build"/} has the run path [$paths]: entry '$entry' is" \
                        "empty or relative" >&2
                    failures=$((failures + 1))
                    ;;
            esac
        done
    done < <(sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p' <<<"$dynamic")
done < <(find "$build" -path '*/CMakeFiles' -prune -o -type f ! -name '*.o' ! -name '*.a' \
    ! -name '*.cmake' ! -name '*.txt' -size +1k -print0)

for program in "$@"; do
    [ -n "${seen[$(readlink -f "$program")]:-}" ] || {
        echo "FAIL: $program was not among the files checked" >&2
        failures=$((failures + 1))
    }
done
echo "== $checked ELF files checked under $build"
[ $failures -eq 0 ] || { echo "== $failures run-path entries or programs failed" >&2; exit 1; }
echo "== no empty or relative run-path entry"
