#!/usr/bin/env bash
# Formats every C++ source of the tree in the house style (.clang-format).
#   scripts/format.sh          rewrites the files in place
#   scripts/format.sh --check  changes nothing; lists the files that differ and fails
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t FILES < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -t FILES < <(find src tests bench -name '*.cpp' -o -name '*.h' | sort)
fi

if [[ "${1:-}" == "--check" ]]; then
  if ! out="$(printf '%s\0' "${FILES[@]}" | xargs -0 clang-format --dry-run --Werror 2>&1)"; then
    echo "Not in the house style (run scripts/format.sh):" >&2
    grep -oE '^[^:]+\.(cpp|h):' <<<"$out" | sort -u | sed 's/:$//; s/^/  /' >&2
    exit 1
  fi
  echo "Format: ${#FILES[@]} files in the house style."
else
  printf '%s\0' "${FILES[@]}" | xargs -0 clang-format -i
fi
