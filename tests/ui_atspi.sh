#!/bin/sh
# The window as a screen reader reads it: the real program on the display
# ui_frames.sh made, with Qt's accessibility bridge on, read over AT-SPI on a
# D-Bus session of its own by ui_atspi.py.
#   ui_frames.sh bare sh ui_atspi.sh KESTRAVO_BINARY
set -eu
window=$1
here=$(dirname "$0")
python=/usr/bin/python3
if [ -z "${KESTRAVO_ATSPI_SESSION:-}" ]; then
    command -v dbus-run-session >/dev/null 2>&1 || { echo "SKIP: dbus-run-session is not installed (Debian's dbus-daemon)"; exit 77; }
    [ -e /usr/share/dbus-1/services/org.a11y.Bus.service ] ||
        { echo "SKIP: the accessibility bus is not installed (Debian's at-spi2-core)"; exit 77; }
    "$python" -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null ||
        { echo "SKIP: AT-SPI cannot be read from Python (Debian's python3-gi and gir1.2-atspi-2.0)"; exit 77; }
    KESTRAVO_ATSPI_SESSION=1 exec dbus-run-session -- sh "$0" "$@"
fi

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$window" &
app=$!
status=0
"$python" "$here/ui_atspi.py" "$(basename "$window")" || status=$?
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
exit $status
