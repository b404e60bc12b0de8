#!/usr/bin/python3
"""Writes the editor's eight SVG documents.

Usage: generate_artwork.py FONT OUTPUT_DIR

FONT is Nunito Bold (the build fetches it); every letter in the artwork is
that font's outline. Runs on Debian's Python with python3-fonttools. The
output is byte-for-byte the same on every run, and the documents committed
beside this script are its output: regenerate them after any change here.
"""

import os
import sys

sys.dont_write_bytecode = True

from artwork import background, knobs, logos, panel  # noqa: E402
from artwork.lettering import Font  # noqa: E402

DOCUMENTS = [
    ("background.svg", lambda font: background.build(font)),
    ("panel_background.svg", lambda font: panel.build(font)),
    ("knob_90.svg", lambda font: knobs.knob_90()),
    ("knob_144.svg", lambda font: knobs.knob_144()),
    ("knob_36.svg", lambda font: knobs.knob_36()),
    ("logo_button.svg", lambda font: logos.logo_button_beige()),
    ("logo_button_white.svg", lambda font: logos.logo_button_white()),
    ("overlay_logo.svg", lambda font: logos.overlay_logo()),
]


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    font = Font(argv[1])
    os.makedirs(argv[2], exist_ok=True)
    for name, build in DOCUMENTS:
        with open(os.path.join(argv[2], name), "w", encoding="utf-8", newline="\n") as out:
            out.write(build(font).text())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
