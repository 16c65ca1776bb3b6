#!/usr/bin/env bash
# Installs what is missing, builds, creates the default database when it is missing and starts Valdrin
# on the embedded engine.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/deps.sh" --run
"$ROOT/scripts/build.sh"
BIN="${VALDRIN_BUILD_DIR:-$ROOT/build}/bin"
HOME_DIR="${VALDRIN_HOME:-$BIN}"
if [[ ! -f "$HOME_DIR/KV_VALDRIN_2.GDB" ]]; then
  "$BIN/Valdrin" --create-database "$HOME_DIR/KV_VALDRIN_2.GDB"
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Brak ekranu (DISPLAY): Valdrin startuje na wirtualnym ekranie Xvfb." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$BIN/Valdrin" "$@"
fi
exec "$BIN/Valdrin" "$@"
