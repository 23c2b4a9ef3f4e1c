#!/usr/bin/env bash
# Checks the formatting of every source file; with --fix, rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang-format
mapfile -t files < <(git ls-files '*.h' '*.cpp')
if [[ "${1:-}" == "--fix" ]]; then
   clang-format -i "${files[@]}"
else
   clang-format --dry-run --Werror "${files[@]}"
fi
