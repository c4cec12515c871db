#!/usr/bin/env bash
# Sets up, builds and starts Tessarine. Arguments are passed to the app (a .puz or .ipuz file
# opens straight into solving it). Only the app is built, in Release; the test command builds the
# rest.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_TESTS=OFF \
    -DTESSARINE_BENCH=OFF >/dev/null
cmake --build build-app -j"$(nproc)" --target tessarine
exec ./build-app/src/app/tessarine "$@"
