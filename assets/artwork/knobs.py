"""The three knob faces. Each points straight up at rest; the knob's
look-and-feel turns the whole face about its centre by the value."""

import math

from .svgdoc import BEIGE, KNOB_BROWN, KNOB_TAN, POINTER_GREY, PURPLE, WHITE, Document, Path, style


def _corner(centre, radius, degrees):
    a = math.radians(degrees)
    return centre[0] + radius * math.sin(a), centre[1] - radius * math.cos(a)


def cap_shape(centre, radius, points=7, bow=2.2):
    """A star-like cap whose sides bow inward by `bow` at their middles."""
    corners = [_corner(centre, radius, 360.0 * i / points) for i in range(points)]
    path = Path().move(corners[0])
    for i in range(points):
        a, b = corners[i], corners[(i + 1) % points]
        middle = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
        inward = (centre[0] - middle[0], centre[1] - middle[1])
        length = math.hypot(*inward)
        # A quadratic's middle lies halfway to its control point.
        control = (middle[0] + inward[0] / length * 2 * bow, middle[1] + inward[1] / length * 2 * bow)
        path.quad(a, control, b)
    return path.close()


def pointer_bar(x, top, bottom, width):
    """A bar with round ends, its outer extent from top to bottom."""
    r = width / 2
    path = Path().move((x - r, top + r))
    path.arc((x, top + r), r, r, 180.0, 360.0, move=False)
    path.line((x + r, bottom - r))
    path.arc((x, bottom - r), r, r, 0.0, 180.0, move=False)
    return path.close()


def big_face(size, rim_inner, cap_radius, cap_outline, pointer_width, pointer_top, pointer_bottom):
    c = size / 2
    doc = Document(size, size, linejoin="round")
    face = doc.group("KNOB")
    face.circle((c, c), c, style(fill=KNOB_TAN))
    face.path(Path().circle((c, c), c).circle((c, c), rim_inner), style(fill=BEIGE))
    face.path(cap_shape((c, c), cap_radius), style(fill=KNOB_TAN, stroke=KNOB_BROWN, width=cap_outline))
    face.path(pointer_bar(c, pointer_top, pointer_bottom, pointer_width),
              style(fill=POINTER_GREY, stroke=POINTER_GREY, width=0.3))
    return doc


def knob_90():
    return big_face(90.0, 42.07, 41.79, 3.51, 2.76, 4.81, 42.94)


def knob_144():
    return big_face(144.0, 68.36, 67.77, 4.91, 4.47, 6.83, 68.65)


def _offset_polygon(points, distance):
    """The polygon with every side moved inward by distance (points run clockwise on screen)."""
    lines = []
    n = len(points)
    for i in range(n):
        a, b = points[i], points[(i + 1) % n]
        dx, dy = b[0] - a[0], b[1] - a[1]
        length = math.hypot(dx, dy)
        normal = (-dy / length, dx / length)  # inward for clockwise order on screen
        lines.append(((a[0] + normal[0] * distance, a[1] + normal[1] * distance), (dx, dy)))
    out = []
    for i in range(n):
        (p, d), (q, e) = lines[i - 1], lines[i]
        det = d[0] * e[1] - d[1] * e[0]
        t = ((q[0] - p[0]) * e[1] - (q[1] - p[1]) * e[0]) / det
        out.append((p[0] + d[0] * t, p[1] + d[1] * t))
    return out


def _rounded_polygon(points, fraction):
    """The polygon with each corner replaced by a curve across it."""
    n = len(points)
    path = Path()
    for i in range(n):
        prev, corner, nxt = points[i - 1], points[i], points[(i + 1) % n]
        a = (corner[0] + (prev[0] - corner[0]) * fraction, corner[1] + (prev[1] - corner[1]) * fraction)
        b = (corner[0] + (nxt[0] - corner[0]) * fraction, corner[1] + (nxt[1] - corner[1]) * fraction)
        if i == 0:
            path.move(a)
        else:
            path.line(a)
        path.quad(a, corner, b)
    return path.close()


def knob_36():
    c = 18.0
    doc = Document(36.0, 36.0, linejoin="round")
    face = doc.group("KNOB")
    face.circle((c, c), 18.0, style(fill=PURPLE))
    face.circle((c, c), 15.21, style(fill=BEIGE))
    star = [_corner((c, c), 18.0 if i % 2 == 0 else 13.71, 30.0 * i) for i in range(12)]
    # The beige star with a purple band inside its edge, painted as a purple
    # star under a beige, round-cornered inset of it: one edge, no seam.
    face.path(Path().polyline(star, closed=True), style(fill=PURPLE))
    face.path(_rounded_polygon(_offset_polygon(star, 2.0), 0.3), style(fill=BEIGE))
    face.path(Path().move((c, 6.10)).line((c, 14.87)), style(stroke=WHITE, width=2.15))
    return doc
