"""The range pictograms beside the knobs and the small line figures they use.

Each icon is drawn upright in its own box, centred on (0, 0), at most 23
wide and 15 high including its strokes; the background places it with a
matrix() at either end of a knob's travel.
"""

import math

from .svgdoc import BEIGE, BEIGE_ICON, Path, style

LINE = 1.6
HALF_W = 9.5
HALF_H = 5.0


def smooth(path, f, t0, t1, segments, move=True):
    """A parametric curve f(t) -> point, as cubic Hermite segments.

    The derivatives are taken numerically; a quarter of a sine cycle per
    segment stays well within a tenth of a unit of the true curve.
    """

    def derivative(t):
        h = 1e-5
        a, b = f(t - h), f(t + h)
        return ((b[0] - a[0]) / (2 * h), (b[1] - a[1]) / (2 * h))

    step = (t1 - t0) / segments
    if move:
        path.move(f(t0))
    for i in range(segments):
        ta, tb = t0 + i * step, t0 + (i + 1) * step
        pa, pb = f(ta), f(tb)
        da, db = derivative(ta), derivative(tb)
        path.cubic((pa[0] + da[0] * step / 3, pa[1] + da[1] * step / 3),
                   (pb[0] - db[0] * step / 3, pb[1] - db[1] * step / 3), pb)
    return path


def _stroke(colour=BEIGE, width=LINE):
    return style(stroke=colour, width=width)


def _filled(colour=BEIGE, width=LINE):
    return style(fill=colour, stroke=colour, width=width)


def wave(cycles, amplitude=HALF_H, half_width=HALF_W):
    def f(t):
        return (-half_width + 2 * half_width * t, -amplitude * math.sin(2 * math.pi * cycles * t))

    return [(smooth(Path(), f, 0.0, 1.0, int(round(4 * cycles))), _stroke())]


def triangle_wave():
    xs = [-HALF_W + 2 * HALF_W * i / 8 for i in range(9)]
    ys = [0, -HALF_H, 0, HALF_H, 0, -HALF_H, 0, HALF_H, 0]
    points = [(x, y) for i, (x, y) in enumerate(zip(xs, ys)) if i % 2 == 1 or i in (0, 8)]
    return [(Path().polyline(points), _stroke())]


def square_wave():
    q = HALF_W / 2
    points = [(-HALF_W, HALF_H), (-HALF_W, -HALF_H), (-q, -HALF_H), (-q, HALF_H), (0, HALF_H), (0, -HALF_H),
              (q, -HALF_H), (q, HALF_H), (HALF_W, HALF_H)]
    return [(Path().polyline(points), _stroke())]


def wave_in_circular_arrow():
    r = 6.4
    arrow = Path().arc((0, 0), r, r, -55.0, 235.0)
    end = math.radians(235.0)
    tip = (r * math.cos(end), r * math.sin(end))
    heading = (-math.sin(end), math.cos(end))
    barbs = []
    for turn in (150.0, -150.0):
        a = math.radians(turn)
        d = (heading[0] * math.cos(a) - heading[1] * math.sin(a), heading[0] * math.sin(a) + heading[1] * math.cos(a))
        barbs.append((tip[0] + 2.6 * d[0], tip[1] + 2.6 * d[1]))
    head = Path().polyline([barbs[0], tip, barbs[1]])
    inner = wave(1, amplitude=1.9, half_width=3.4)[0][0]
    return [(arrow, _stroke(BEIGE_ICON)), (head, _stroke(BEIGE_ICON)), (inner, _stroke())]


def steps(levels):
    width = 2 * HALF_W / len(levels)
    points = []
    for i, level in enumerate(levels):
        points.append((-HALF_W + i * width, level))
        points.append((-HALF_W + (i + 1) * width, level))
    return [(Path().polyline(points), _stroke())]


# One set of random values, shown held (stepped) and smoothed.
RANDOM_LEVELS = [1.5, -4.0, 3.5, -1.0, 4.5]


def smooth_random():
    xs = [-HALF_W + 2 * HALF_W * (i + 0.5) / len(RANDOM_LEVELS) for i in range(len(RANDOM_LEVELS))]
    xs = [-HALF_W] + xs + [HALF_W]
    ys = [RANDOM_LEVELS[0]] + RANDOM_LEVELS + [RANDOM_LEVELS[-1]]

    def f(t):
        # Cosine interpolation between the held values: flat at every value.
        i = min(int(t), len(xs) - 2)
        u = t - i
        w = (1 - math.cos(math.pi * u)) / 2
        return (xs[i] + (xs[i + 1] - xs[i]) * u, ys[i] + (ys[i + 1] - ys[i]) * w)

    return [(smooth(Path(), f, 0.0, len(xs) - 1.0, 2 * (len(xs) - 1)), _stroke())]


def dashes():
    path = Path()
    for y in (-4.5, 0.0, 4.5):
        path.move((-8.5, y)).line((-1.5, y)).move((1.5, y)).line((8.5, y))
    return [(path, _stroke())]


def bars():
    path = Path()
    for x in (-7.5, -2.5, 2.5, 7.5):
        path.move((x, -HALF_H - 0.5)).line((x, HALF_H + 0.5))
    return [(path, _stroke())]


def slow_hump():
    def f(t):
        return (t, HALF_H - 2 * HALF_H * math.exp(-(t / 4.2) ** 2))

    return [(smooth(Path(), f, -HALF_W, HALF_W, 8), _stroke())]


def sharp_hump():
    def decay(t):
        return (t, HALF_H - 2 * HALF_H * math.exp(-(t + 5.5) / 3.2))

    path = Path().move((-HALF_W, HALF_H)).line((-6.3, HALF_H)).line((-5.5, -HALF_H))
    smooth(path, decay, -5.5, HALF_W, 6, move=False)
    return [(path, _stroke())]


def circle_outline():
    return [(Path().circle((0, 0), 5.6), _stroke())]


def disc():
    return [(Path().circle((0, 0), 5.6), _filled())]


def face(smiling):
    ring = Path().circle((0, 0), 6.4)
    eyes = Path().circle((-2.3, -1.7), 0.85).circle((2.3, -1.7), 0.85)
    if smiling:
        mouth = Path().arc((0, 0.4), 3.2, 3.2, 30.0, 150.0)
    else:
        mouth = Path().arc((0, 5.4), 3.2, 3.2, 210.0, 330.0)
    return [(ring, _stroke(width=1.5)), (eyes, style(fill=BEIGE)), (mouth, _stroke(width=1.4))]


def stage_dots(count):
    ring = Path().circle((0, 0), 6.4)
    dots = Path()
    if count == 2:
        for x in (-2.4, 2.4):
            dots.circle((x, 0), 1.15)
    else:
        for i in range(count):
            a = 2 * math.pi * i / count
            dots.circle((3.6 * math.sin(a), -3.6 * math.cos(a)), 0.8)
    return [(ring, _stroke(width=1.5)), (dots, style(fill=BEIGE_ICON))]


def draw(group, shapes):
    for path, css in shapes:
        group.path(path, css)
