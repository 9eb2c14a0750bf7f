#!/bin/sh
# Runs a command on the current X display with openbox managing its windows, as a
# user's desktop does: stacking, focus and transient windows are the window manager's.
set -u
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
i=0
while ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  i=$((i + 1))
  if [ "$i" -gt 400 ]; then
    echo "with-window-manager: openbox did not start" >&2
    kill "$wm" 2>/dev/null
    exit 1
  fi
  sleep 0.05
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $status
