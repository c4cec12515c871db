#!/usr/bin/env bash
# Draws the app icon's PNG sizes from the logo (the TV page's SVG), for the packages. Run after
# changing the logo; the PNGs are kept in the repository so that a build needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
out=packaging/linux/icons
mkdir -p "$out"
cp src/server/tv/logo.svg "$out/app.tessarine.Tessarine.svg"
for size in 16 24 32 48 64 128 256 512; do
    rsvg-convert -w "$size" -h "$size" src/server/tv/logo.svg -o "$out/${size}.png"
done
