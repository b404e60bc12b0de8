"""The editor's background: six fields, their lines, titles, labels and icons.

The canvas is 1024 x 437 units and is drawn squeezed to 1024 x 432 pixels.
Section geometry is written in canvas units; everything placed around a
knob is computed in pixels, where the knobs are round, and stretched back
by 437 / 432 so it lands round again once drawn.
"""

import math

from . import icons
from .lettering import CircleCurve, Run, along, draw_letters, ellipse_curve, fitted_along, straight
from .svgdoc import BEIGE, CORAL, PURPLE, Document, Path, style

WIDTH, HEIGHT = 1024.0, 437.0
STRETCH = 437.0 / 432.0
TOP, BOTTOM = 2.08, 434.08
LINE = 4.17
MOD_LINE_Y = 291.08

# Sections as x0, y0, x1, y1 between line centres.
FIELDS = [
    (0.0, TOP, 158.0, BOTTOM),  # LFO
    (158.0, TOP, 316.0, BOTTOM),  # RND
    (316.0, TOP, 474.0, MOD_LINE_Y),  # ENV
    (474.0, TOP, 632.0, MOD_LINE_Y),  # TONE
    (316.0, MOD_LINE_Y, 632.0, BOTTOM),  # MOD
    (632.0, TOP, WIDTH, BOTTOM),  # main
]
FRAME_WIDTHS = [0.45, 0.45, 0.35, 0.35, 0.5, 0.6]

TITLE_HEIGHT = 15.3
TITLES = [("LFO", 79.0, 15.3), ("RND", 237.0, 15.3), ("ENV", 395.0, 15.3), ("TONE", 553.0, 15.3),
          ("MOD", 474.0, 299.5)]

# Knobs in editor pixels: centre x, centre y, radius, label, icons at the minimum and maximum.
KNOBS = [
    (80, 98, 45, "SPEED", icons.wave(1), icons.wave(3)),
    (80, 225, 45, "SHAPE", icons.triangle_wave(), icons.square_wave()),
    (80, 352, 45, "WIDTH", icons.wave(1.5, amplitude=4.5), icons.wave_in_circular_arrow()),
    (237, 98, 45, "SPEED", icons.steps([2.0, -4.5, 3.0]), icons.steps([1.0, -3.0, 4.5, -5.0, 2.5, -1.0, 5.0, -3.5])),
    (237, 225, 45, "SHAPE", icons.steps(icons.RANDOM_LEVELS), icons.smooth_random()),
    (237, 352, 45, "ENV TO", icons.dashes(), icons.bars()),
    (395, 98, 45, "SPEED", icons.slow_hump(), icons.sharp_hump()),
    (395, 225, 45, "SENSITIVITY", icons.circle_outline(), icons.disc()),
    (553, 98, 45, "POLARIMIX", icons.face(False), icons.face(True)),
    (553, 225, 45, "STAGES", icons.stage_dots(2), icons.stage_dots(8)),
    (395, 365, 45, "LFO", icons.circle_outline(), icons.disc()),
    (553, 365, 45, "RANDOM", icons.circle_outline(), icons.disc()),
    (740, 142, 72, "FREQUENCY", None, None),
    (919, 142, 72, "FEEDBACK", None, None),
]
LABEL_HEIGHT = 8.0
MAIN_LABEL_HEIGHT = 12.0
ICON_ANGLE = 133.0
ICON_RADIUS = 1.37 * 45
POLARITY_ANGLE = 95.0

# The ring figure: nested ellipses hanging from one top point.
RING_TOP = (827.0, 284.3)
RING_WIDTHS = [69.2, 138.2, 207.4, 276.6, 346.0]
RING_RATIO = 0.52
RING_BEIGE, RING_PURPLE = 9.4, 3.8
OUTER_ARC_END = (637.0, 333.8)
ARC_CLEAR_Y = 428.0  # where the cut-off ring ends, its cap hidden under the bottom border

NAME_HEIGHT = 20.5
SUBTITLE_HEIGHT = 10.0


def frame(x0, y0, x1, y1, width):
    """A filled frame: outer and inner contour, painted even-odd."""
    return Path().rect(x0, y0, x1 - x0, y1 - y0).rect(x0 + width, y0 + width, x1 - x0 - 2 * width,
                                                       y1 - y0 - 2 * width)


def polar(centre, radius, degrees):
    """A point at an angle from straight up, clockwise, in editor pixels."""
    a = math.radians(degrees)
    return centre[0] + radius * math.sin(a), centre[1] - radius * math.cos(a)


def to_canvas(m):
    a, b, c, d, e, f = m
    return a, b * STRETCH, c, d * STRETCH, e, f * STRETCH


def fields(doc):
    layer = doc.group("RECTANGLES")
    for (x0, y0, x1, y1), hairline in zip(FIELDS, FRAME_WIDTHS):
        layer.rect(x0, y0, x1 - x0, y1 - y0, style(fill=PURPLE))
        layer.path(frame(x0, y0, x1, y1, hairline), style(fill=BEIGE))


def lines(doc):
    layer = doc.group("LINES")
    layer.path(frame(0.0, TOP, WIDTH, BOTTOM, LINE), style(fill=BEIGE))
    half = LINE / 2
    for x in (158.0, 316.0, 632.0):
        layer.rect(x - half, TOP, LINE, BOTTOM - TOP, style(fill=BEIGE))
    layer.rect(474.0 - half, TOP, LINE, MOD_LINE_Y - TOP, style(fill=BEIGE))
    layer.rect(316.0, MOD_LINE_Y - half, 316.0, LINE, style(fill=BEIGE))


def ring_figure(doc):
    layer = doc.group("FIGURE")
    x, top = RING_TOP
    shapes = []
    for width in RING_WIDTHS:
        rx, ry = width / 2, width / 2 * RING_RATIO
        centre = (x, top + ry)
        if top + 2 * ry <= ARC_CLEAR_Y:
            shapes.append(Path().ellipse(centre, rx, ry))
        else:
            # Cut off above the bottom border: from where it meets that line, over the top and back.
            t = math.degrees(math.asin((ARC_CLEAR_Y - centre[1]) / ry))
            shapes.append(Path().arc(centre, rx, ry, 180.0 - t, 360.0 + t))
    # The outer arc: the ellipse of the same proportions through the top point and both arc ends.
    dx, dy = x - OUTER_ARC_END[0], OUTER_ARC_END[1] - top
    rx = (dx * dx + (dy / RING_RATIO) ** 2) / (2 * dy / RING_RATIO)
    ry = rx * RING_RATIO
    alpha = math.degrees(math.asin((ry - dy) / ry))
    shapes.append(Path().arc((x, top + ry), rx, ry, 180.0 + alpha, 360.0 - alpha))
    for colour, width in ((BEIGE, RING_BEIGE), (PURPLE, RING_PURPLE)):
        for shape in shapes:
            layer.path(shape, style(stroke=colour, width=width))
    return (x, top + ry)


def titles(doc, font):
    layer = doc.group("TEXT")
    scale = TITLE_HEIGHT / font.cap_height
    for text, centre, top in TITLES:
        run = Run(font, text)
        left = centre - run.ink_width * scale / 2
        draw_letters(layer, straight(run, scale, left, top + TITLE_HEIGHT), [(BEIGE, None, 0.0)])
    # The main section's title spans x 681 to 703.
    run = Run(font, "!!!").tracked_to(22.0 / scale)
    draw_letters(layer, straight(run, scale, 681.0, 15.3 + TITLE_HEIGHT), [(BEIGE, None, 0.0)])
    return layer


def ellipse_through(centre, p, q):
    """The axis-aligned ellipse about `centre` that passes through p and q: its radii."""
    (ax, ay), (bx, by) = [(pt[0] - centre[0], pt[1] - centre[1]) for pt in (p, q)]
    det = ax * ax * by * by - ay * ay * bx * bx
    return math.sqrt(det / (by * by - ay * ay)), math.sqrt(det / (ax * ax - bx * bx))


def product_name(layer, font, outer_centre):
    # "PELMORA": bottoms on an arc about the outer ring's centre, rising from (660, 302) to (810, 274).
    rx, ry = ellipse_through(outer_centre, (660.0, 302.0), (810.0, 274.0))
    curve = ellipse_curve(outer_centre, rx, ry, 200.0, 270.0)
    placements = fitted_along(Run(font, "PELMORA"), NAME_HEIGHT / font.cap_height, curve, 660.0, 810.0)
    draw_letters(layer, placements, [(PURPLE, BEIGE, 5.0), (PURPLE, PURPLE, 1.15)])

    # "VELLUMORO": inside the fourth ring, rising along its lower right from (859, 416) to (953, 375).
    centre = (RING_TOP[0], RING_TOP[1] + RING_WIDTHS[3] / 2 * RING_RATIO)
    rx, ry = ellipse_through(centre, (859.0, 416.0), (953.0, 375.0))
    curve = ellipse_curve(centre, rx, ry, 100.0, -10.0)
    placements = fitted_along(Run(font, "VELLUMORO"), SUBTITLE_HEIGHT / font.cap_height, curve, 859.0, 953.0)
    draw_letters(layer, placements, [(BEIGE, None, 0.0)])


def knob_labels(doc, font):
    layer = doc.group("LABELS")
    for cx, cy, r, text, _, _ in KNOBS:
        if r > 45:
            # Main section: beige, spread over the arc from 77 to 13 degrees left of up.
            h = MAIN_LABEL_HEIGHT
            curve = CircleCurve((cx, cy), 1.25 * r)
            scale = h / font.cap_height
            placements, _ = along(Run(font, text), scale, curve, curve.length_at_angle(-77.0),
                                  curve.length_at_angle(-13.0), drop=h / 2)
            draw_letters(layer, [(g, to_canvas(m)) for g, m in placements],
                         [(BEIGE, None, 0.0)])
            continue
        h = LABEL_HEIGHT
        curve = CircleCurve((cx, cy), 1.2 * r)
        scale = h / font.cap_height
        run = Run(font, text, tracking=40.0)
        middle = curve.length_at_angle(-45.0)
        half = run.ink_width * scale / 2
        placements, _ = along(run, scale, curve, middle - half, drop=h / 2)
        draw_letters(layer, [(g, to_canvas(m)) for g, m in placements], [
            (BEIGE, BEIGE, 2.0),
            (CORAL, None, 0.0),
        ])


def range_icons(doc):
    layer = doc.group("ICONS")
    for cx, cy, r, text, low, high in KNOBS:
        for shapes, angle in ((low, -ICON_ANGLE), (high, ICON_ANGLE)):
            if shapes is None:
                continue
            x, y = polar((cx, cy), ICON_RADIUS, angle)
            icons.draw(layer.group(transform=to_canvas((1.0, 0.0, 0.0, 1.0, x, y))), shapes)
        if text == "POLARIMIX":
            # The values 0.15 and 0.85 sit 95 degrees either side of straight up.
            for angle in (-POLARITY_ANGLE, POLARITY_ANGLE):
                x, y = polar((cx, cy), 1.2 * r, angle)
                layer.circle((x, y * STRETCH), 2.1, style(fill=BEIGE))


def build(font):
    doc = Document(WIDTH, HEIGHT, linejoin="round")
    fields(doc)
    outer_centre = ring_figure(doc)
    lines(doc)
    text = titles(doc, font)
    product_name(text, font, outer_centre)
    knob_labels(doc, font)
    range_icons(doc)
    return doc
