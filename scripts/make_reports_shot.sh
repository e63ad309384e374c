#!/usr/bin/env bash
# Takes a picture of the "Report To PSK Reporter..." dialog and the Beacon Monitor window
# with a report just sent (to a collector on 127.0.0.1), on a virtual X screen with a
# window manager: docs/psk_reporter.png.
# Usage: scripts/make_reports_shot.sh [DISPLAY number, default 44]
# Needs Xvfb, openbox, xdotool and ImageMagick's import (scripts/setup.sh --desktop-tools).
set -euo pipefail
cd "$(dirname "$0")/.."
display=:${1:-44}
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target reports_demo >/dev/null

work=$(mktemp -d)
demo=""
cleanup() {
    for pid in "$demo" "${x_wm_pid:-}" "${x_server_pid:-}"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source scripts/x_session.sh
x_screen_with_window_manager "$display" 1280x800
mkdir -p -m 700 "$work/run"
HOME=$work XDG_RUNTIME_DIR=$work/run build/tests/reports_demo >/dev/null 2>&1 &
demo=$!
for _ in $(seq 100); do
    xdotool search --onlyvisible --name "Beacon Monitor" >/dev/null 2>&1 && break
    sleep 0.2
done
monitor=$(xdotool search --onlyvisible --name "Beacon Monitor" | head -1)
xdotool windowmove "$monitor" 600 40
sleep 1
import -window root -crop 1080x415+30+15 +repage docs/psk_reporter.png
echo "docs/psk_reporter.png"
