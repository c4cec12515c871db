#!/usr/bin/env bash
# Sets up, builds and starts Tessarine. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
if [ $# -eq 0 ]; then
    set -- --help
fi
exec ./build/src/tool/tessarine-tool "$@"
