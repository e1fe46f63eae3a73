#!/usr/bin/env bash
# Installs what is missing, builds, and starts the show. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
exec build/bin/tolvik_demo "$@"
