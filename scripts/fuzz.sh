#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one: scripts/fuzz.sh TARGET SECONDS
# The corpus starts from the saved regression inputs and, when present, the shared fixtures.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh puzfile|ipuz|cleantext|zip|inflate|feed|relay|session SECONDS}
seconds=${2:-600}
# Inputs up to 64 KiB: big enough for a 60x60 grid with its texts, small enough to run fast.
maxlen=${MAXLEN:-65536}

./scripts/install-deps.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER=clang++ -DTESSARINE_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "fuzz_${target}"

corpus="fuzz/corpus-${target}"
mkdir -p "$corpus"
cp -n fuzz/regressions/"$target"/* "$corpus"/ 2>/dev/null || true
case "$target" in
    puzfile) cp -n ../shared/fixtures/*/*.puz "$corpus"/ 2>/dev/null || true ;;
    ipuz) cp -n ../shared/fixtures/*/*.ipuz "$corpus"/ 2>/dev/null || true ;;
    feed) cp -n tests/sources/data/* "$corpus"/ ;;
esac
# A target's dictionary of tokens, when it has one, helps the fuzzer past the syntax.
dict=()
if [ -f "fuzz/${target}.dict" ]; then
    dict=(-dict="fuzz/${target}.dict")
fi
mkdir -p build-fuzz/artifacts
exec "build-fuzz/fuzz/fuzz_${target}" "$corpus" "${dict[@]}" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len="$maxlen" -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1
