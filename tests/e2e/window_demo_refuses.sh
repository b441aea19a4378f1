#!/usr/bin/env bash
# End to end: a demonstration build of the window program started as a user would, under a
# virtual X display, with the simulated device's drop-in standing for the vendor library (a real
# driver, from the program's point of view). The program must say once, in a box and on standard
# error, that it carries a demonstration image, show no buttons, and never call the driver: the
# drop-in creates its wire log at its first call, so the log must not exist, also after the box
# and the window have been closed. A screenshot of the box is kept in OUT_DIR.
#   window_demo_refuses.sh PROGRAM DROPIN_DIR OUT_DIR X11_CLOSE
set -euo pipefail
if [ "${1:-}" != "--inner" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" --inner "$@"
fi
shift
program=$1 dropin=$2 out=$3 closer=$4
mkdir -p "$out"
log=$out/wire.log
rm -f "$log" "$out"/*.png "$out/program.log"
app_pid=""
trap '[ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true' EXIT

fail() {
    echo "e2e: $*" >&2
    [ -f "$out/program.log" ] && sed 's/^/  program: /' "$out/program.log" >&2
    exit 1
}
title='^QRT USB Interface loader \(demo\)$'
sentence="This build carries a demonstration image, not the device's firmware, and works only with the simulated device (--simulate): nothing was sent to the device."

LD_LIBRARY_PATH="$dropin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" QRT_SIM_LOG="$log" \
    "$program" >"$out/program.log" 2>&1 &
app_pid=$!

# The box comes first, before the window is shown.
box=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -n 1) \
    || fail "no box appeared"
[ -n "$box" ] || fail "no box appeared"
sleep 0.3
import -window root "$out/refused.png"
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
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after the close request"
wait "$app_pid" || fail "the program ended with status $?"
app_pid=""

[ -e "$log" ] && fail "the driver was called: $(cat "$log")"
[ "$(grep -cF "$sentence" "$out/program.log")" = 1 ] || fail "the refusal was said more than once"
echo "e2e: the demonstration build refused the driver and sent nothing; screenshot in $out"
