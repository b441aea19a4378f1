#!/usr/bin/env bash
# End to end: the station window (qrt-loader --station) started as a user would, under a virtual
# X display, over three simulated devices of the drop-in vendor library (found by its plain name,
# as the vendor's is): one with a chip that answers at once, one that never acknowledges block
# 20, one whose replies come late. Every device is flashed without a click; a screenshot is kept
# while the slow one is still writing, the fast one done and the other failed, and another at
# the end. The window is closed through its close request (WM_DELETE_WINDOW), and each device's
# wire log must be what a single upload puts on it: the whole upload for the two good ones, the
# upload up to the block that was not acknowledged for the failing one.
# The devices are told the release's GREETING and MARKER.
#   station_window.sh PROGRAM DROPIN_DIR OUT_DIR X11_CLOSE GREETING MARKER VERSION
set -euo pipefail
source "$(dirname "$0")/../support/window_lib.sh"
window_display "$0" "$@"
shift
program=$1 dropin=$2 out=$3 closer=$4 greeting=$5 marker=$6 version=$7
mkdir -p "$out"
WINDOW_WHO="station e2e" WINDOW_WIRE_LOG=$out/wire.log
log=$WINDOW_WIRE_LOG
rm -f "$log" "$out"/*.png "$out"/*.wire "$out/program.log"
failing_block=20

window_start "$out/program.log" \
    env LD_LIBRARY_PATH="$dropin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" QRT_SIM_LOG="$log" \
    QRT_SIM_GREETING="$greeting" QRT_SIM_MARKER="$marker" \
    QRT_SIM_DEVICES="QRT00001=instant-chip QRT00002=noreply-block:$failing_block QRT00003=latency:6" \
    "$program" --station

window_find 20 '^QRT USB Interface loader — станция$' || fail "the station window did not appear"
wid=$WINDOW_ID

# The requests one device received, as the wire log describes them.
device_requests() { grep "^$1 " "$log" 2>/dev/null | cut -d' ' -f2- | cut -d'|' -f1 | sed 's/ *$//'; }
device_reset() { device_requests "$1" | grep -qx Reset; }

wait_for 60 device_reset QRT00001 || fail "the first device was not flashed"
device_reset QRT00003 && fail "the slow device finished before the fast one was shown done"
sleep 0.4  # let the window paint the end of the first upload
window_screenshot "$out/writing.png"
wait_for 60 device_reset QRT00003 || fail "the slow device was not flashed"
sleep 0.5
window_screenshot "$out/finished.png"

"$closer" "$wid" || fail "the close request could not be sent"
window_wait_end 100 "the close request"

# Every device's wire: one upload's, nothing more (no device was flashed twice).
for serial in QRT00001 QRT00003; do
    if ! diff <(upload_requests "$version") <(device_requests $serial) >"$out/$serial.wire"; then
        head -n 20 "$out/$serial.wire" >&2
        fail "$serial received other requests than an upload makes"
    fi
done
if ! diff <(upload_requests "$version" | head -n $((2 + failing_block + 1))) \
    <(device_requests QRT00002) >"$out/QRT00002.wire"; then
    head -n 20 "$out/QRT00002.wire" >&2
    fail "QRT00002 received other requests than an upload that stops at block $failing_block"
fi
echo "station e2e: three devices flashed through the station window, one failing at block" \
    "$failing_block; screenshots in $out"
