#!/usr/bin/env bash
# End to end: the built window program started as a user would, under a virtual X display,
# talking to the simulated device through the real run-time loading of the vendor library (the
# drop-in libftd2xx.so found on LD_LIBRARY_PATH). The upload button is clicked, the upload runs
# to its end, the window is closed with a normal close request (WM_DELETE_WINDOW), and the
# device's wire log is compared with the requests an upload must make. Screenshots of the ready
# and the finished window are kept in OUT_DIR. PROGRAM is a firmware build (a demonstration build
# refuses the drop-in); the device is told the greeting and marker of its release, and the wire
# log must show them and VERSION.
#   window_upload.sh PROGRAM DROPIN_DIR OUT_DIR X11_CLOSE GREETING MARKER VERSION
set -euo pipefail
source "$(dirname "$0")/../support/window_lib.sh"
window_display "$0" "$@"
shift
program=$1 dropin=$2 out=$3 closer=$4 greeting=$5 marker=$6 version=$7
mkdir -p "$out"
WINDOW_WHO=e2e WINDOW_WIRE_LOG=$out/wire.log
log=$WINDOW_WIRE_LOG
rm -f "$log" "$out"/*.png "$out/program.log"

# No arguments: the real device path, through the vendor library found by its plain name.
window_start "$out/program.log" \
    env LD_LIBRARY_PATH="$dropin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" QRT_SIM_LOG="$log" \
    QRT_SIM_GREETING="$greeting" QRT_SIM_MARKER="$marker" "$program"

window_find 20 '^QRT USB Interface loader$' || fail "the window did not appear"
wid=$WINDOW_ID
wait_for 10 has_request ReadVers || fail "the device was not asked for its versions"
# The window carries the application icon.
xprop -id "$wid" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = ' || fail "the window has no icon"
sleep 0.5  # let the window paint the versions
window_screenshot "$out/ready.png"

# Upload (Button1): panel at (8, 8), the button at (88, 192) within it, 75 x 25.
window_click "$wid" 358 288 $((8 + 88 + 37)) $((8 + 192 + 12))
wait_for 60 has_request Reset || fail "the upload did not reach the restart"
sleep 0.5
window_screenshot "$out/finished.png"

"$closer" "$wid" || fail "the close request could not be sent"
window_wait_end 100 "the close request"

if ! diff <(upload_requests "$version") <(requests) >"$out/wire.diff"; then
    head -n 20 "$out/wire.diff" >&2
    fail "the device received other requests than an upload makes"
fi
# The release's own bytes: its greeting, and its marker after the version in the record.
[ "$(payload_of Greeting)" = "$greeting" ] || fail "the greeting was $(payload_of Greeting), not $greeting"
major=${version%.*} minor=${version#*.}
record=$(printf '03 03 FD 00 %02X %02X %s' "$major" "$minor" "$marker")
[ "$(payload_of "WriteVers $version")" = "$record" ] \
    || fail "the record was $(payload_of "WriteVers $version"), not $record"
echo "e2e: upload through the window passed; screenshots in $out"
