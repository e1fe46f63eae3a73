#!/usr/bin/env bash
# The browser build's stage of ./test.sh: builds the site (scripts/build_web.sh), installs the
# test's pinned npm packages, and plays the page in Debian's Chromium, headless, from a server
# on 127.0.0.1: the page's behaviour, then the same pixels as the desktop build's capture.
# Needs the desktop program (build/bin/tolvik_demo, or TOLVIK_BUILD_DIR) for the comparison.
#   tests/web/test_web.sh            build and test
#   tests/web/test_web.sh --bench    also measure frame times in Chromium (build-web/bench.json)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath -m "${TOLVIK_BUILD_DIR:-build}")

scripts/build_web.sh
[[ -x "$build/bin/tolvik_demo" ]] || cmake --build "$build" -j"${TOLVIK_JOBS:-$(nproc)}" --target tolvik_demo

# Exactly the versions in package-lock.json, installed again only when it changes;
# puppeteer-core never downloads a browser (and no package's install script runs).
if ! cmp -s tests/web/package-lock.json tests/web/node_modules/.installed-lock.json; then
  (cd tests/web && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error &&
   cp package-lock.json node_modules/.installed-lock.json)
fi

export TOLVIK_SITE="$PWD/build-web/site" TOLVIK_PROGRAM="$build/bin/tolvik_demo"
node --test --test-concurrency=1 tests/web/
if [[ "${1:-}" == "--bench" ]]; then
  node tests/web/bench.mjs build-web/bench.json
fi
