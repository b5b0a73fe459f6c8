#!/usr/bin/env python3
"""Effects.Check: builds Data/Checks/effects-check.json, plays it headless on
a 320 x 240 screen for 3 frames with -screenshot and accepts the picture by
computing the expected one itself, without engine code.

    effects_check.py PLAYER BUILDER DATA_FOLDER SCENE.json WORK

The scene has two orthographic cameras side by side over the same four flat
quads. Camera A (left half) carries the grayscale effect with a linear ramp:
each pixel is the ramp at its luminance Y = 0.299 r + 0.587 g + 0.114 b.
Camera B (right half) carries the sepia tone, then colour correction through
an inverted ramp, so the chain hands the sepia picture to the second effect
through an 8-bit temporary: sepia = Y + (0.191, -0.054, -0.221), clamped and
stored, then each channel x becomes the inverted ramp at x. A ramp of 256
texels sampled bilinearly with clamping at u gives texel f = u x 256 - 0.5
(clamped to 0 .. 255) interpolated between its neighbours. Every pixel more
than 1.5 px from an edge (of a quad or a camera's half) must lie within 2 of
the reference in each channel, and the picture must differ from the scene
without effects (the check cannot pass an unprocessed frame).

    effects_check.py PLAYER BUILDER DATA_FOLDER effects-all.json WORK --each

With --each the scene is a grid of cameras, one per effect class, each
clearing to a flat colour and carrying one effect whose fields the scene
sets; every camera's quarter-by-quarter cell must hold the colour the
effect's formula gives for a flat picture (FLAT below), so each class is
carried by scene data through the builder and the player.
--graphics-apis=8 builds the player data for OpenGL ES 2, so the shaders'
"gles" sub-programs draw instead of the "gles3" ones.
Exits 0 when accepted, 1 when not, 2 on bad input.
"""
import json
import os
import shutil
import subprocess
import sys
import zlib

WIDTH, HEIGHT = 320, 240
FRAMES = 3
TOLERANCE = 2
MARGIN = 1.5
LUMINANCE = (0.299, 0.587, 0.114)
SEPIA = (0.191, -0.054, -0.221)


def read_png(path):
    """Rows top first of (r, g, b) bytes: 8-bit RGB or RGBA, no interlace."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG: " + path)
    pos, idat, width, height, channels = 8, b"", 0, 0, 3
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            if body[8] != 8 or body[9] not in (2, 6) or body[12] != 0:
                raise SystemExit("unsupported PNG layout")
            channels = 3 if body[9] == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def byte(value):
    return int(max(0.0, min(1.0, value)) * 255.0 + 0.5)


def ramp(u, inverted):
    f = max(0.0, min(255.0, u * 256.0 - 0.5))
    return (255.0 - f) / 255.0 if inverted else f / 255.0


def grayscale(colour):
    y = sum(w * c for w, c in zip(LUMINANCE, colour))
    v = byte(ramp(y, False))
    return (v, v, v)


def sepia_inverted(colour):
    y = sum(w * c for w, c in zip(LUMINANCE, colour))
    stored = [byte(y + o) / 255.0 for o in SEPIA]
    return tuple(byte(ramp(s, True)) for s in stored)


def component(game_object, cls):
    return next(c for c in game_object["components"] if c["class"] == cls)


def scene_layout(scene, data):
    """The cameras' halves with their effect, and the quads' world rectangles and stored colours."""
    cameras, quads = [], []
    for game_object in scene["gameObjects"]:
        classes = [c["class"] for c in game_object["components"]]
        if "Camera" in classes:
            camera = component(game_object, "Camera")
            scripts = [c["script"] for c in game_object["components"] if c["class"] == "MonoBehaviour"]
            rect = camera["m_NormalizedViewPortRect"]
            clear = [byte(v) / 255.0 for v in camera["m_BackGroundColor"][:3]]
            cameras.append((rect, camera["orthographic size"], clear, scripts))
        elif "MeshRenderer" in classes:
            transform = component(game_object, "Transform")
            material = component(game_object, "MeshRenderer")["m_Materials"][0]["asset"]
            colour = json.load(open(os.path.join(data, material)))["colors"]["_Color"][:3]
            x, y = transform["m_LocalPosition"][:2]
            sx, sy = transform["m_LocalScale"][:2]
            quads.append(((x - sx / 2, x + sx / 2, y - sy / 2, y + sy / 2), [byte(c) / 255.0 for c in colour]))
    return cameras, quads


def reference(cameras, quads):
    """Expected rows top first, and per pixel whether it lies clear of every edge."""
    expected = [[None] * WIDTH for _ in range(HEIGHT)]
    plain = [[None] * WIDTH for _ in range(HEIGHT)]
    checked = [[False] * WIDTH for _ in range(HEIGHT)]
    for rect, size, clear, scripts in cameras:
        left, width = rect[0] * WIDTH, rect[2] * WIDTH
        ppu = HEIGHT / (2.0 * size)
        centre_x = left + width / 2.0
        effect = grayscale if scripts == ["GrayscaleEffect"] else sepia_inverted
        if scripts not in (["GrayscaleEffect"], ["SepiaToneEffect", "ColorCorrectionRampEffect"]):
            raise SystemExit("unexpected effects on a camera: %s" % scripts)
        edges_x, edges_y = [left, left + width], []
        boxes = []
        for (x0, x1, y0, y1), colour in quads:
            box = (centre_x + x0 * ppu, centre_x + x1 * ppu, HEIGHT / 2.0 - y1 * ppu, HEIGHT / 2.0 - y0 * ppu)
            boxes.append((box, colour))
            edges_x += box[:2]
            edges_y += box[2:]
        for y in range(HEIGHT):
            for x in range(int(left), int(left + width)):
                px, py = x + 0.5, y + 0.5
                colour = clear
                for (bx0, bx1, by0, by1), c in boxes:
                    if bx0 < px < bx1 and by0 < py < by1:
                        colour = c
                expected[y][x] = effect(colour)
                plain[y][x] = tuple(byte(c) for c in colour)
                checked[y][x] = all(abs(px - e) > MARGIN for e in edges_x) and \
                    all(abs(py - e) > MARGIN for e in edges_y)
    return expected, plain, checked


def post_processor(colour, fields):
    """Combine of a flat image (every level equal), then the grading matrix."""
    combined = [c * fields.get("combineParamC", 1.0) + max(c - fields.get("combineParamD", 0.5), 0.0) *
        fields.get("combineParamA", 1.0) / 3.6 * fields.get("combineParamB", 1.0) * 3.0 for c in colour]
    s = fields.get("saturation", 1.0)
    rows = [[1.0 if i == j else 0.0 for i in range(3)] for j in range(3)]
    weights = (0.35, 0.5, 0.15)
    if s != 1.0:
        rows = [[r * s + (1.0 - s) * weights[j] for r in rows[j]] for j in range(3)]
    return tuple(byte(sum(rows[j][i] * combined[j] for j in range(3))) for i in range(3))


def contrast(colour, fields):
    y = byte(sum(w * c for w, c in zip(LUMINANCE, colour))) / 255.0
    low = byte(min(y, fields["lowerLimit"])) / 255.0
    high = byte(max(y, fields["upperLimit"])) / 255.0
    return tuple(byte((c - low) / max(high - low, 0.001)) for c in colour)


def glow(colour, fields):
    tint = fields["glowTintColor"]
    share = min(max(fields["glowStrength"], 0.0), 1.0)
    return tuple(byte(c + byte(c * t * tint[3]) / 255.0 * share) for c, t in zip(colour, tint[:3]))


def unchanged(colour, fields):
    return tuple(byte(c) for c in colour)


# What each effect makes of a flat picture.
FLAT = {
    "GrayscaleEffect": lambda c, f: (byte(ramp(sum(w * x for w, x in zip(LUMINANCE, c)) + f.get("rampShift", 0.0),
        False)),) * 3,
    "SepiaToneEffect": lambda c, f: tuple(byte(sum(w * x for w, x in zip(LUMINANCE, c)) + o) for o in SEPIA),
    "ColorCorrectionRampEffect": lambda c, f: tuple(byte(ramp(x, True)) for x in c),
    "EdgeDetectColorEffect": unchanged,
    "TwirlEffect": unchanged,
    "VortexEffect": unchanged,
    "MotionBlurEffect": unchanged,
    "ContrastStretchEffect": contrast,
    "BlurEffect": unchanged,
    "GlowEffect": glow,
    "NoiseEffect": unchanged,
    "SsaoEffect": unchanged,
    "GamePostProcessor": post_processor,
}


def check_each(scene, rows):
    """Every camera's cell, two pixels in from its edges, against FLAT."""
    wrong, seen = [], set()
    for game_object in scene["gameObjects"]:
        camera = component(game_object, "Camera")
        effect = next(c for c in game_object["components"] if c["class"] == "MonoBehaviour")
        clear = [byte(v) / 255.0 for v in camera["m_BackGroundColor"][:3]]
        expected = FLAT[effect["script"]](clear, effect["fields"])
        seen.add(effect["script"])
        x0, y0, w, h = camera["m_NormalizedViewPortRect"]
        left, top = int(round(x0 * WIDTH)), int(round((1.0 - y0 - h) * HEIGHT))
        for y in range(top + 2, top + int(h * HEIGHT) - 2):
            for x in range(left + 2, left + int(w * WIDTH) - 2):
                if any(abs(a - b) > TOLERANCE for a, b in zip(rows[y][x], expected)):
                    wrong.append((effect["script"], x, y, rows[y][x], expected))
                    break
    missing = set(FLAT) - seen
    if missing:
        print("the scene lacks %s" % sorted(missing))
        return 2
    if wrong:
        print("%d rows off; first of each: %s" % (len(wrong), {w[0]: w[1:] for w in wrong}))
        return 1
    print("accepted: %d effect classes from scene data" % len(seen))
    return 0


def main(player, builder, data, scene_path, work, *options):
    mode = "--each" if "--each" in options else None
    apis = [o.split("=", 1)[1] for o in options if o.startswith("--graphics-apis=")]
    name = os.path.splitext(os.path.basename(scene_path))[0] + ("-" + apis[0] if apis else "")
    bundle = os.path.join(work, name + "-bundle")
    shutil.rmtree(bundle, ignore_errors=True)
    os.makedirs(bundle)
    picture = os.path.join(work, name + ".png")
    if os.path.exists(picture):
        os.remove(picture)
    switches = ["--graphics-apis", apis[0]] if apis else []
    build = subprocess.run([builder, bundle, "--scene", scene_path, "--data", data] + switches, capture_output=True,
        text=True)
    if build.returncode != 0:
        print(build.stdout + build.stderr)
        return 2
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    run = subprocess.run([player, "-bundle", bundle, "-screen-size", "%dx%d" % (WIDTH, HEIGHT), "-frames",
        str(FRAMES), "-screenshot", picture], capture_output=True, text=True, env=env)
    if run.returncode != 0 or not os.path.exists(picture):
        print(run.stdout[-3000:] + run.stderr[-3000:])
        return 2
    width, height, rows = read_png(picture)
    if (width, height) != (WIDTH, HEIGHT):
        print("picture is %dx%d" % (width, height))
        return 1
    if mode == "--each":
        return check_each(json.load(open(scene_path)), rows)
    cameras, quads = scene_layout(json.load(open(scene_path)), data)
    expected, plain, checked = reference(cameras, quads)
    wrong, changed, count = [], 0, 0
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if not checked[y][x]:
                continue
            count += 1
            if any(abs(a - b) > TOLERANCE for a, b in zip(rows[y][x], expected[y][x])):
                wrong.append((x, y, rows[y][x], expected[y][x]))
            if any(abs(a - b) > TOLERANCE for a, b in zip(expected[y][x], plain[y][x])):
                changed += 1
    if changed < count // 2:
        print("the effects would barely change the scene: the check cannot tell")
        return 2
    if wrong:
        print("%d of %d pixels off; first: %s" % (len(wrong), count, wrong[:5]))
        return 1
    print("accepted: %d pixels within %d of the reference" % (count, TOLERANCE))
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 6:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
