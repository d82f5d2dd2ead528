#!/bin/sh
# The end-to-end tests in the real webview: the program built in $1 driven
# through WebKitWebDriver, under a private X server and session bus (each
# test also gets its own bus and home).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build/test}
cd "$ROOT"

if [ ! -x "$BUILD/ivlora" ]; then
  echo "run-e2e: $BUILD/ivlora is not built; skipping the end-to-end tests"
  exit 0
fi
IVLORA_BUILD_DIR=$(cd "$BUILD" && pwd)
export IVLORA_BUILD_DIR

# The timeout holds for each file as a whole too: the program's life cycle
# watches it for half a minute on purpose, and on a busy machine a file
# takes twice as long as here. Every wait inside has a limit of its own.
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  node --test --test-concurrency=4 --test-timeout=180000 tests/e2e/
