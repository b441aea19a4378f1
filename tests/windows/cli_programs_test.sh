#!/usr/bin/env bash
# The Windows command line under Wine, through the simulated device's drop-in FTD2XX.DLL beside
# it: its exit codes with the status texts they print (Russian, in UTF-8), the vendor library
# looked for beside the program and never in the current folder, a missing library named once,
# the demonstration build's refusal of a driver, and Ctrl+C (SIGINT, which Wine hands to the
# console's control handler) ending an upload with the interrupt's code. One Wine prefix and
# one Wine server for all the runs.
#   cli_programs_test.sh WINE_RUN FIRMWARE_CLI DEMO_CLI DROPIN WORK GREETING MARKER
set -uo pipefail
wine_run=$1 firmware=$2 demo=$3 dropin=$4 work=$5 greeting=$6 marker=$7
rm -rf "$work"
mkdir -p "$work/firmware" "$work/demo" "$work/bare" "$work/documents"
export QRT_WINE_KEEP_PREFIX=$work/prefix
trap '"$wine_run" --stop; rm -rf "$work/prefix"' EXIT
cp "$firmware" "$dropin" "$work/firmware/"
cp "$demo" "$dropin" "$work/demo/"
cp "$firmware" "$work/bare/"
cp "$dropin" "$work/documents/"
cli=$work/firmware/qrt-loader-cli.exe

failures=0
fail() {
    echo "FAIL: $*" >&2
    sed 's/^/  stderr: /' "$work/err.txt" >&2
    failures=$((failures + 1))
}
# run [ENV=VALUE...] -- PROGRAM ARGS...: the program under Wine; its streams in out.txt and
# err.txt, its exit code in $code.
run() {
    local vars=()
    while [ "$1" != -- ]; do vars+=("$1"); shift; done
    shift
    env QRT_SIM_GREETING="$greeting" QRT_SIM_MARKER="$marker" "${vars[@]}" \
        "$wine_run" "$@" >"$work/out.txt" 2>"$work/err.txt" </dev/null
    code=$?
}
# expect NAME CODE TEXT: the last run ended with CODE and printed TEXT.
expect() {
    if [ "$code" -ne "$2" ]; then
        fail "$1: exit code $code, expected $2"
    elif [ -n "$3" ] && ! cat "$work/out.txt" "$work/err.txt" | grep -qF -- "$3"; then
        fail "$1: the output lacks \"$3\""
    else
        echo "ok: $1 (exit $code)"
    fi
}

# The exit-code table: name, command, device plan, exit code, a line the run must print.
while IFS='|' read -r name command plan want text; do
    [ -n "$name" ] || continue
    run ${plan:+QRT_SIM_PLAN=$plan} -- "$cli" $command
    expect "$name" "$want" "$text"
done <<'TABLE'
upload_healthy|upload||0|Current version now: 3.1
info_healthy|info||0|
usage_unknown_option|upload --no-such-option||1|
no_device|info --wait 0.3|absent|2|status: НЕТ УСТРОЙСТВА
silent_device|upload|silence|3|status: НЕТ СВЯЗИ
block_not_acknowledged|upload|noreply-block:3|4|Block 3 of 260
check_mismatch|upload|badcheck|5|status: Ошибка CRC
no_answer_after_record|upload|noreply-vers:2|6|status: Нет связи
TABLE

# The demonstration build refuses a device reached through a driver library.
run -- "$work/demo/qrt-loader-cli.exe" upload
expect demo_refuses_driver 9 ""

# FTD2XX.DLL only in the current folder (a planted library beside a document) is not loaded:
# the program reports the library missing, naming it once.
(cd "$work/documents" && run -- "$work/bare/qrt-loader-cli.exe" info --wait 0.3
 expect library_in_current_folder_not_loaded 7 "FTD2XX.DLL"
 reports=$(grep -c 'FTD2XX.DLL could not be loaded' "$work/err.txt")
 [ "$reports" -eq 1 ] || fail "the failed load is reported $reports times, not once"
 exit $failures) || failures=$?
# Beside the program it is loaded from any current folder.
(cd "$work/documents" && run -- "$cli" info && expect library_beside_program_loaded 0 ""
 exit $failures) || failures=$?

# The production record in SQLite: an upload recorded into a file, then read back by report,
# with the hostile texts of a station's name kept as values.
record='Z:'$(tr / '\\' <<<"$work/record.sqlite")
run -- "$cli" upload --db "$record" --station-name "wine'st;--"
expect record_upload 0 "Each unit's upload is recorded in"
run -- "$cli" report --db "$record" --json
expect record_report 0 '"station":"wine'"'"'st;--"'
grep -qF '"result":"ok"' "$work/out.txt" || fail "record_report: the upload is not reported ok"
run -- "$cli" report --db "$record" --summary --csv
expect record_summary 0 ",wine'st;--,3.1,ok,1,1"

# Ctrl+C during an upload: the upload stops where it is, the program says what the device was
# left in and ends with the interrupt's code.
env QRT_SIM_GREETING="$greeting" QRT_SIM_MARKER="$marker" QRT_SIM_PLAN=latency:20 \
    "$wine_run" "$cli" upload >"$work/out.txt" 2>"$work/err.txt" </dev/null &
pid=$!
for _ in $(seq 200); do grep -q '/260' "$work/err.txt" 2>/dev/null && break; sleep 0.05; done
kill -INT "$pid"
wait "$pid"
code=$?
expect interrupted_upload 130 "Interrupted during the upload"

[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
echo "all passed"
