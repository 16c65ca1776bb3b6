#!/usr/bin/env bash
# Installs what is missing, builds, starts a Firebird server on localhost and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/deps.sh" --test
"$ROOT/scripts/format.sh" --check
VALDRIN_WERROR="${VALDRIN_WERROR:-ON}" "$ROOT/scripts/build.sh"
BUILD="${VALDRIN_BUILD_DIR:-$ROOT/build}"

eval "$("$ROOT/scripts/fbserver.sh" start)"
# A server that was already running (another checkout's tests) is left as it was.
if [[ -n "${VALDRIN_FBSERVER_STARTED:-}" ]]; then
  trap '"$ROOT/scripts/fbserver.sh" stop' EXIT
fi
export VALDRIN_TEST_SERVER_REQUIRED=1

ctest --test-dir "$BUILD" --output-on-failure -j"${VALDRIN_TEST_JOBS:-2}" "$@"
