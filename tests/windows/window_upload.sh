#!/usr/bin/env bash
# End to end on Windows' side: the firmware-kind qrt-loader.exe started under Wine and a virtual
# X display with the simulated device's drop-in FTD2XX.DLL beside it, the upload button clicked,
# the upload run to its end, the window closed with Alt+F4. A screenshot of the finished window is
# kept in OUT_DIR, and the device's wire log must equal the Linux build's run of the same test
# (LINUX_WIRE_LOG, byte for byte) and hold the requests an upload makes.
#   window_upload.sh WINE_RUN PROGRAM DROPIN OUT_DIR LINUX_WIRE_LOG GREETING MARKER VERSION
set -euo pipefail
if [ "${1:-}" != "--inner" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" --inner "$@"
fi
shift
wine_run=$1 program=$2 dropin=$3 out=$4 linux_log=$5 greeting=$6 marker=$7 version=$8
rm -rf "$out"
mkdir -p "$out/app"
cp "$program" "$dropin" "$out/app/"
log=$out/wire.log
export QRT_WINE_KEEP_PREFIX=$out/prefix
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    "$wine_run" --stop
    rm -rf "$out/prefix"
}
trap cleanup EXIT

fail() {
    echo "windows e2e: $*" >&2
    [ -f "$log" ] && tail -n 5 "$log" | sed 's/^/  wire: /' >&2
    exit 1
}
wait_for() {
    local deadline=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}
requests() { cut -d'|' -f1 "$log" 2>/dev/null | sed 's/ *$//'; }
has_request() { requests | grep -qx "$1"; }

[ -f "$linux_log" ] || fail "no wire log of the Linux run at $linux_log (./dev test runs it first)"

QRT_SIM_LOG=$log QRT_SIM_GREETING=$greeting QRT_SIM_MARKER=$marker \
    "$wine_run" "$out/app/$(basename "$program")" >"$out/program.log" 2>&1 &
app_pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^QRT USB Interface loader$' \
      | head -n 1) || fail "the window did not appear"
[ -n "$wid" ] || fail "the window did not appear"
wait_for 20 has_request ReadVers || fail "the device was not asked for its versions"
sleep 1  # let the window paint the versions
import -window root "$out/ready.png"

# The X window holds Wine's own frame around the form's 358 x 288 client area: side borders
# alike, the caption above. Upload (Button1): the panel at (8, 8), the button at (88, 192)
# within it, 75 x 25.
eval "$(xdotool getwindowgeometry --shell "$wid")"
border=$(((WIDTH - 358) / 2))
top=$((HEIGHT - 288 - border))
xdotool mousemove $((X + border + 8 + 88 + 37)) $((Y + top + 8 + 192 + 12)) click 1
wait_for 90 has_request Reset || fail "the upload did not reach the restart"
sleep 1
import -window root "$out/finished.png"

# No window manager runs: the key goes through the X test extension to the window the click
# gave the focus to.
xdotool key --clearmodifiers alt+F4 || fail "Alt+F4 could not be sent"
for _ in $(seq 150); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after Alt+F4"
wait "$app_pid" || fail "the program ended with status $?"
app_pid=""

expected=$(
    printf '%s\n' Greeting ReadVers
    for ((i = 0; i < 260; i++)); do printf 'WriteMem 0x%04X 64\n' $((i * 64)); done
    printf '%s\n' "ReadCheck 0x40FF" "WriteVers $version" ReadVers Reset
)
diff <(echo "$expected") <(requests) >"$out/requests.diff" \
    || { head -n 20 "$out/requests.diff" >&2; fail "the device received other requests than an upload makes"; }
diff "$linux_log" "$log" >"$out/wire.diff" \
    || { head -n 20 "$out/wire.diff" >&2; fail "the wire log differs from the Linux run's"; }
echo "windows e2e: upload through the window passed, wire log equal to the Linux run's; screenshots in $out"
