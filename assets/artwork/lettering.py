"""Letters as outline paths, taken from the glyphs of Nunito Bold.

Every letter of the artwork is the font's own outline, converted from its
quadratic TrueType contours to cubic segments exactly, kept in font units
and placed by a matrix() on its group. The font's pair kerning is applied,
so capitals such as "AV" or "TO" sit as the type designer meant.
"""

import math

from fontTools.pens.basePen import BasePen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont

from .svgdoc import Path, style


class _OutlinePen(BasePen):
    def __init__(self, glyph_set):
        super().__init__(glyph_set)
        self.path = Path(decimals=1)

    def _moveTo(self, p):
        self.path.move(p)

    def _lineTo(self, p):
        self.path.line(p)

    def _curveToOne(self, p1, p2, p3):
        self.path.cubic(p1, p2, p3)

    # BasePen turns each quadratic segment into the cubic with the same curve.

    def _closePath(self):
        self.path.close()

    def _endPath(self):
        pass


class Glyph:
    def __init__(self, name, advance, outline, bounds):
        self.name = name
        self.advance = advance
        self.outline = outline
        self.bounds = bounds  # xMin, yMin, xMax, yMax or None for a space


class Font:
    def __init__(self, path):
        self.tt = TTFont(path)
        self.glyph_set = self.tt.getGlyphSet()
        self.cmap = self.tt.getBestCmap()
        self.cap_height = self.tt["OS/2"].sCapHeight
        self.cache = {}
        self.kerning = _PairKerning(self.tt)

    def glyph(self, char):
        if char not in self.cache:
            name = self.cmap[ord(char)]
            pen = _OutlinePen(self.glyph_set)
            self.glyph_set[name].draw(pen)
            bounds_pen = BoundsPen(self.glyph_set)
            self.glyph_set[name].draw(bounds_pen)
            advance = self.tt["hmtx"][name][0]
            self.cache[char] = Glyph(name, advance, pen.path.text(), bounds_pen.bounds)
        return self.cache[char]


class _PairKerning:
    """The pair adjustments of the font's 'kern' feature, first match per lookup."""

    def __init__(self, tt):
        self.subtables = []
        if "GPOS" not in tt:
            return
        table = tt["GPOS"].table
        indices = sorted({i for record in table.FeatureList.FeatureRecord if record.FeatureTag == "kern"
                          for i in record.Feature.LookupListIndex})
        for index in indices:
            lookup = table.LookupList.Lookup[index]
            subtables = []
            for sub in lookup.SubTable:
                if lookup.LookupType == 9:
                    sub = sub.ExtSubTable
                if getattr(sub, "LookupType", 2) == 2:
                    subtables.append(sub)
            self.subtables.append(subtables)

    @staticmethod
    def _x_advance(record):
        return (getattr(record, "XAdvance", 0) or 0) if record is not None else 0

    def __call__(self, left, right):
        total = 0
        for subtables in self.subtables:
            for sub in subtables:
                if left not in sub.Coverage.glyphs:
                    continue
                if sub.Format == 1:
                    pairs = sub.PairSet[sub.Coverage.glyphs.index(left)].PairValueRecord
                    match = [p for p in pairs if p.SecondGlyph == right]
                    if not match:
                        continue
                    total += self._x_advance(match[0].Value1)
                    break
                class1 = sub.ClassDef1.classDefs.get(left, 0)
                class2 = sub.ClassDef2.classDefs.get(right, 0)
                total += self._x_advance(sub.Class1Record[class1].Class2Record[class2].Value1)
                break
        return total


class Run:
    """One line of text in font units: glyphs with their pen positions."""

    def __init__(self, font, text, tracking=0.0):
        self.font = font
        self.text = text
        self.tracking = tracking
        self.items = []
        x = 0.0
        previous = None
        for char in text:
            glyph = font.glyph(char)
            if previous is not None:
                x += font.kerning(previous.name, glyph.name) + tracking
            self.items.append((glyph, x))
            x += glyph.advance
            previous = glyph
        inked = [(g, x) for g, x in self.items if g.bounds]
        self.ink_left = inked[0][1] + inked[0][0].bounds[0]
        self.ink_right = inked[-1][1] + inked[-1][0].bounds[2]

    @property
    def ink_width(self):
        return self.ink_right - self.ink_left

    def tracked_to(self, ink_width):
        """The same text with the tracking that makes its ink this wide (font units)."""
        gaps = len(self.items) - 1
        if gaps == 0:
            return self
        return Run(self.font, self.text, self.tracking + (ink_width - self.ink_width) / gaps)


def draw_letters(group, placements, passes):
    """Each letter in its own matrix group; every pass paints the whole word once.

    A pass is (fill, stroke, stroke width in drawn units). An outlined letter
    is a wide stroke first and the letter's own fill on top, so the outline
    shows only outside it. Stroke widths are given in the letter's own font
    units, hence divided by the letter's scale.
    """
    for fill, stroke, width in passes:
        for glyph, m in placements:
            if glyph.bounds:
                scale = math.sqrt(abs(m[0] * m[3] - m[1] * m[2]))
                css = style(fill=fill, stroke=stroke, width=width / scale if stroke else None, fill_rule="nonzero")
                group.group(transform=m).path(glyph.outline, css)


def straight(run, scale, left, baseline, y_stretch=1.0):
    """Placements of a level line whose ink starts at x = left."""
    out = []
    for glyph, x in run.items:
        e = left + (x - run.ink_left) * scale
        out.append((glyph, (scale, 0.0, 0.0, -scale * y_stretch, e, baseline * y_stretch)))
    return out


class CircleCurve:
    """A circle walked clockwise on screen; arc length 0 at the top."""

    def __init__(self, centre, radius):
        self.centre = centre
        self.radius = radius

    def length_at_angle(self, degrees):
        return math.radians(degrees) * self.radius

    def at(self, s):
        phi = s / self.radius
        cx, cy = self.centre
        point = (cx + self.radius * math.sin(phi), cy - self.radius * math.cos(phi))
        return point, (math.cos(phi), math.sin(phi))


class PolyCurve:
    """A curve given by dense samples, walked by arc length."""

    def __init__(self, points):
        self.points = points
        self.lengths = [0.0]
        for a, b in zip(points, points[1:]):
            self.lengths.append(self.lengths[-1] + math.dist(a, b))

    def length_at_x(self, x):
        for i, (a, b) in enumerate(zip(self.points, self.points[1:])):
            if (a[0] - x) * (b[0] - x) <= 0 and a[0] != b[0]:
                t = (x - a[0]) / (b[0] - a[0])
                return self.lengths[i] + t * (self.lengths[i + 1] - self.lengths[i])
        raise ValueError("x outside the curve")

    def at(self, s):
        i = 0
        while i < len(self.lengths) - 2 and self.lengths[i + 1] < s:
            i += 1
        a, b = self.points[i], self.points[i + 1]
        seg = self.lengths[i + 1] - self.lengths[i]
        t = (s - self.lengths[i]) / seg
        tangent = ((b[0] - a[0]) / seg, (b[1] - a[1]) / seg)
        return (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])), tangent


def ellipse_curve(centre, rx, ry, start, end, samples=2000):
    """Samples of an elliptical arc; degrees on screen, 0 right, 90 down."""
    cx, cy = centre
    points = []
    for i in range(samples + 1):
        t = math.radians(start + (end - start) * i / samples)
        points.append((cx + rx * math.cos(t), cy + ry * math.sin(t)))
    return PolyCurve(points)


def along(run, scale, curve, start, end=None, drop=0.0, y_stretch=1.0):
    """Placements of a line of text set along a curve, reading in its direction.

    The ink runs from arc length start to end (the tracking is chosen to fit
    when end is given). The curve passes drop units above the baseline, so a
    label can be spaced along the middle of its letters.
    """
    if end is not None:
        run = run.tracked_to((end - start) / scale)
    out = []
    for glyph, x in run.items:
        middle = start + (x + glyph.advance / 2.0 - run.ink_left) * scale
        (px, py), (tx, ty) = curve.at(middle)
        up = (ty, -tx)
        bx, by = px - drop * up[0], py - drop * up[1]
        half = glyph.advance / 2.0 * scale
        e, f = bx - half * tx, by - half * ty
        m = (scale * tx, scale * ty, scale * up[0], scale * up[1], e, f)
        out.append((glyph, (m[0], m[1] * y_stretch, m[2], m[3] * y_stretch, m[4], m[5] * y_stretch)))
    return out, run


def placed_bounds(placements):
    """The drawn extent of placed letters, from the corners of their glyph boxes."""
    xs, ys = [], []
    for glyph, (a, b, c, d, e, f) in placements:
        if not glyph.bounds:
            continue
        x0, y0, x1, y1 = glyph.bounds
        for u, v in ((x0, y0), (x1, y0), (x0, y1), (x1, y1)):
            xs.append(a * u + c * v + e)
            ys.append(b * u + d * v + f)
    return min(xs), min(ys), max(xs), max(ys)


def fitted_along(run, scale, curve, x_left, x_right, drop=0.0):
    """Placements along a curve whose drawn ink spans exactly x_left to x_right.

    Letters along a slope lean, so their ink reaches past their arc length;
    both ends are walked along the curve until the ink meets the given x.
    """
    start, end = curve.length_at_x(x_left), curve.length_at_x(x_right)
    for _ in range(40):
        placements, _ = along(run, scale, curve, start, end, drop)
        x0, _, x1, _ = placed_bounds(placements)
        start += (x_left - x0) / abs(curve.at(start)[1][0])
        end += (x_right - x1) / abs(curve.at(end)[1][0])
    return along(run, scale, curve, start, end, drop)[0]
