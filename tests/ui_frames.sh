#!/bin/sh
# Runs a window test on a virtual X display of its own, with a small window
# manager ("wm") or without one ("bare"), where frames and their placing
# are real; once at each scale of KESTRAVO_SCALES (QT_SCALE_FACTOR, "1
# 1.5 2"), else once as it is.
#   ui_frames.sh wm|bare COMMAND [ARGUMENT...]
# A test that skips (status 77) ends the run with its reason.
set -eu
mode=$1
shift
command -v Xvfb >/dev/null 2>&1 || { echo "SKIP: Xvfb is not installed (Debian's xvfb)"; exit 77; }
if [ "$mode" = wm ]; then
    command -v openbox >/dev/null 2>&1 || { echo "SKIP: openbox is not installed"; exit 77; }
    command -v xprop >/dev/null 2>&1 || { echo "SKIP: xprop is not installed (Debian's x11-utils)"; exit 77; }
fi

work=$(mktemp -d)
server=
manager=
cleanup() {
    [ -z "$manager" ] || kill "$manager" 2>/dev/null || true
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The server names its free display once it takes connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
tries=0
until [ -s "$work/display" ]; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
    sleep 0.1
done
DISPLAY=:$(cat "$work/display")
export DISPLAY

if [ "$mode" = wm ]; then
    openbox >"$work/openbox.log" 2>&1 &
    manager=$!
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        tries=$((tries + 1))
        [ $tries -le 100 ] || { cat "$work/openbox.log"; echo "openbox did not start"; exit 1; }
        sleep 0.1
    done
fi

export QT_QPA_PLATFORM=xcb
[ -n "${KESTRAVO_SCALES:-}" ] || exec "$@"
for scale in $KESTRAVO_SCALES; do
    echo "at scale $scale:"
    QT_SCALE_FACTOR=$scale "$@" || exit
done
