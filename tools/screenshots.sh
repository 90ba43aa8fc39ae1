#!/usr/bin/env bash
# Renders every window of the program into PNG files under Xvfb:
#   bash tools/screenshots.sh [output folder]   (default: build/screenshots)
# The main window shows the demo project, built from its folder.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/screenshots}
cmake --build build --target krokownik-screenshots krokownik-windowshots >/dev/null
work=$(mktemp -d /tmp/krokownik-shots.XXXXXX)
trap 'rm -rf "$work"' EXIT
build/bin/krokownik-project import examples/demo "$work/demo.upr" >/dev/null
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/krokownik-screenshots "$out" "$work/demo.upr"
# The find, replace, definition chooser and project properties windows, and
# the message boxes and small dialogs with the frame openbox draws for them.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
  'if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & sleep 1; fi; build/bin/krokownik-windowshots "$0"' "$out"
