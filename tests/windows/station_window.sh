#!/usr/bin/env bash
# End to end on Windows' side: the firmware-kind qrt-loader.exe --station under Wine and a
# virtual X display, with the simulated device's drop-in FTD2XX.DLL beside it standing for three
# devices, one never acknowledging block 20. Every device is flashed without a click; the window
# is closed with Alt+F4 (its close request) once all have ended. A screenshot is kept in OUT_DIR;
# each device's wire must be what a single upload puts on it and equal, byte for byte, that
# device's lines in the Linux build's run of the same test (LINUX_WIRE_LOG).
#   station_window.sh WINE_RUN PROGRAM DROPIN OUT_DIR LINUX_WIRE_LOG GREETING MARKER VERSION
set -euo pipefail
source "$(dirname "$0")/../support/window_lib.sh"
window_display "$0" "$@"
shift
wine_run=$1 program=$2 dropin=$3 out=$4 linux_log=$5 greeting=$6 marker=$7 version=$8
rm -rf "$out"
mkdir -p "$out/app"
cp "$program" "$dropin" "$out/app/"
WINDOW_WHO="windows station e2e" WINDOW_WIRE_LOG=$out/wire.log
log=$WINDOW_WIRE_LOG
export QRT_WINE_KEEP_PREFIX=$out/prefix
window_on_exit() {
    "$wine_run" --stop
    rm -rf "$out/prefix"
}
failing_block=20

[ -f "$linux_log" ] || fail "no wire log of the Linux run at $linux_log (./dev test runs it first)"

window_start "$out/program.log" env QRT_SIM_LOG="$log" QRT_SIM_GREETING="$greeting" \
    QRT_SIM_MARKER="$marker" \
    QRT_SIM_DEVICES="QRT00001=instant-chip QRT00002=noreply-block:$failing_block QRT00003=latency:6" \
    "$wine_run" "$out/app/$(basename "$program")" --station
# Wine writes the title's WM_NAME in the locale's encoding, which drops what is not ASCII; its
# _NET_WM_NAME holds the whole title in UTF-8.
window_find 60 '^QRT USB Interface loader' || fail "the station window did not appear"
wid=$WINDOW_ID
xprop -id "$wid" _NET_WM_NAME | grep -qF '"QRT USB Interface loader — станция"' \
    || fail "the window's title is $(xprop -id "$wid" _NET_WM_NAME)"

device_lines() { grep "^$2 " "$1" 2>/dev/null || true; }
device_requests() { device_lines "$log" "$1" | cut -d' ' -f2- | cut -d'|' -f1 | sed 's/ *$//'; }
device_reset() { device_requests "$1" | grep -qx Reset; }

wait_for 90 device_reset QRT00001 || fail "the first device was not flashed"
wait_for 90 device_reset QRT00003 || fail "the slow device was not flashed"
sleep 1
window_screenshot "$out/finished.png"

# No window manager runs: a click on the header (near its top left corner, inside Wine's frame
# and the form's margin) gives the window the focus Alt+F4 goes to.
xdotool mousemove --window "$wid" 40 40 click 1
xdotool key --clearmodifiers alt+F4 || fail "Alt+F4 could not be sent"
window_wait_end 150 "Alt+F4"

for serial in QRT00001 QRT00003; do
    diff <(upload_requests "$version") <(device_requests $serial) >"$out/$serial.requests" \
        || { head -n 20 "$out/$serial.requests" >&2; fail "$serial received other requests than an upload makes"; }
done
diff <(upload_requests "$version" | head -n $((2 + failing_block + 1))) \
    <(device_requests QRT00002) >"$out/QRT00002.requests" \
    || { head -n 20 "$out/QRT00002.requests" >&2; fail "QRT00002 received other requests than an upload stopping at block $failing_block"; }
for serial in QRT00001 QRT00002 QRT00003; do
    diff <(device_lines "$linux_log" $serial) <(device_lines "$log" $serial) >"$out/$serial.diff" \
        || { head -n 20 "$out/$serial.diff" >&2; fail "$serial's wire differs from the Linux run's"; }
done
echo "windows station e2e: three devices flashed, one failing at block $failing_block, each wire" \
    "equal to the Linux run's; screenshot in $out"
