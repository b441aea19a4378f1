#!/usr/bin/env bash
# End to end: a demonstration build of the window program started as a user would, under a
# virtual X display, with the simulated device's drop-in standing for the vendor library (a real
# driver, from the program's point of view). The program must say once, in a box and on standard
# error, that it carries a demonstration image, show no buttons, and never call the driver: the
# drop-in creates its wire log at its first call, so the log must not exist, also after the box
# and the window have been closed. A screenshot of the box is kept in OUT_DIR.
#   window_demo_refuses.sh PROGRAM DROPIN_DIR OUT_DIR X11_CLOSE
set -euo pipefail
source "$(dirname "$0")/../support/window_lib.sh"
window_display "$0" "$@"
shift
program=$1 dropin=$2 out=$3 closer=$4
mkdir -p "$out"
log=$out/wire.log
rm -f "$log" "$out"/*.png "$out/program.log"
title='^QRT USB Interface loader \(demo\)$'
sentence="This build carries a demonstration image, not the device's firmware, and works only with the simulated device (--simulate): nothing was sent to the device."

window_start "$out/program.log" \
    env LD_LIBRARY_PATH="$dropin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" QRT_SIM_LOG="$log" \
    "$program"

# The box comes first, before the window is shown.
window_find 20 "$title" || fail "no box appeared"
box=$WINDOW_ID
sleep 0.3
window_screenshot "$out/refused.png"
[ "$(grep -cF "$sentence" "$out/program.log")" = 1 ] || fail "standard error does not say why, once"
"$closer" "$box" || fail "the box could not be closed"

# Then the window, with its buttons hidden; closing it ends the program.
window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | grep -vx "$box" | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "the window did not appear after the box"
sleep 0.7  # longer than the start-up pause of a build that would talk to the device
"$closer" "$window" || fail "the close request could not be sent"
window_wait_end 100 "the close request"

[ -e "$log" ] && fail "the driver was called: $(cat "$log")"
[ "$(grep -cF "$sentence" "$out/program.log")" = 1 ] || fail "the refusal was said more than once"
echo "e2e: the demonstration build refused the driver and sent nothing; screenshot in $out"
