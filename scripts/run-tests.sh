#!/bin/sh
# Runs every test: the C++ tests through CTest, the front-end tests, and the
# end-to-end tests in the real webview (under their own X server and session
# bus).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build/test}
cd "$ROOT"

ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"

if [ -f frontend/package.json ] && grep -q '"test"' frontend/package.json; then
  (cd frontend && npm run typecheck --silent && npm run lint --silent && npm test --silent)
fi

if [ -x scripts/run-e2e.sh ]; then
  ./scripts/run-e2e.sh "$BUILD"
fi
