#!/usr/bin/env python3
"""RunCheck.Bloom: plays Data/Checks/Bloom.json through the run checks' harness
(bloom.events takes its screenshot) and checks the picture without engine code.

    bloom_check.py PLAYER BUILDER DATA_FOLDER SCENE.json EVENTS WORK [WIDTHxHEIGHT]

The screen is 320 x 240 unless given; on a screen of fewer than 4 pixels a
side the quarter buffers are still a pixel each, and the glow is still
added back.

The expected picture is computed here from the scene's own values: the
orthographic camera's clear colour and its axis-aligned unlit quads, the
colour boost's two additive passes (drawn after the scene, before the image
filters), then the glow: the thresholded, tinted downsample to a quarter of
the size, the four-tap cone blur ping-ponged between two quarter buffers
(clamped at their edges) and the blurred buffer added back over a copy of
the frame. Every buffer holds 8 bits a channel and is sampled bilinearly;
each stage rounds as the target stores it. Every pixel must lie within 3 of
the reference. The check also refuses to pass a picture that the glow does
not change: the reference without the glow must differ from it.
Exits 0 when accepted, 1 when not, 2 on bad input.
"""
import json
import os
import sys

TOLERANCE = 3
# Pixels the glow must brighten by more than the tolerance, so that a
# picture without it cannot pass (on a small screen, a third of them).
MIN_GLOW_PIXELS = 500

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_check  # noqa: E402

# The picture bloom.events writes, and the frames played.
PICTURE = "bloom.png"
FRAMES = 5


def store(value):
    """A value as an 8-bit target keeps it, back in 0..1."""
    return round(max(0.0, min(1.0, value)) * 255.0) / 255.0


def find(objects, name):
    for game_object in objects:
        if game_object["name"] == name:
            return game_object
    raise SystemExit("the scene has no %s" % name)


def script(game_object, name):
    return next(c for c in game_object["components"] if c.get("script") == name)["fields"]


def component(game_object, cls):
    return next(c for c in game_object["components"] if c["class"] == cls)


class Image:
    """Rows top first of [r, g, b] in 0..1."""

    def __init__(self, width, height, colour=(0.0, 0.0, 0.0)):
        self.width, self.height = width, height
        self.rows = [[list(colour) for _ in range(width)] for _ in range(height)]

    def texel(self, x, y):
        # Clamped at the edges, as the buffers' wrap mode says.
        x = min(max(x, 0), self.width - 1)
        y = min(max(y, 0), self.height - 1)
        return self.rows[y][x]

    def sample(self, u, v):
        """Bilinear at texture coordinate (u, v), v measured like the rows."""
        fx, fy = u * self.width - 0.5, v * self.height - 0.5
        x0, y0 = int(fx // 1), int(fy // 1)
        ax, ay = fx - x0, fy - y0
        a, b = self.texel(x0, y0), self.texel(x0 + 1, y0)
        c, d = self.texel(x0, y0 + 1), self.texel(x0 + 1, y0 + 1)
        return [(a[i] * (1 - ax) + b[i] * ax) * (1 - ay) + (c[i] * (1 - ax) + d[i] * ax) * ay for i in range(3)]

    def centre(self, x, y):
        return (x + 0.5) / self.width, (y + 0.5) / self.height


def draw_scene(scene, data, width, height):
    objects = scene["gameObjects"]
    camera = component(find(objects, "Main Camera"), "Camera")
    image = Image(width, height, [store(v) for v in camera["m_BackGroundColor"][:3]])
    pixels_per_unit = height / (2.0 * camera["orthographic size"])
    for game_object in objects:
        if not any(c["class"] == "MeshRenderer" for c in game_object["components"]):
            continue
        transform = component(game_object, "Transform")
        position, scale = transform["m_LocalPosition"], transform["m_LocalScale"]
        material = component(game_object, "MeshRenderer")["m_Materials"][0]["asset"]
        colour = [store(v) for v in json.load(open(os.path.join(data, material)))["colors"]["_Color"][:3]]
        left = width / 2.0 + (position[0] - scale[0] / 2.0) * pixels_per_unit
        right = width / 2.0 + (position[0] + scale[0] / 2.0) * pixels_per_unit
        top = height / 2.0 - (position[1] + scale[1] / 2.0) * pixels_per_unit
        bottom = height / 2.0 - (position[1] - scale[1] / 2.0) * pixels_per_unit
        for y in range(height):
            for x in range(width):
                if left < x + 0.5 < right and top < y + 0.5 < bottom:
                    image.rows[y][x] = list(colour)
    return image


def boost(image, intensity):
    # Two additive passes of the grey.
    for _ in range(2):
        for row in image.rows:
            for pixel in row:
                for i in range(3):
                    pixel[i] = store(pixel[i] + intensity)


def quarter(size):
    return max(size // 4, 1)


def glow(frame, fields):
    threshold = min(max(fields["bloomThreshold"], 0.0), 1.0)
    intensity = min(max(fields["glowIntensity"], 0.0), 10.0)
    iterations = min(max(fields["blurIterations"], 0), 30)
    spread = min(max(fields["blurSpread"], 0.5), 1.0)
    tint = fields["glowTint"]
    blur_alpha = 0.25 + min(max((intensity - 1.0) * 0.25, 0.0), 1.0)
    composite_alpha = min(max(intensity, 0.0), 1.0)

    width, height = quarter(frame.width), quarter(frame.height)
    a, b = Image(width, height), Image(width, height)
    for y in range(height):
        for x in range(width):
            c = frame.sample(*a.centre(x, y))
            a.rows[y][x] = [store(max(c[i] - threshold, 0.0) * tint[i]) for i in range(3)]
    written = a
    for iteration in range(iterations):
        source, target = (a, b) if iteration % 2 == 0 else (b, a)
        off_u = (spread * iteration + 0.5) / source.width
        off_v = (spread * iteration + 0.5) / source.height
        for y in range(height):
            for x in range(width):
                u, v = target.centre(x, y)
                taps = [source.sample(u + du, v + dv) for du, dv in
                        ((-off_u, -off_v), (off_u, -off_v), (off_u, off_v), (-off_u, off_v))]
                target.rows[y][x] = [store(sum(t[i] for t in taps) * blur_alpha) for i in range(3)]
        written = target

    result = Image(frame.width, frame.height)
    for y in range(frame.height):
        for x in range(frame.width):
            added = written.sample(*frame.centre(x, y))
            result.rows[y][x] = [store(frame.rows[y][x][i] + added[i] * composite_alpha) for i in range(3)]
    return result


def differing(picture, channels, image):
    wrong = 0
    for y in range(image.height):
        row = picture[y]
        for x in range(image.width):
            got = row[x * channels:x * channels + 3]
            want = [round(v * 255.0) for v in image.rows[y][x]]
            if any(abs(g - w) > TOLERANCE for g, w in zip(got, want)):
                wrong += 1
    return wrong


def check(scene_path, data, shot):
    """0 when the picture at `shot` is the computed one, else 1 (2: a scene
    whose glow could not be told from none)."""
    scene = json.load(open(scene_path))
    width, height, channels, rows = run_check.read_png(shot)
    camera = find(scene["gameObjects"], "Main Camera")
    frame = draw_scene(scene, data, width, height)
    boost(frame, script(camera, "ColorBoostQuad")["boostIntensity"])
    reference = glow(frame, script(camera, "BloomThresholdEffect"))
    glowing = differing([[round(v * 255.0) for p in r for v in p] for r in reference.rows], 3, frame)
    if glowing < min(MIN_GLOW_PIXELS, width * height // 3):
        print("RunCheck.Bloom: the scene's glow changes only %d pixels; it cannot be told from none" % glowing)
        return 2
    wrong = differing(rows, channels, reference)
    if wrong:
        print("RunCheck.Bloom: %d of %d pixels differ from the computed glow (without it: %d)"
              % (wrong, width * height, differing(rows, channels, frame)))
        return 1
    print("RunCheck.Bloom: the picture matches the computed glow and boost (%d pixels glow)" % glowing)
    return 0


def main(argv):
    if len(argv) not in (7, 8):
        print(__doc__)
        return 2
    player, builder, data, scene, events, work = argv[1:7]
    screen = argv[7] if len(argv) == 8 else "320x240"
    os.makedirs(work, exist_ok=True)
    bundle = os.path.join(work, "bloom-bundle")
    shot = os.path.join(work, PICTURE)
    if os.path.exists(shot):
        os.remove(shot)
    log, wrong = run_check.play(player, builder, data, scene, events, work, bundle, frames=FRAMES, screen=screen)
    if wrong is not None or not os.path.exists(shot):
        sys.stderr.write(log)
        print("RunCheck.Bloom: %s" % (wrong or "no picture was written"))
        return 1
    return check(scene, data, shot)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
