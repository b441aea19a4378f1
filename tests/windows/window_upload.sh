#!/usr/bin/env bash
# End to end on Windows' side: the firmware-kind qrt-loader.exe started under Wine and a virtual
# X display with the simulated device's drop-in FTD2XX.DLL beside it, the upload button clicked,
# the upload run to its end, the window closed with Alt+F4. A screenshot of the finished window is
# kept in OUT_DIR, and the device's wire log must equal the Linux build's run of the same test
# (LINUX_WIRE_LOG, byte for byte) and hold the requests an upload makes.
#   window_upload.sh WINE_RUN PROGRAM DROPIN OUT_DIR LINUX_WIRE_LOG GREETING MARKER VERSION
set -euo pipefail
source "$(dirname "$0")/../support/window_lib.sh"
window_display "$0" "$@"
shift
wine_run=$1 program=$2 dropin=$3 out=$4 linux_log=$5 greeting=$6 marker=$7 version=$8
rm -rf "$out"
mkdir -p "$out/app"
cp "$program" "$dropin" "$out/app/"
WINDOW_WHO="windows e2e" WINDOW_WIRE_LOG=$out/wire.log
log=$WINDOW_WIRE_LOG
export QRT_WINE_KEEP_PREFIX=$out/prefix
window_on_exit() {
    "$wine_run" --stop
    rm -rf "$out/prefix"
}

[ -f "$linux_log" ] || fail "no wire log of the Linux run at $linux_log (./dev test runs it first)"

window_start "$out/program.log" env QRT_SIM_LOG="$log" QRT_SIM_GREETING="$greeting" \
    QRT_SIM_MARKER="$marker" "$wine_run" "$out/app/$(basename "$program")"
window_find 60 '^QRT USB Interface loader$' || fail "the window did not appear"
wid=$WINDOW_ID
wait_for 20 has_request ReadVers || fail "the device was not asked for its versions"
sleep 1  # let the window paint the versions
window_screenshot "$out/ready.png"

# The X window holds Wine's own frame around the form's 358 x 288 client area. Upload
# (Button1): the panel at (8, 8), the button at (88, 192) within it, 75 x 25.
window_click "$wid" 358 288 $((8 + 88 + 37)) $((8 + 192 + 12))
wait_for 90 has_request Reset || fail "the upload did not reach the restart"
sleep 1
window_screenshot "$out/finished.png"

# No window manager runs: the key goes through the X test extension to the window the click
# gave the focus to.
xdotool key --clearmodifiers alt+F4 || fail "Alt+F4 could not be sent"
window_wait_end 150 "Alt+F4"

diff <(upload_requests "$version") <(requests) >"$out/requests.diff" \
    || { head -n 20 "$out/requests.diff" >&2; fail "the device received other requests than an upload makes"; }
diff "$linux_log" "$log" >"$out/wire.diff" \
    || { head -n 20 "$out/wire.diff" >&2; fail "the wire log differs from the Linux run's"; }
echo "windows e2e: upload through the window passed, wire log equal to the Linux run's; screenshots in $out"
