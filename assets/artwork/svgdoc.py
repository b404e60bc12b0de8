"""A small writer for the SVG dialect the editor ships.

The documents use SVG 1.1 with a viewBox, nested groups with matrix()
transforms, and path (absolute M, L, C, Z), circle and rect elements styled
inline. JUCE's parser reads exactly this subset, so nothing else is emitted.
Numbers are rounded to fixed decimals, so the same input always gives the
same bytes.
"""

import math

# Colours of the artwork.
PURPLE = (155, 96, 166)
BEIGE = (231, 205, 168)
BEIGE_ICON = (231, 205, 167)
CORAL = (255, 124, 124)
KNOB_TAN = (203, 177, 141)
KNOB_BROWN = (139, 121, 95)
POINTER_GREY = (220, 220, 220)
WHITE = (255, 255, 255)
LOGO_GREY = (163, 163, 163)


def num(value, decimals=2):
    """Shortest fixed-point text for a number: no trailing zeros, no '-0'."""
    text = f"{value:.{decimals}f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def rgb(colour):
    return "rgb(%d,%d,%d)" % colour


def style(fill=None, stroke=None, width=None, **extra):
    """Inline style: fill, stroke, stroke-width, then what differs from the root."""
    items = ["fill:" + (rgb(fill) if fill else "none")]
    if stroke:
        items.append("stroke:" + rgb(stroke))
        items.append("stroke-width:" + num(width, 3))
    for key, value in extra.items():
        items.append(key.replace("_", "-") + ":" + value)
    return ";".join(items) + ";"


class Path:
    """Builds a path's data in absolute M, L, C and Z commands."""

    def __init__(self, decimals=2):
        self.parts = []
        self.decimals = decimals

    def _pt(self, p):
        return num(p[0], self.decimals) + "," + num(p[1], self.decimals)

    def move(self, p):
        self.parts.append("M" + self._pt(p))
        return self

    def line(self, p):
        self.parts.append("L" + self._pt(p))
        return self

    def cubic(self, c1, c2, p):
        self.parts.append("C" + self._pt(c1) + " " + self._pt(c2) + " " + self._pt(p))
        return self

    def quad(self, start, control, end):
        """A quadratic segment, written as its exact cubic equivalent."""
        c1 = (start[0] + 2.0 / 3.0 * (control[0] - start[0]), start[1] + 2.0 / 3.0 * (control[1] - start[1]))
        c2 = (end[0] + 2.0 / 3.0 * (control[0] - end[0]), end[1] + 2.0 / 3.0 * (control[1] - end[1]))
        return self.cubic(c1, c2, end)

    def close(self):
        self.parts.append("Z")
        return self

    def polyline(self, points, closed=False):
        self.move(points[0])
        for p in points[1:]:
            self.line(p)
        if closed:
            self.close()
        return self

    def arc(self, centre, rx, ry, start, end, move=True):
        """An elliptical arc in cubic segments of at most 90 degrees.

        Angles are in degrees on screen: 0 points right, 90 points down.
        """
        cx, cy = centre
        segments = max(1, int(math.ceil(abs(end - start) / 90.0 - 1e-9)))
        step = math.radians(end - start) / segments
        k = 4.0 / 3.0 * math.tan(step / 4.0)
        t = math.radians(start)
        if move:
            self.move((cx + rx * math.cos(t), cy + ry * math.sin(t)))
        for _ in range(segments):
            t1 = t + step
            c1 = (cx + rx * (math.cos(t) - k * math.sin(t)), cy + ry * (math.sin(t) + k * math.cos(t)))
            c2 = (cx + rx * (math.cos(t1) + k * math.sin(t1)), cy + ry * (math.sin(t1) - k * math.cos(t1)))
            self.cubic(c1, c2, (cx + rx * math.cos(t1), cy + ry * math.sin(t1)))
            t = t1
        return self

    def ellipse(self, centre, rx, ry):
        self.arc(centre, rx, ry, -90.0, 270.0)
        return self.close()

    def circle(self, centre, r):
        return self.ellipse(centre, r, r)

    def rect(self, x, y, w, h):
        return self.polyline([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], closed=True)

    def text(self):
        return "".join(self.parts)


def matrix(m):
    """matrix(a,b,c,d,e,f) with enough digits for glyphs scaled from font units."""
    a, b, c, d, e, f = m
    return "matrix(%s,%s,%s,%s,%s,%s)" % (num(a, 6), num(b, 6), num(c, 6), num(d, 6), num(e, 3), num(f, 3))


class Element:
    def __init__(self, tag, attributes, children=None):
        self.tag = tag
        self.attributes = attributes
        self.children = children if children is not None else []

    def write(self, out, indent):
        attrs = "".join(' %s="%s"' % (k, v) for k, v in self.attributes)
        if not self.children:
            out.append("%s<%s%s/>" % (indent, self.tag, attrs))
            return
        out.append("%s<%s%s>" % (indent, self.tag, attrs))
        for child in self.children:
            child.write(out, indent + "    ")
        out.append("%s</%s>" % (indent, self.tag))


class Group(Element):
    def __init__(self, layer=None, transform=None):
        attributes = []
        if layer:
            attributes.append(("id", layer))
        if transform:
            attributes.append(("transform", matrix(transform)))
        super().__init__("g", attributes)

    def add(self, element):
        self.children.append(element)
        return element

    def group(self, layer=None, transform=None):
        return self.add(Group(layer, transform))

    def path(self, data, css):
        text = data.text() if isinstance(data, Path) else data
        return self.add(Element("path", [("d", text), ("style", css)]))

    def circle(self, centre, r, css):
        attributes = [("cx", num(centre[0])), ("cy", num(centre[1])), ("r", num(r)), ("style", css)]
        return self.add(Element("circle", attributes))

    def rect(self, x, y, w, h, css):
        attributes = [("x", num(x)), ("y", num(y)), ("width", num(w)), ("height", num(h)), ("style", css)]
        return self.add(Element("rect", attributes))


class Document(Group):
    """The root svg element with the dialect's fixed preamble."""

    def __init__(self, width, height, linejoin=None, miterlimit=1.5):
        super().__init__()
        self.width = width
        self.height = height
        root = "fill-rule:evenodd;clip-rule:evenodd;stroke-linecap:round;"
        if linejoin:
            root += "stroke-linejoin:%s;" % linejoin
        root += "stroke-miterlimit:%s;" % num(miterlimit)
        self.root_style = root

    def text(self):
        out = [
            '<?xml version="1.0" encoding="UTF-8" standalone="no"?>',
            '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">',
            '<svg width="100%%" height="100%%" viewBox="0 0 %s %s" version="1.1" xmlns="http://www.w3.org/2000/svg" '
            'xml:space="preserve" style="%s">' % (num(self.width), num(self.height), self.root_style),
        ]
        # An unpainted rectangle over the whole canvas: JUCE measures a drawing by
        # what it contains, and the editor fits and centres these by their viewBox.
        canvas = (num(self.width), num(self.height))
        out.append('    <rect x="0" y="0" width="%s" height="%s" style="fill:none;"/>' % canvas)
        for child in self.children:
            child.write(out, "    ")
        out.append("</svg>")
        return "\n".join(out) + "\n"
