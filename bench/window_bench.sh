#!/usr/bin/env bash
# The window program measured from outside, under a virtual X display of its own: the time from
# its start to its first paint on the simulated device (several starts, on the X display and on
# Qt's offscreen platform), and its peak resident memory through a whole upload, clicked as a
# user would. The upload goes through the simulated device's drop-in vendor library, which a
# demonstration build refuses, so it is the tests' firmware-kind build of the same program that
# uploads, with the device told its release's greeting and marker. Prints key=value lines for
# bench/run.
#   window_bench.sh BUILD_DIR STARTS
set -euo pipefail
if [ "${1:-}" != "--inner" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" --inner "$@"
fi
shift
build=$1 starts=$2
program=$build/ui/qrt-loader
firmware_program=$build/tests/programs/firmware/qrt-loader
spawn=$build/bench/qrt-bench-spawn
dropin=$build/sim/dropin
work=$(mktemp -d)
spawn_pid=""
trap '[ -n "$spawn_pid" ] && kill "$spawn_pid" 2>/dev/null; rm -rf "$work"' EXIT

# Start to first paint, with the built-in simulated device (--simulate): the program is ended
# as soon as it has painted.
for ((i = 0; i < starts; i++)); do
    line=$("$spawn" --stop-after-paint --timeout 30 -- "$program" --simulate)
    echo "first_paint ${line#spawn }"
done
# The same on Qt's offscreen platform, which talks to no X server: what the program itself costs.
for ((i = 0; i < starts; i++)); do
    line=$(QT_QPA_PLATFORM=offscreen "$spawn" --stop-after-paint --timeout 30 -- "$program" --simulate)
    echo "first_paint_offscreen ${line#spawn }"
done

# A whole upload through the window. The device is the simulated one behind the vendor library's
# plain name (the drop-in), whose wire log shows when the upload has reached its restart.
log=$work/wire.log
has_request() { cut -d'|' -f1 "$log" 2>/dev/null | sed 's/ *$//' | grep -qx "$1"; }
wait_for() {  # wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}
# The greeting and marker of tests/programs/release.txt.
LD_LIBRARY_PATH="$dropin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" QRT_SIM_LOG="$log" \
    QRT_SIM_GREETING="C3 0F 3C" QRT_SIM_MARKER=05 \
    "$spawn" --timeout 120 --log "$work/program.log" -- "$firmware_program" >"$work/spawn.out" &
spawn_pid=$!
problem=""
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^QRT USB Interface loader$' \
      | head -n 1) || problem="the window did not appear"
if [ -z "$problem" ]; then
    wait_for 10 has_request ReadVers || problem="the device was not asked for its versions"
fi
if [ -z "$problem" ]; then
    sleep 0.3  # the buttons are shown once the versions are in
    # Upload (Button1): the panel at (8, 8), the button at (88, 192) within it, 75 x 25.
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove $((X + 8 + 88 + 37)) $((Y + 8 + 192 + 12)) click 1
    wait_for 60 has_request Reset || problem="the upload did not reach the restart"
fi
# The peak is the kernel's high-water mark over the whole run; ending the program now loses
# nothing of it.
kill -TERM "$spawn_pid" 2>/dev/null || true
wait "$spawn_pid" || true
spawn_pid=""
blocks=$(grep -c '^WriteMem' "$log" 2>/dev/null || true)
line=$(cat "$work/spawn.out")
echo "window_upload ${line#spawn } blocks=${blocks:-0} problem=${problem// /_}"
