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
# AUTOMOC can miss a header that appears between two builds (a rebase, a new class): when the
# set of headers or forms changed, make it parse everything again.
headers="$(cd "$ROOT" && find src tests \( -name '*.h' -o -name '*.ui' \) 2>/dev/null | sort | sha1sum)"
if [[ -f "$BUILD/.headers" && "$(cat "$BUILD/.headers")" != "$headers" ]]; then
  find "$BUILD" \( -name ParseCache.txt -path '*_autogen.dir/*' \) -delete
  find "$BUILD" -path '*_autogen/timestamp' -delete
fi
echo "$headers" > "$BUILD/.headers"
cmake --build "$BUILD" -- -j"${VALDRIN_JOBS:-$(nproc)}" "$@"
