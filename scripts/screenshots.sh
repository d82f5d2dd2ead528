#!/bin/sh
# Draws the main window's screens to PNG files (both themes, usual and
# smallest window size) through the real webview: ./scripts/screenshots.sh
# [build dir] [output dir]. The pictures land in build/screenshots unless
# another folder is given; nothing is written into the sources.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build/test}
OUT=${2:-$ROOT/build/screenshots}
cd "$ROOT"

if [ ! -x "$BUILD/ivlora" ]; then
  echo "screenshots: $BUILD/ivlora is not built (make build-test)" >&2
  exit 1
fi
IVLORA_BUILD_DIR=$(cd "$BUILD" && pwd)
export IVLORA_BUILD_DIR

exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  node tests/e2e/screenshots.mjs "$OUT"
