#!/usr/bin/env bash
# Installs what the show needs and is missing, builds the program and its data (no tests, no
# benchmarks), and starts the show. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_deps.sh show
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTOLVIK_BUILD_TESTS=OFF -DTOLVIK_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target tolvik_demo
exec build/bin/tolvik_demo "$@"
