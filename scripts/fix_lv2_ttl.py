#!/usr/bin/env python3
"""Puts right what JUCE 7's LV2 wrapper writes into an LV2 bundle's dsp.ttl.

Scale points: the wrapper describes a choice parameter with its plain range
(lv2:minimum 0, lv2:maximum 16 for a 17-entry list) but writes the values of
its scale points normalised to 0..1. Hosts that label or offer choices from
the scale points (JUCE's own LV2 host, Ardour, Carla) then show the wrong
entry and send values that select another. Each scale point value v of such
a parameter becomes minimum + v * (maximum - minimum). A parameter is
rewritten only when its scale points run from 0 to exactly 1 while its range
does not.

Plug-in class: the wrapper declares every effect a plain lv2:Plugin. With
--class CLASS (for example lv2:PhaserPlugin) the plug-in is declared a CLASS
as well, so hosts file it under that category.

Author: the wrapper writes the company's e-mail address as a bare IRI
(foaf:mbox <info@example.com>), which hosts resolve against the file's own
path; it becomes a mailto: IRI. An empty address (<>) names the file itself,
so it is left out instead.

Every rewrite leaves what is already right as it is: a dsp.ttl that needs
nothing stays untouched, and running this twice changes nothing.

Usage: fix_lv2_ttl.py [--class CLASS] BUNDLE/dsp.ttl
"""

import argparse
import re
import sys

# One parameter description, as JUCE writes it: "plug:ID" then its
# properties up to the blank line that ends it.
PARAMETER = re.compile(r"^plug:\S+\n\ta lv2:Parameter ;\n.*?(?=\n\n|\Z)", re.M | re.S)
MINIMUM = re.compile(r"\blv2:minimum\s+(\S+?)\s*;")
MAXIMUM = re.compile(r"\blv2:maximum\s+([-+0-9.eE]+)")
VALUE = re.compile(r"(\brdf:value\s+)([-+0-9.eE]+)")

# The plug-in's own description: its URI at the start of a line, then its
# properties up to the blank line that ends it.
PLUGIN = re.compile(r"^<[^>\n]+>\n(?:\t.*\n?)*", re.M)
PLUGIN_TYPE = re.compile(r"^(\ta lv2:Plugin)( ;)$", re.M)
EMPTY_ADDRESS = re.compile(r"^\t+foaf:(?:homepage|mbox) <> ;\n", re.M)
BARE_MBOX = re.compile(r"(\bfoaf:mbox <)([^<>:\s]+@[^<>:\s]+)(>)")


def fix_parameter(block):
    minimum, maximum = MINIMUM.search(block), MAXIMUM.search(block)
    values = [float(v) for _, v in VALUE.findall(block)]
    if minimum is None or maximum is None or len(values) < 2:
        return block
    low, high = float(minimum.group(1)), float(maximum.group(1))
    if (low, high) == (0.0, 1.0) or min(values) != 0.0 or max(values) != 1.0:
        return block
    return VALUE.sub(lambda m: m.group(1) + f"{low + float(m.group(2)) * (high - low):.9g}", block)


def fix_plugin(block, plugin_class):
    if not PLUGIN_TYPE.search(block):
        return block
    if plugin_class and not re.search(r"\b" + re.escape(plugin_class) + r"\b", block):
        block = PLUGIN_TYPE.sub(lambda m: f"{m.group(1)} , {plugin_class}{m.group(2)}", block, count=1)
    block = EMPTY_ADDRESS.sub("", block)
    return BARE_MBOX.sub(lambda m: f"{m.group(1)}mailto:{m.group(2)}{m.group(3)}", block)


def main():
    parser = argparse.ArgumentParser(usage=__doc__.strip().splitlines()[-1].split(": ", 1)[1])
    parser.add_argument("--class", dest="plugin_class", default="", help="an LV2 plug-in class, e.g. lv2:PhaserPlugin")
    parser.add_argument("ttl")
    args = parser.parse_args()
    if args.plugin_class and not re.fullmatch(r"lv2:[A-Za-z]+Plugin", args.plugin_class):
        parser.error(f"not an LV2 plug-in class: {args.plugin_class}")

    with open(args.ttl, encoding="utf-8") as f:
        text = f.read()
    fixed = PARAMETER.sub(lambda m: fix_parameter(m.group(0)), text)
    fixed = PLUGIN.sub(lambda m: fix_plugin(m.group(0), args.plugin_class), fixed)
    if fixed != text:
        with open(args.ttl, "w", encoding="utf-8") as f:
            f.write(fixed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
