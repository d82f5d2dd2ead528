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
  # The bridge's contract test reads the names the C++ tests just wrote.
  case "$BUILD" in
    /*) CONTRACT="$BUILD/contract/backend.json" ;;
    *) CONTRACT="$ROOT/$BUILD/contract/backend.json" ;;
  esac
  (cd frontend && npm run typecheck --silent && npm run lint --silent &&
    IVLORA_CONTRACT_FILE="$CONTRACT" IVLORA_CONTRACT_REQUIRED=1 npm test --silent)
fi

if [ -x scripts/run-e2e.sh ]; then
  ./scripts/run-e2e.sh "$BUILD"
fi
