"""The maker's marks: the logo button's image and the overlay's wordmark."""

from .svgdoc import BEIGE, LOGO_GREY, WHITE, Document, Path, style

BUTTON_RADIUS = 7.74
BUTTON_STROKE = 3.36


def logo_button(colour):
    """A ring, and a cup-shaped arc of the same radius dipping into it from the upper right."""
    doc = Document(23.0, 19.0, linejoin="bevel")
    mark = doc.group("LOGO")
    mark.circle((9.41, 9.42), BUTTON_RADIUS, style(stroke=colour, width=BUTTON_STROKE))
    # From 15.8 degrees below the horizontal on the right, through the lowest point, to 15 on the left.
    mark.path(Path().arc((13.15, 1.68), BUTTON_RADIUS, BUTTON_RADIUS, 15.8, 165.0),
              style(stroke=colour, width=BUTTON_STROKE))
    return doc


def logo_button_beige():
    return logo_button(BEIGE)


def logo_button_white():
    return logo_button(WHITE)


# The wordmark: "nubrak" set in two lines, "nub" over "rak", of strokes 42.4 wide.
STROKE = 42.4
X_HEIGHT = 120.0
ASCENDER = 190.0
BOWL = X_HEIGHT / 2
GAP = 76.0


def _n(x, base):
    r = BOWL
    stem = Path().move((x, base)).line((x, base - X_HEIGHT))
    arch = Path().move((x, base - X_HEIGHT + r)).arc((x + r, base - X_HEIGHT + r), r, r, 180.0, 360.0, move=False)
    arch.line((x + 2 * r, base))
    return [stem, arch], 2 * r


def _u(x, base):
    r = BOWL
    stem = Path().move((x + 2 * r, base - X_HEIGHT)).line((x + 2 * r, base))
    cup = Path().move((x, base - X_HEIGHT)).line((x, base - r)).arc((x + r, base - r), r, r, 180.0, 0.0, move=False)
    return [stem, cup], 2 * r


def _b(x, base):
    r = BOWL
    stem = Path().move((x, base - ASCENDER)).line((x, base))
    return [stem, ("ring", (x + r, base - r), r)], 2 * r


def _r(x, base):
    r = 46.0
    stem = Path().move((x, base)).line((x, base - X_HEIGHT))
    shoulder = Path().move((x, base - X_HEIGHT + r)).arc((x + r, base - X_HEIGHT + r), r, r, 180.0, 270.0, move=False)
    return [stem, shoulder], r


def _a(x, base):
    r = BOWL
    bowl = Path().arc((x + r, base - r), r, r, -40.0, -320.0)
    stem = Path().move((x + 2 * r, base - X_HEIGHT)).line((x + 2 * r, base))
    return [bowl, stem], 2 * r


def _k(x, base):
    stem = Path().move((x, base - ASCENDER)).line((x, base))
    arm = Path().move((x + 72.0, base - X_HEIGHT)).line((x + 4.0, base - 0.42 * X_HEIGHT))
    leg = Path().move((x + 30.0, base - 0.6 * X_HEIGHT)).line((x + 76.0, base))
    return [stem, arm, leg], 76.0


def _dot(x, base):
    return [Path().move((x, base)).line((x + 0.5, base))], 0.5


def _line(letters, gaps):
    """Each letter's x from the line's start, and the line's width."""
    x, placed = 0.0, []
    for letter, gap in zip(letters, gaps + [None]):
        placed.append((letter, x))
        x += letter(0.0, 0.0)[1]
        if gap is not None:
            x += gap
    return placed, x


def overlay_logo():
    width, height = 770.0, 531.0
    doc = Document(width, height, linejoin="bevel")
    layer = doc.group("LOGO")
    css = style(stroke=LOGO_GREY, width=STROKE)
    lines = [
        ([_n, _u, _b], [GAP, GAP]),
        ([_r, _a, _k, _dot], [58.0, GAP, 62.0]),
    ]
    block = 2 * ASCENDER + STROKE + 36.0
    first_base = (height - block) / 2 + ASCENDER
    bases = [first_base, first_base + ASCENDER + STROKE + 36.0]
    for (letters, gaps), base in zip(lines, bases):
        placed, line_width = _line(letters, gaps)
        left = (width - line_width) / 2
        for letter, x in placed:
            for shape in letter(left + x, base)[0]:
                if isinstance(shape, tuple):
                    layer.circle(shape[1], shape[2], css)
                else:
                    layer.path(shape, css)
    return doc
