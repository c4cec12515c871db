#!/usr/bin/env python3
"""Regenerates data/offensive-words.txt from the published English word list.

Each entry is lower-cased and keeps only its letters a-z, so a phrase becomes one run of
letters ("ball gag" -> "ballgag"); entries left empty are dropped. The name filter only ever
compares runs of a-z, so nothing else could match anyway.

usage: scripts/gen-offensive-words.py [SOURCE.json]   (default: ../shared/data/ldnoobw-en.json)
"""
import json
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
source = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root.parent / "shared/data/ldnoobw-en.json"
entries = json.loads(source.read_text(encoding="utf-8"))
words = sorted({re.sub(r"[^a-z]", "", e.lower()) for e in entries} - {""})
(root / "data/offensive-words.txt").write_text("".join(w + "\n" for w in words), encoding="ascii")
print(f"{len(words)} words from {len(entries)} entries")
