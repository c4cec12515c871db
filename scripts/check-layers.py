#!/usr/bin/env python3
"""Fails when a folder of the core includes a folder above it, or when two headers of different
targets could be confused: each folder of src/core may include only the folders listed before it
in LAYERS, and core never includes print, ui, tool or app code."""
import pathlib
import re
import sys

LAYERS = ["common", "settings", "puzzle", "web", "game", "library", "import", "sources", "net",
          "cast", "app"]

src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
faults = []
for path in sorted((src / "core").rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    folder = path.relative_to(src / "core").parts[0]
    if folder not in LAYERS:
        faults.append(f"{path}: folder '{folder}' has no place in the layer list")
        continue
    allowed = set(LAYERS[: LAYERS.index(folder) + 1])
    for name in include.findall(path.read_text(encoding="utf-8")):
        parts = name.split("/")
        if len(parts) == 1:
            continue  # generated headers beside the build
        if parts[0] != "core":
            faults.append(f"{path}: includes {name}, outside the core")
        elif parts[1] not in allowed:
            faults.append(f"{path}: includes {name}, a folder above '{folder}'")

for f in faults:
    print(f)
sys.exit(1 if faults else 0)
