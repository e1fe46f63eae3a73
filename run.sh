#!/usr/bin/env bash
# Installs what the show needs and is missing, builds the program and its data (no tests, no
# benchmarks), and starts the show. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_deps.sh show
# Through ccache when it is installed (scripts/cache.sh).
source scripts/cache.sh
cache_compiler_launcher
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTOLVIK_BUILD_TESTS=OFF -DTOLVIK_BUILD_BENCH=OFF \
  "${cache_launcher[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target tolvik_demo
exec build/bin/tolvik_demo "$@"
