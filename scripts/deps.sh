#!/usr/bin/env bash
# Installs the Debian packages Valdrin needs to build, run and test.
# Idempotent: does nothing when every package is already installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  libsodium-dev libgcab-dev libzip-dev libmagick++-6.q16-dev pxlib-dev libxlsxwriter-dev
  poppler-utils
)
case "${1:-}" in
  --run) PACKAGES+=(xvfb xauth) ;;
  --test) PACKAGES+=(firebird3.0-server xvfb xauth unrtf clang-format) ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
