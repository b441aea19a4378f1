#!/usr/bin/env bash
# Runs a Qt test program the way a desktop with a screen reader runs programs: under a virtual X
# display, with a D-Bus session of its own and the accessibility bus on it (at-spi2-core), so Qt's
# accessibility bridge turns on and passes its events to the test.
#   with_accessibility_bus.sh PROGRAM [ARGS...]
set -euo pipefail
if [ "${1:-}" != "--inner" ]; then
    exec dbus-run-session -- xvfb-run -a -s "-nolisten tcp" bash "$0" --inner "$@"
fi
shift
/usr/libexec/at-spi-bus-launcher &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    dbus-send --session --dest=org.freedesktop.DBus --print-reply / \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' \
        && break
    sleep 0.1
done
# Qt's bridge otherwise waits for a screen reader to say it is there.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QRT_REQUIRE_ACCESSIBILITY=1 "$@"
