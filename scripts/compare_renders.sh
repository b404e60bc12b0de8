#!/usr/bin/env bash
# Compares two directories of road renders byte for byte: the files that
# PELMORA_RENDER_DIR makes the road-oracle scenes write (see "Checking a
# change" in docs/DESIGN.md). Exits 0 when both hold the same files with the
# same bytes, 1 when any differs or is missing, 2 on a usage error.
# Usage: scripts/compare_renders.sh BEFORE_DIR AFTER_DIR
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 BEFORE_DIR AFTER_DIR" >&2
    exit 2
fi
for dir in "$1" "$2"; do
    if [ -z "$(find "$dir" -maxdepth 1 -name '*.f32' 2>/dev/null)" ]; then
        echo "no renders in $dir" >&2
        exit 2
    fi
done
if diff -r -q "$1" "$2"; then
    echo "$(find "$1" -maxdepth 1 -name '*.f32' | wc -l) renders identical"
else
    exit 1
fi
