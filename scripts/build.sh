#!/usr/bin/env bash
# Configures (once) and builds Valdrin incrementally into build/ with Ninja and ccache.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VALDRIN_BUILD_DIR:-$ROOT/build}"
# The cache lives outside the clone, and paths are made relative so that a fresh clone elsewhere hits it.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/valdrin-ccache}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
args=(-DCMAKE_BUILD_TYPE="${VALDRIN_BUILD_TYPE:-RelWithDebInfo}")
[[ -n "${VALDRIN_WERROR:-}" ]] && args+=(-DVALDRIN_WERROR="$VALDRIN_WERROR")
if [[ ! -f "$BUILD/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja "${args[@]}" ${VALDRIN_CMAKE_ARGS:-}
elif [[ -n "${VALDRIN_WERROR:-}" ]]; then
  cmake "$BUILD" -DVALDRIN_WERROR="$VALDRIN_WERROR" >/dev/null
fi
cmake --build "$BUILD" -- -j"${VALDRIN_JOBS:-$(nproc)}" "$@"
