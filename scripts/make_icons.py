#!/usr/bin/env python3
"""Draws the installer's icons and writes them as .ico files.

    make_icons.py OUT_DIR [--preview PREVIEW_DIR]
    make_icons.py --sample FILE.ico


The file-type icons are one image each, 32 x 32 in the 16 standard colours,
except the help book (48 x 48) and the web page (32 x 32), which use 256
colours. The installer's own icon has a 32 x 32 and a 16 x 16 image in 256
colours. --preview also writes enlarged PNGs to look at.

--sample draws the example product's own icon (examples/sample/sample.ico,
checked in): 16, 32 and 48 pixels in 256 colours and a 256-pixel PNG, the
sizes a vendor's icon usually has.

Standard library only: the build runs this on every machine.
"""

import math
import os
import struct
import sys
import zlib

# The 16 colours every display shows the same; 16-colour images use only these.
BLACK = (0, 0, 0)
MAROON = (128, 0, 0)
GREEN = (0, 128, 0)
OLIVE = (128, 128, 0)
NAVY = (0, 0, 128)
PURPLE = (128, 0, 128)
TEAL = (0, 128, 128)
SILVER = (192, 192, 192)
GRAY = (128, 128, 128)
RED = (255, 0, 0)
LIME = (0, 255, 0)
YELLOW = (255, 255, 0)
BLUE = (0, 0, 255)
FUCHSIA = (255, 0, 255)
AQUA = (0, 255, 255)
WHITE = (255, 255, 255)
STANDARD_16 = [BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER,
               GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE]


class Canvas:
    """Pixels addressed from the top left; None is transparent."""

    def __init__(self, size):
        self.size = size
        self.pixels = [[None] * size for _ in range(size)]

    def put(self, x, y, colour):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.pixels[y][x] = colour

    def paint(self, mask, fill, outline=None):
        """Fills a mask; with an outline colour, its edge pixels get that."""
        for y in range(self.size):
            for x in range(self.size):
                if not mask(x, y):
                    continue
                edge = outline is not None and not all(
                    mask(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                colour = outline if edge else fill
                self.put(x, y, colour(x, y) if callable(colour) else colour)

    def rect(self, x0, y0, x1, y1, fill, outline=None):
        self.paint(rect_mask(x0, y0, x1, y1), fill, outline)

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.put(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)

    def stamp(self, art, x0, y0, legend):
        """Small pixel art: one string per row, legend maps letters to colours."""
        for dy, row in enumerate(art):
            for dx, letter in enumerate(row):
                if letter in legend:
                    self.put(x0 + dx, y0 + dy, legend[letter])


def rect_mask(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def disc_mask(cx, cy, r):
    return lambda x, y: (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r


def polygon_mask(points):
    """Even-odd rule at pixel centres."""
    def inside(x, y):
        px, py = x + 0.5, y + 0.5
        result = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
                result = not result
        return result
    return inside


def union(*masks):
    return lambda x, y: any(m(x, y) for m in masks)


def minus(mask, hole):
    return lambda x, y: mask(x, y) and not hole(x, y)


def gear_mask(x0, y0, size, teeth):
    """A toothed wheel with a round hole in a size x size square. Sampled
    4 x 4 per pixel, or the teeth come out ragged at these sizes."""
    r = size / 2
    cx, cy = x0 + r, y0 + r

    def solid(px, py):
        d = math.hypot(px - cx, py - cy)
        if d <= 0.29 * r or d > r:
            return False
        if d <= 0.69 * r:
            return True
        turn = math.atan2(py - cy, px - cx) * teeth / (2 * math.pi)
        return abs(turn - round(turn)) <= (0.2 if teeth >= 8 else 0.225)

    def inside(x, y):
        hits = sum(solid(x + (i + 0.5) / 4, y + (j + 0.5) / 4) for i in range(4) for j in range(4))
        return hits >= 8
    return inside


def thick_line_mask(x0, y0, x1, y1, half_width):
    length = math.hypot(x1 - x0, y1 - y0)
    ux, uy = (x1 - x0) / length, (y1 - y0) / length

    def inside(x, y):
        px, py = x + 0.5 - x0, y + 0.5 - y0
        along = px * ux + py * uy
        across = -px * uy + py * ux
        return 0 <= along <= length and abs(across) <= half_width
    return inside


def shade(base, factor):
    return tuple(max(0, min(255, round(c * factor))) for c in base)


def vertical_gradient(top, bottom, y0, y1, steps=8):
    """A top-to-bottom blend in a few steps, so that palettes stay small."""
    def colour(x, y):
        t = min(max((y - y0) / max(y1 - y0, 1), 0.0), 1.0)
        t = round(t * (steps - 1)) / (steps - 1)
        return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
    return colour


# Bold question mark, 7 x 11.
QUESTION = [
    ".#####.",
    "##...##",
    "##...##",
    ".....##",
    "....##.",
    "...##..",
    "...##..",
    "...##..",
    ".......",
    "...##..",
    "...##..",
]


# --- 16-colour pictures, 32 x 32 -------------------------------------------

def document_page(c):
    """A sheet with its top right corner folded down."""
    page = polygon_mask([(5, 1), (21, 1), (27, 7), (27, 31), (5, 31)])
    c.paint(page, WHITE, BLACK)
    c.paint(polygon_mask([(21, 1), (21, 7), (27, 7)]), SILVER, BLACK)


def notepad_page(c):
    """A pad sheet: a blue binding along the top with rings through it."""
    c.rect(5, 4, 26, 31, WHITE, BLACK)
    c.rect(5, 4, 26, 8, BLUE, BLACK)
    for x in (8, 12, 16, 20, 24):
        c.rect(x, 2, x + 1, 6, SILVER, BLACK)


def text_lines(c, rows):
    for y, end in rows:
        c.line(8, y, end, y, GRAY)


def gear(c, x0, y0, size, fill=SILVER):
    c.paint(gear_mask(x0, y0, size, 8 if size >= 13 else 6), fill, BLACK)


def program_window(c):
    """A window: a title bar with its buttons, and an empty client area."""
    c.rect(1, 4, 30, 27, SILVER, BLACK)
    c.rect(2, 5, 29, 8, NAVY)
    for x in (21, 25):
        c.rect(x, 6, x + 2, 7, SILVER)
    c.rect(3, 10, 28, 25, WHITE, GRAY)


def draw_batch():
    c = Canvas(32)
    program_window(c)
    gear(c, 14, 13, 17, YELLOW)
    return c


def draw_picture():
    c = Canvas(32)
    c.rect(1, 3, 26, 27, OLIVE, BLACK)
    c.rect(4, 6, 23, 24, AQUA, BLACK)
    c.paint(disc_mask(9.5, 10.5, 3), YELLOW)
    c.paint(minus(disc_mask(15, 34, 16), lambda x, y: not rect_mask(5, 7, 22, 23)(x, y)), GREEN)
    c.paint(minus(disc_mask(4, 30, 9), lambda x, y: not rect_mask(5, 7, 22, 23)(x, y)), LIME)
    # A pencil lying across the lower right corner of the frame.
    c.paint(thick_line_mask(30.5, 11.5, 19.5, 25.5, 2.2), YELLOW, BLACK)
    c.paint(thick_line_mask(30.5, 11.5, 28.2, 14.4, 2.2), RED, BLACK)
    c.paint(polygon_mask([(17.5, 23.0), (20.9, 25.9), (15.5, 29.5)]), SILVER, BLACK)
    c.put(15, 28, BLACK)
    c.put(16, 28, BLACK)
    return c


def draw_compiled_help():
    c = Canvas(32)
    document_page(c)
    c.paint(disc_mask(16, 19, 8.5), BLUE, NAVY)
    c.stamp(QUESTION, 13, 14, {"#": WHITE})
    return c


def draw_library():
    c = Canvas(32)
    document_page(c)
    gear(c, 6, 8, 15)
    gear(c, 15, 18, 11, YELLOW)
    return c


def draw_program():
    c = Canvas(32)
    program_window(c)
    return c


def draw_settings():
    c = Canvas(32)
    notepad_page(c)
    text_lines(c, [(12, 22), (15, 19), (18, 15)])
    gear(c, 14, 16, 15)
    return c


def draw_document():
    c = Canvas(32)
    document_page(c)
    return c


def draw_text():
    c = Canvas(32)
    notepad_page(c)
    text_lines(c, [(12, 23), (15, 21), (18, 23), (21, 18), (24, 22), (27, 15)])
    return c


# --- 256-colour pictures ---------------------------------------------------

def draw_help_book():
    """A closed book, seen from the front, with a question mark on it: 48 x 48."""
    c = Canvas(48)
    cover_top, cover_bottom = (40, 96, 168), (16, 48, 104)
    # Pages show at the right and the bottom, behind the cover.
    c.paint(polygon_mask([(10, 5), (43, 5), (43, 44), (10, 44)]), (248, 244, 228), (96, 88, 72))
    for y in range(8, 43, 3):
        c.line(39, y, 42, y, (200, 192, 172))
    c.paint(polygon_mask([(5, 2), (39, 2), (39, 40), (5, 40)]),
            vertical_gradient(cover_top, cover_bottom, 2, 40), (8, 24, 56))
    # The spine, darker, with two bands.
    c.paint(rect_mask(6, 3, 10, 39), vertical_gradient(shade(cover_top, 0.7), shade(cover_bottom, 0.7), 2, 40))
    for y in (7, 35):
        c.rect(6, y, 10, y + 1, (216, 176, 64))
    # A gold question mark with a dark shadow, doubled in size.
    big = [row.replace("#", "##") for row in QUESTION for _ in (0, 1)]
    big = [row.replace(".", "..") for row in big]
    c.stamp(big, 17, 11, {"#": (24, 24, 40)})
    c.stamp(big, 15, 9, {"#": (255, 216, 64)})
    return c


def draw_web_page():
    """A page with the globe in front of it: 32 x 32."""
    c = Canvas(32)
    c.paint(polygon_mask([(5, 1), (21, 1), (27, 7), (27, 31), (5, 31)]), WHITE, BLACK)
    c.paint(polygon_mask([(21, 1), (21, 7), (27, 7)]), SILVER, BLACK)
    for y in (11, 14):
        c.line(8, y, 22, y, (128, 128, 160))

    cx, cy, r = 14.5, 21.5, 9.5
    globe = disc_mask(cx, cy, r)

    def ocean(x, y):
        # Lit from the upper left.
        d = math.hypot(x + 0.5 - (cx - 3), y + 0.5 - (cy - 3)) / (r * 1.6)
        return shade((64, 144, 255), 1.25 - round(min(d, 1.0) * 6) / 6 * 0.75)

    c.paint(globe, ocean, (0, 32, 96))
    land = union(polygon_mask([(8, 15), (13, 14), (15, 17), (12, 20), (13, 24), (10, 26), (8, 22), (7, 18)]),
                 polygon_mask([(16, 20), (21, 18), (23, 21), (20, 26), (17, 28), (16, 24)]))
    c.paint(lambda x, y: land(x, y) and globe(x, y) and not minus(globe, disc_mask(cx, cy, r - 1))(x, y),
            lambda x, y: shade((48, 176, 64), 1.2 - (y - 13) / 30))
    return c


def draw_installer(size):
    """An open carton with a green arrow going down into it."""
    c = Canvas(size)
    s = size / 32

    def shape(points):
        return polygon_mask([(x * s, y * s) for x, y in points])

    brown, outline = (200, 144, 76), (64, 40, 16)
    left, front, right, back = (2, 17), (16, 22), (30, 16), (16, 11)
    # Flaps standing open behind the opening, then the dark inside.
    c.paint(shape([left, back, (11, 5), (0, 10)]), shade(brown, 1.2), outline)
    c.paint(shape([back, right, (32, 9), (21, 4)]), shade(brown, 1.1), outline)
    c.paint(shape([left, back, right, front]), (72, 44, 16), outline)
    # The arrow goes in over the back rim; the front walls hide its tip.
    green, green_dark = (48, 192, 72), (8, 88, 24)
    c.paint(shape([(13, 0), (19, 0), (19, 9), (24, 9), (16, 18), (8, 9), (13, 9)]),
            lambda x, y: shade(green, 1.15 if x < size / 2 else 0.85), green_dark)
    c.paint(shape([left, front, (16, 31), (2, 26)]), brown, outline)
    c.paint(shape([front, right, (30, 25), (16, 31)]), shade(brown, 0.78), outline)
    return c


def draw_sample_product(size):
    """A silver gear on a blue disc: the example product, not the installer."""
    c = Canvas(size)
    s = size / 32
    blue = (40, 96, 200)
    c.paint(disc_mask(16 * s, 16 * s, 15.5 * s), blue, shade(blue, 0.5))
    c.paint(gear_mask(6 * s, 6 * s, 20 * s, 8), SILVER, GRAY)
    return c


# --- Files -----------------------------------------------------------------

def image_bytes(canvas, bits):
    """One icon image: BITMAPINFOHEADER, palette, colour rows, mask rows."""
    size = canvas.size
    used = sorted({p for row in canvas.pixels for p in row if p is not None})
    if bits == 4:
        palette = STANDARD_16
        stray = [p for p in used if p not in palette]
        if stray:
            raise ValueError("not one of the 16 standard colours: %r" % stray)
    else:
        if len(used) > 255:
            raise ValueError("more than 256 colours")
        palette = [BLACK] + [p for p in used if p != BLACK]
        palette += [BLACK] * (256 - len(palette))
    index = {colour: i for i, colour in reversed(list(enumerate(palette)))}

    colour_row = (size * bits + 31) // 32 * 4
    mask_row = (size + 31) // 32 * 4
    colours = bytearray()
    masks = bytearray()
    for y in reversed(range(size)):  # bottom-up, as bitmaps are stored
        row = canvas.pixels[y]
        line = bytearray(colour_row)
        bits_line = bytearray(mask_row)
        for x, p in enumerate(row):
            i = 0 if p is None else index[p]
            if bits == 4:
                line[x // 2] |= i << (4 if x % 2 == 0 else 0)
            else:
                line[x] = i
            if p is None:
                bits_line[x // 8] |= 0x80 >> (x % 8)
        colours += line
        masks += bits_line

    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, len(colours) + len(masks), 0, 0, 0, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + table + bytes(colours) + bytes(masks)


def ico_bytes(images):
    """images: a list of (canvas, bits per pixel)."""
    blobs = [image_bytes(canvas, bits) for canvas, bits in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (canvas, bits), blob in zip(images, blobs):
        size = canvas.size % 256
        out += struct.pack("<BBBBHHII", size, size, 16 if bits == 4 else 0, 0, 1, bits, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def rgba_png_bytes(canvas):
    """The canvas as it is, transparency kept: an icon's large image."""
    rows = b"".join(b"\0" + b"".join(bytes(p) + b"\xff" if p else b"\0\0\0\0" for p in row)
                    for row in canvas.pixels)
    header = struct.pack(">IIBBBBB", canvas.size, canvas.size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(rows, 9))
            + png_chunk(b"IEND", b""))


def sample_ico_bytes():
    blobs = [image_bytes(draw_sample_product(size), 8) for size in (16, 32, 48)]
    blobs.append(rgba_png_bytes(draw_sample_product(256)))
    out = struct.pack("<HHH", 0, 1, len(blobs))
    offset = 6 + 16 * len(blobs)
    for size, blob in zip((16, 32, 48, 256), blobs):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32 if size == 256 else 8, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def png_bytes(canvas, zoom):
    """An enlarged preview; transparency shows as a grey checkerboard."""
    rows = []
    for y in range(canvas.size * zoom):
        row = bytearray([0])
        for x in range(canvas.size * zoom):
            p = canvas.pixels[y // zoom][x // zoom]
            if p is None:
                p = (204, 204, 204) if (x // 8 + y // 8) % 2 else (240, 240, 240)
            row += bytes(p)
        rows.append(bytes(row))
    width = height = canvas.size * zoom

    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(b"".join(rows))) + png_chunk(b"IEND", b""))


ICONS = {
    "installer.ico": lambda: [(draw_installer(32), 8), (draw_installer(16), 8)],
    "batch.ico": lambda: [(draw_batch(), 4)],
    "picture.ico": lambda: [(draw_picture(), 4)],
    "compiled_help.ico": lambda: [(draw_compiled_help(), 4)],
    "library.ico": lambda: [(draw_library(), 4)],
    "program.ico": lambda: [(draw_program(), 4)],
    "help_book.ico": lambda: [(draw_help_book(), 8)],
    "web_page.ico": lambda: [(draw_web_page(), 8)],
    "settings.ico": lambda: [(draw_settings(), 4)],
    "document.ico": lambda: [(draw_document(), 4)],
    "text.ico": lambda: [(draw_text(), 4)],
}


def main(argv):
    if len(argv) == 3 and argv[1] == "--sample":
        with open(argv[2], "wb") as f:
            f.write(sample_ico_bytes())
        return
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--preview"):
        sys.exit(__doc__)
    out_dir = argv[1]
    preview = argv[3] if len(argv) == 4 else None
    os.makedirs(out_dir, exist_ok=True)
    for name, draw in ICONS.items():
        images = draw()
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(ico_bytes(images))
        if preview:
            os.makedirs(preview, exist_ok=True)
            for canvas, _ in images:
                png = "%s-%d.png" % (name[:-4], canvas.size)
                with open(os.path.join(preview, png), "wb") as f:
                    f.write(png_bytes(canvas, 256 // canvas.size))


if __name__ == "__main__":
    main(sys.argv)
