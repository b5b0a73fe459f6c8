#!/usr/bin/env python3
"""Writes the built-in GUI skin: the 26 pictures under
Data/BuiltinResources/GameSkin (names as the built-in resource table lists
them, "slidert humb hover.png" included) and the skin's description
Data/BuiltinResources/GameSkin/GameSkin.guiskin.json (the GUISkin fields: its
font and the styles' pictures, borders, paddings, margins, text colours and
fixed sizes), which the player-data builder writes into the built-in
resources. Run it from the repository root after changing a look; the output
is committed.

Every picture is a nine-slice: flat regions and a one-texel outline, and the
texel just inside each border is the colour of the middle, so that stretching
the middle never pulls a border's colour into it. The corners are cut
(transparent) for a rounded look."""

import json
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FOLDER = os.path.join(ROOT, "Data", "BuiltinResources", "GameSkin")

CLEAR = (0, 0, 0, 0)
OUTLINE = (22, 24, 30, 255)
WHITE = [1.0, 1.0, 1.0, 1.0]
LIGHT_TEXT = [0.9, 0.92, 0.96, 1.0]


def png_bytes(width, height, pixels):
    """An RGBA PNG of `pixels` (rows from the top, (r, g, b, a) tuples)."""
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def frame(width, height, fill, highlight=None, cut=True):
    """A filled rectangle with a one-texel outline, a one-texel highlight
    inside it along the top and left (when given) and cut corners."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            edge = x == 0 or y == 0 or x == width - 1 or y == height - 1
            corner = (x in (0, width - 1)) and (y in (0, height - 1))
            if corner and cut:
                row.append(CLEAR)
            elif edge:
                row.append(OUTLINE)
            elif highlight is not None and (x == 1 or y == 1):
                row.append(highlight)
            else:
                row.append(fill)
        rows.append(row)
    return rows


def paste(target, source, left, top):
    for y, row in enumerate(source):
        for x, pixel in enumerate(row):
            target[top + y][left + x] = pixel
    return target


def blank(width, height):
    return [[CLEAR] * width for _ in range(height)]


def check_box(fill, highlight, mark=None):
    """The toggle: a 13 x 13 box at the top left of a 16 x 16 picture whose
    other texels are clear (the box's border is 14, so the stretched middle
    stays clear), with a mark inside when on."""
    box = frame(13, 13, fill, highlight)
    if mark is not None:
        for y in range(4, 9):
            for x in range(4, 9):
                box[y][x] = mark
    return paste(blank(16, 16), box, 0, 0)


def groove(width, height, vertical):
    """A slider's track: a four-texel groove along the middle of the picture."""
    rows = blank(width, height)
    along, across = (height, width) if vertical else (width, height)
    first = across // 2 - 2
    for a in range(along):
        for c in range(first, first + 4):
            outline = a in (0, along - 1) or c in (first, first + 3)
            pixel = OUTLINE if outline else (40, 44, 54, 255)
            if (a in (0, along - 1)) and (c in (first, first + 3)):
                pixel = CLEAR
            x, y = (c, a) if vertical else (a, c)
            rows[y][x] = pixel
    return rows


def window(title):
    """24 x 32: a title bar over the body; the border's top (20) holds the
    bar, a separator and two rows of the body's colour."""
    body = (58, 62, 72, 255)
    rows = frame(24, 32, body)
    for y in range(1, 16):
        for x in range(1, 23):
            rows[y][x] = title
    for x in range(1, 23):
        rows[16][x] = OUTLINE
    return rows


BOX = (58, 62, 72, 255)
PICTURES = {
    "box.png": frame(12, 12, BOX, (92, 96, 108, 255)),
    "button.png": frame(12, 12, (120, 126, 140, 255), (170, 176, 190, 255)),
    "button hover.png": frame(12, 12, (140, 146, 160, 255), (186, 192, 206, 255)),
    "button active.png": frame(12, 12, (78, 82, 94, 255), (100, 104, 116, 255)),
    "button on.png": frame(12, 12, (96, 120, 170, 255), (140, 165, 210, 255)),
    "button on hover.png": frame(12, 12, (110, 136, 188, 255), (156, 180, 222, 255)),
    "toggle.png": check_box((40, 44, 54, 255), (90, 96, 110, 255)),
    "toggle hover.png": check_box((56, 60, 72, 255), (110, 116, 130, 255)),
    "toggle active.png": check_box((30, 32, 40, 255), (70, 74, 86, 255)),
    "toggle on.png": check_box((40, 44, 54, 255), (90, 96, 110, 255), (120, 190, 255, 255)),
    "toggle on hover.png": check_box((56, 60, 72, 255), (110, 116, 130, 255), (150, 210, 255, 255)),
    "toggle on active.png": check_box((30, 32, 40, 255), (70, 74, 86, 255), (90, 160, 230, 255)),
    "horizontalslider.png": groove(12, 12, False),
    "verticalslider.png": groove(12, 12, True),
    "slider thumb.png": frame(10, 12, (200, 204, 214, 255), (236, 238, 244, 255)),
    "slidert humb hover.png": frame(10, 12, (220, 224, 234, 255), (246, 248, 252, 255)),
    "slider thumb active.png": frame(10, 12, (170, 200, 240, 255), (210, 228, 252, 255)),
    "horizontal scrollbar.png": frame(12, 15, (34, 36, 44, 255)),
    "horizontal scrollbar thumb.png": frame(12, 15, (130, 134, 146, 255), (170, 174, 186, 255)),
    "vertical scrollbar.png": frame(15, 12, (34, 36, 44, 255)),
    "vertical scrollbar thumb.png": frame(15, 12, (130, 134, 146, 255), (170, 174, 186, 255)),
    "window.png": window((40, 50, 70, 255)),
    "window on.png": window((60, 80, 120, 255)),
    "textfield.png": frame(12, 12, (24, 26, 32, 255), (40, 42, 50, 255)),
    "textfield hover.png": frame(12, 12, (30, 32, 40, 255), (48, 50, 60, 255)),
    "textfield on.png": frame(12, 12, (24, 26, 32, 255), (90, 140, 210, 255)),
}


def picture(name):
    return {"asset": "GameSkin/" + name}


def offset(left, right, top, bottom):
    return {"m_Left": left, "m_Right": right, "m_Top": top, "m_Bottom": bottom}


def state(background=None, text=None):
    value = {"m_TextColor": text if text is not None else LIGHT_TEXT}
    if background is not None:
        value["m_Background"] = picture(background)
    return value


def style(normal, border=(0, 0, 0, 0), padding=(0, 0, 0, 0), margin=(0, 0, 0, 0), overflow=(0, 0, 0, 0),
          alignment=0, fixed=(0, 0), stretch_width=True, **states):
    value = {
        "m_Normal": normal,
        "m_Border": offset(*border),
        "m_Padding": offset(*padding),
        "m_Margin": offset(*margin),
        "m_Overflow": offset(*overflow),
        "m_Alignment": alignment,
        "m_FixedWidth": float(fixed[0]),
        "m_FixedHeight": float(fixed[1]),
        "m_StretchWidth": stretch_width,
    }
    names = {"hover": "m_Hover", "active": "m_Active", "focused": "m_Focused", "on_normal": "m_OnNormal",
             "on_hover": "m_OnHover", "on_active": "m_OnActive", "on_focused": "m_OnFocused"}
    for key, field in names.items():
        if key in states:
            value[field] = states[key]
    return value


# Alignments: 0 upper left, 1 upper centre, 3 middle left, 4 middle centre.
def skin():
    button = style(state("button.png"), border=(4, 4, 4, 4), padding=(6, 6, 3, 3), margin=(4, 4, 4, 4),
                   alignment=4, hover=state("button hover.png", WHITE), active=state("button active.png", WHITE),
                   on_normal=state("button on.png", WHITE), on_hover=state("button on hover.png", WHITE),
                   on_active=state("button active.png", WHITE))
    toggle = style(state("toggle.png"), border=(14, 0, 14, 0), padding=(18, 3, 3, 3), margin=(4, 4, 4, 4),
                   overflow=(0, 0, -3, 0), alignment=3, hover=state("toggle hover.png", WHITE),
                   active=state("toggle active.png", WHITE), on_normal=state("toggle on.png"),
                   on_hover=state("toggle on hover.png", WHITE), on_active=state("toggle on active.png", WHITE))
    box = style(state("box.png"), border=(4, 4, 4, 4), padding=(4, 4, 4, 4), margin=(4, 4, 4, 4), alignment=1)
    window_style = style(state("window.png"), border=(6, 6, 20, 6), padding=(6, 6, 20, 6), margin=(0, 0, 0, 0),
                         overflow=(0, 0, 0, 0), alignment=1, on_normal=state("window on.png"))
    label = style(state(), padding=(3, 3, 3, 3), margin=(4, 4, 4, 4), alignment=3)
    slider = style(state("horizontalslider.png"), border=(3, 3, 0, 0), margin=(4, 4, 4, 4), fixed=(0, 12))
    slider_thumb = style(state("slider thumb.png"), border=(3, 3, 3, 3), fixed=(10, 12),
                         hover=state("slidert humb hover.png"), active=state("slider thumb active.png"))
    vertical_slider = style(state("verticalslider.png"), border=(0, 0, 3, 3), margin=(4, 4, 4, 4), fixed=(12, 0),
                            stretch_width=False)
    vertical_thumb = style(state("slider thumb.png"), border=(3, 3, 3, 3), fixed=(12, 10),
                           hover=state("slidert humb hover.png"), active=state("slider thumb active.png"))
    bar = style(state("horizontal scrollbar.png"), border=(3, 3, 3, 3), margin=(4, 4, 1, 4), fixed=(0, 15))
    bar_thumb = style(state("horizontal scrollbar thumb.png"), border=(4, 4, 4, 4), fixed=(0, 15))
    vertical_bar = style(state("vertical scrollbar.png"), border=(3, 3, 3, 3), margin=(1, 4, 4, 4), fixed=(15, 0),
                         stretch_width=False)
    vertical_bar_thumb = style(state("vertical scrollbar thumb.png"), border=(4, 4, 4, 4), fixed=(15, 0),
                               stretch_width=False)
    text_field = style(state("textfield.png"), border=(4, 4, 4, 4), padding=(4, 4, 3, 3), margin=(4, 4, 4, 4),
                       hover=state("textfield hover.png"), focused=state("textfield on.png"),
                       on_normal=state("textfield on.png"))
    empty = style(state())
    return {
        "m_Font": {"asset": "Arial.ttf"},
        "m_box": box,
        "m_button": button,
        "m_toggle": toggle,
        "m_label": label,
        "m_spareStyleA": text_field,
        "m_spareStyleB": empty,
        "m_window": window_style,
        "m_horizontalSlider": slider,
        "m_horizontalSliderThumb": slider_thumb,
        "m_verticalSlider": vertical_slider,
        "m_verticalSliderThumb": vertical_thumb,
        "m_horizontalScrollbar": bar,
        "m_horizontalScrollbarThumb": bar_thumb,
        "m_horizontalScrollbarLeftButton": empty,
        "m_horizontalScrollbarRightButton": empty,
        "m_verticalScrollbar": vertical_bar,
        "m_verticalScrollbarThumb": vertical_bar_thumb,
        "m_verticalScrollbarUpButton": empty,
        "m_verticalScrollbarDownButton": empty,
        "m_ScrollView": empty,
    }


def main():
    os.makedirs(FOLDER, exist_ok=True)
    for name, rows in PICTURES.items():
        with open(os.path.join(FOLDER, name), "wb") as out:
            out.write(png_bytes(len(rows[0]), len(rows), rows))
    with open(os.path.join(FOLDER, "GameSkin.guiskin.json"), "w") as out:
        json.dump(skin(), out, indent=1)
        out.write("\n")
    print("make_game_skin: %d pictures and the skin in %s" % (len(PICTURES), os.path.relpath(FOLDER, ROOT)))


if __name__ == "__main__":
    main()
