#!/usr/bin/env bash
# Checks the formatting of every source file; with --fix, rewrites them.
# Works without git too (a tarball): then it finds the files itself. Fails
# when it finds no file, rather than let clang-format read its standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang-format
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
   mapfile -t files < <(git ls-files '*.h' '*.cpp')
else
   mapfile -t files < <(find . \( -path ./build -o -path ./install -o -name '.*' -a ! -name . \) -prune -o \
      -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\n' | sort)
fi
if ((${#files[@]} == 0)); then
   echo "format: no source file found" >&2
   exit 1
fi
if [[ "${1:-}" == "--fix" ]]; then
   clang-format -i "${files[@]}"
else
   clang-format --dry-run --Werror "${files[@]}"
   echo "format: ${#files[@]} files checked"
fi
