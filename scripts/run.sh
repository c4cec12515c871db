#!/usr/bin/env bash
# Sets up, builds and starts Tessarine. Arguments are passed to the app (a .puz or .ipuz file
# opens straight into solving it).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
exec ./build/src/app/tessarine "$@"
