"""The hidden panel's artwork: 392 x 206 units, drawn stretched to 394 wide."""

import math

from .background import frame
from .lettering import CircleCurve, Run, along, draw_letters, placed_bounds, straight
from .svgdoc import BEIGE, CORAL, PURPLE, Document, style

WIDTH, HEIGHT = 392.0, 206.0
BORDER = 4.17
HAIRLINE = 0.4
LABEL_HEIGHT = 8.2

# Level labels: text, ink left and right, top.
LEVEL_LABELS = [("IN", 52.8, 63.5, 51.0), ("OUT", 85.2, 110.5, 51.0)]
# Switch labels, right-aligned on one line: text, top.
SWITCH_RIGHT = 314.2
SWITCH_LABELS = [("LFO SYNC", 71.3), ("RND SYNC", 90.7), ("RND BOUNCE", 110.0), ("ENV FLIP", 129.2),
                 ("RND WAVE", 148.6)]
# Arched labels over the small knobs: text, knob centre (panel units), ink left and right, top.
KNOB_LABELS = [("STRETCH", (183.0 * WIDTH / 394.0, 84.0), 161.6, 202.8, 53.2),
               ("RND WIDTH", (183.0 * WIDTH / 394.0, 151.0), 156.4, 206.8, 120.4)]
KNOB_LABEL_HEIGHT = 6.0
LEGEND_Y = 49.89
LEGEND_RADIUS = 6.0
LEGEND_STROKE = 2.29


def arched(font, text, centre, left, right, top):
    """A label arched over a knob: its tops at `top`, its ink from left to right.

    The spacing is found by bisection on the ink's drawn width, since the
    end letters lean outward and reach further than their arc length says.
    """
    scale = KNOB_LABEL_HEIGHT / font.cap_height
    curve = CircleCurve(centre, centre[1] - top - KNOB_LABEL_HEIGHT / 2)
    lo, hi = 0.0, curve.radius * math.pi / 2
    for _ in range(60):
        span = (lo + hi) / 2
        placements, _ = along(Run(font, text), scale, curve, -span, span, drop=KNOB_LABEL_HEIGHT / 2)
        x0, _, x1, _ = placed_bounds(placements)
        lo, hi = (span, hi) if x1 - x0 < right - left else (lo, span)
    return placements


def build(font):
    doc = Document(WIDTH, HEIGHT, linejoin=None, miterlimit=1.0)
    back = doc.group("RECTANGLES")
    back.rect(0.0, 0.0, WIDTH, HEIGHT, style(fill=PURPLE))
    back.path(frame(0.0, 0.0, WIDTH, HEIGHT, HAIRLINE), style(fill=BEIGE))
    back.path(frame(0.0, 0.0, WIDTH, HEIGHT, BORDER), style(fill=BEIGE))

    text = doc.group("LABELS-TEXT")
    scale = LABEL_HEIGHT / font.cap_height
    for label, left, right, top in LEVEL_LABELS:
        run = Run(font, label).tracked_to((right - left) / scale)
        draw_letters(text, straight(run, scale, left, top + LABEL_HEIGHT), [(BEIGE, None, 0.0)])
    for label, top in SWITCH_LABELS:
        run = Run(font, label, tracking=20.0)
        draw_letters(text, straight(run, scale, SWITCH_RIGHT - run.ink_width * scale, top + LABEL_HEIGHT),
                     [(BEIGE, None, 0.0)])

    knobs = doc.group("LABELS")
    for label, centre, left, right, top in KNOB_LABELS:
        draw_letters(knobs, arched(font, label, centre, left, right, top), [
            (BEIGE, BEIGE, 1.6),
            (CORAL, None, 0.0),
        ])

    legend = doc.group("POPUP")
    legend.circle((331.17, LEGEND_Y), LEGEND_RADIUS, style(stroke=BEIGE, width=LEGEND_STROKE))
    legend.circle((353.05, LEGEND_Y), LEGEND_RADIUS, style(fill=BEIGE, stroke=BEIGE, width=LEGEND_STROKE))
    return doc
