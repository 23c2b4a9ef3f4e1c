#!/usr/bin/env bash
# Builds and runs the example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh release --target inventory_demo
build/release/examples/inventory_demo
