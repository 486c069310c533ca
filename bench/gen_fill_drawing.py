#!/usr/bin/env python3
"""One random drawing of filled convex polygons, written both as PostScript (for Ghostscript) and as a plothost
drawing (.drw), from one seed, so that the two renderers can be timed side by side on the same marks.

Polygons have 3 to 64 corners and are from a few dots to several thousand dots across (MIN + (MAX - MIN) * u^2
for a uniform u: small ones are many, large ones carry most of the area); their centres lie anywhere on the
page, so some hang over its edges. Polygons are added until their areas add up to COVER times the page.

The corners are whole device dots of the printable area (y up, origin at its lower left): a polygon is the
convex hull of its rounded corners, so both renderers get the same convex outline. The PostScript puts dot
(X, Y) at ((X + M) * 72 / DPI, (Y + M) * 72 / DPI) points, M = round(MARGIN_MM / 25.4 * DPI) being the printable
area's offset from the sheet corner (roll paper: 2.963 mm, 70 dots at 600 dpi), with enough decimals that
Ghostscript at DPI lands on the same dot.

usage: gen_fill_drawing.py SEED PAGE DPI OUT_PREFIX [COVER] [MARGIN_MM]   (PAGE: A0..A4, COVER default 40)
  -> OUT_PREFIX.ps, OUT_PREFIX.drw; prints the number of polygons and the coverage
example: gen_fill_drawing.py 1 A0 600 /tmp/fill   then
  gs -q -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r600 -sOutputFile=/dev/null /tmp/fill.ps
  plothost plot /tmp/fill.drw -o /tmp/fill.prn        (A0 roll paper, 600 dpi configured)
"""
import math
import random
import sys

PAGES = {"A0": (2384, 3370), "A1": (1684, 2384), "A2": (1191, 1684), "A3": (842, 1191), "A4": (595, 842)}
COLOURS = [(0, 0, 0), (200, 30, 30), (20, 60, 220), (0, 150, 0), (240, 200, 40), (90, 90, 90), (255, 255, 255),
           (120, 40, 160)]
MIN_ACROSS, MAX_ACROSS = 3.0, 9000.0  # dots at 600 dpi; scaled with DPI


def hull(points):
    """Convex hull (counter-clockwise, no repeated or collinear corners) of whole-number points."""
    pts = sorted(set(points))
    if len(pts) < 3:
        return pts

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def area(poly):
    return abs(sum(poly[i][0] * poly[i - 1][1] - poly[i - 1][0] * poly[i][1] for i in range(len(poly)))) / 2


def generate(seed, width, height, dpi, cover):
    """Polygons (colour, corners in dots) until their areas reach `cover` pages."""
    rnd = random.Random(seed)
    scale = dpi / 600.0
    target = cover * width * height
    total = 0.0
    polygons = []
    while total < target:
        across = (MIN_ACROSS + (MAX_ACROSS - MIN_ACROSS) * rnd.random() ** 2) * scale
        corners = rnd.randint(3, 64)
        cx, cy = rnd.uniform(0, width), rnd.uniform(0, height)
        rx = across / 2
        ry = rx * rnd.uniform(0.3, 1.0)
        turn = rnd.uniform(0, math.pi)
        angles = sorted(rnd.uniform(0, 2 * math.pi) for _ in range(corners))
        colour = rnd.choice(COLOURS)
        points = []
        for a in angles:
            x, y = rx * math.cos(a), ry * math.sin(a)
            points.append((int(round(cx + x * math.cos(turn) - y * math.sin(turn))),
                           int(round(cy + x * math.sin(turn) + y * math.cos(turn)))))
        poly = hull(points)
        if len(poly) < 3:
            continue
        # The outline from a random corner: the host's triangle strip then
        # cuts the polygon in no one direction.
        first = rnd.randrange(len(poly))
        poly = poly[first:] + poly[:first]
        polygons.append((colour, poly))
        total += area(poly)
    return polygons, total / (width * height)


def to_ps(polygons, sheet_w, sheet_h, dpi, margin, title):
    s = 72.0 / dpi
    out = ["%!PS-Adobe-3.0", f"%%BoundingBox: 0 0 {sheet_w} {sheet_h}", f"%%Title: {title}",
           f"<< /PageSize [{sheet_w} {sheet_h}] >> setpagedevice",
           "/P { newpath 3 1 roll moveto { lineto } repeat closepath fill } bind def"]
    current = None
    for colour, poly in polygons:
        if colour != current:
            out.append("%.4f %.4f %.4f setrgbcolor" % tuple(c / 255 for c in colour))
            current = colour
        # Corners pushed last to first, then how many linetos: the first
        # corner is the moveto.
        words = [f"{(x + margin) * s:.4f} {(y + margin) * s:.4f}" for x, y in reversed(poly)]
        out.append(" ".join(words) + f" {len(poly) - 1} P")
    out.append("showpage")
    return "\n".join(out) + "\n"


def to_drw(polygons, title):
    lines = [f"# {title}"]
    current = None
    for colour, poly in polygons:
        if colour != current:
            lines.append("color %d %d %d" % colour)
            current = colour
        lines.append("polygon " + " ".join(f"{x} {y}" for x, y in poly))
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    seed, page, dpi, prefix = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
    cover = float(sys.argv[5]) if len(sys.argv) > 5 else 40.0
    margin_mm = float(sys.argv[6]) if len(sys.argv) > 6 else 2.963
    sheet_w, sheet_h = PAGES[page]
    margin = int(round(margin_mm / 25.4 * dpi))
    # The printable area in dots.
    width = int(round(sheet_w * dpi / 72)) - 2 * margin
    height = int(round(sheet_h * dpi / 72)) - 2 * margin
    polygons, covered = generate(seed, width, height, dpi, cover)
    title = f"seed {seed}, {len(polygons)} filled polygons covering {covered:.1f} pages, {page} at {dpi} dpi"
    with open(prefix + ".ps", "w") as f:
        f.write(to_ps(polygons, sheet_w, sheet_h, dpi, margin, title))
    with open(prefix + ".drw", "w") as f:
        f.write(to_drw(polygons, title))
    print(title)
