#!/usr/bin/env bash
# Runs clang-tidy over the libraries' sources with the checks of .clang-tidy.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang-tidy
scripts/build.sh release >/dev/null
# run-clang-tidy succeeds on no file at all; that is a failure here.
if ! grep -q "\"file\": \"$PWD/src/.*\.cpp\"" build/release/compile_commands.json; then
   echo "clang-tidy: no source of the libraries in build/release/compile_commands.json" >&2
   exit 1
fi
run-clang-tidy -p build/release -quiet "$PWD/src/.*\.cpp" >build/tidy.log 2>&1 || {
   grep -E "error:|warning:" build/tidy.log | head -50
   echo "clang-tidy found problems" >&2
   exit 1
}
echo "clang-tidy: clean"
