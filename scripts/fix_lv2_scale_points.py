#!/usr/bin/env python3
"""Puts the scale points of an LV2 bundle's parameters into their declared range.

JUCE 7's LV2 wrapper describes a choice parameter with its plain range
(lv2:minimum 0, lv2:maximum 16 for a 17-entry list) but writes the values of
its scale points normalised to 0..1. Hosts that label or offer choices from
the scale points (JUCE's own LV2 host, Ardour, Carla) then show the wrong
entry and send values that select another. This rewrites each scale point
value v of such a parameter to minimum + v * (maximum - minimum).

A parameter is rewritten only when its scale points run from 0 to exactly 1
while its range does not, so a dsp.ttl that is already right (a fixed JUCE)
stays as it is and running this twice changes nothing.

Usage: fix_lv2_scale_points.py BUNDLE/dsp.ttl
"""

import re
import sys

# One parameter description, as JUCE writes it: "plug:ID" then its
# properties up to the blank line that ends it.
PARAMETER = re.compile(r"^plug:\S+\n\ta lv2:Parameter ;\n.*?(?=\n\n|\Z)", re.M | re.S)
MINIMUM = re.compile(r"\blv2:minimum\s+(\S+?)\s*;")
MAXIMUM = re.compile(r"\blv2:maximum\s+([-+0-9.eE]+)")
VALUE = re.compile(r"(\brdf:value\s+)([-+0-9.eE]+)")


def fix_parameter(block):
    minimum, maximum = MINIMUM.search(block), MAXIMUM.search(block)
    values = [float(v) for _, v in VALUE.findall(block)]
    if minimum is None or maximum is None or len(values) < 2:
        return block
    low, high = float(minimum.group(1)), float(maximum.group(1))
    if (low, high) == (0.0, 1.0) or min(values) != 0.0 or max(values) != 1.0:
        return block
    return VALUE.sub(lambda m: m.group(1) + f"{low + float(m.group(2)) * (high - low):.9g}", block)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    path = sys.argv[1]
    with open(path, encoding="utf-8") as f:
        text = f.read()
    fixed = PARAMETER.sub(lambda m: fix_parameter(m.group(0)), text)
    if fixed != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(fixed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
