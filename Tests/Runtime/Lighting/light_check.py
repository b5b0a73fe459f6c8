#!/usr/bin/env python3
"""Checks the player's pictures of the sky and halo check scenes against
pictures computed here, without engine code.

    light_check.py skybox SCENE.json DATA_FOLDER SHOT.png
    light_check.py halos SCENE.json DATA_FOLDER SHOT.png

skybox: each pixel's view ray picks its cube face (+z, -z, +x, -x, +y, -y)
and the face's uv from the face's corners, and samples the face's 2 x 2
texture bilinearly, clamped at its edges. halos: every halo the camera's
mask sees is a square of twice its size around its light, coloured by the
light's colour times intensity times the gamma-encoded halo strength and by
the halo falloff texture (64 x 64, bilinear), added on the clear colour.
Every pixel farther than 1.5 px from an edge must lie within 3 of the
computed value. Exits 0 when accepted, 1 when not, 2 on bad input.
"""
import json
import math
import os
import sys

TOLERANCE = 3
EDGE = 1.5


# One PNG reader serves every picture check: the particles check holds it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Particles"))
from particle_render_check import f32, read_png as read_png_channels  # noqa: E402


def read_png(path):
    """Width, height and rows of RGB tuples (alpha dropped)."""
    width, height, channels, rows = read_png_channels(path)
    return width, height, [[tuple(line[x * channels:x * channels + 3]) for x in range(width)] for line in rows]


def rotate(q, v):
    x, y, z, w = q
    tx = 2 * (y * v[2] - z * v[1])
    ty = 2 * (z * v[0] - x * v[2])
    tz = 2 * (x * v[1] - y * v[0])
    return (v[0] + w * tx + (y * tz - z * ty), v[1] + w * ty + (z * tx - x * tz), v[2] + w * tz + (x * ty - y * tx))


def components(scene, kind):
    for game_object in scene["gameObjects"]:
        transform = {"m_LocalPosition": [0, 0, 0], "m_LocalRotation": [0, 0, 0, 1]}
        found = None
        for component in game_object.get("components", []):
            if component.get("class") == "Transform":
                transform.update(component)
            elif component.get("class") == kind:
                found = component
        if found is not None:
            yield game_object, transform, found


def render_settings(scene):
    for manager in scene.get("levelManagers", []):
        if manager.get("class") == "RenderSettings":
            return manager
    return {}


def bilinear(sample, width, height, u, v):
    """Clamped bilinear filtering of sample(x, y) (v = 0 at row 0)."""
    tx = min(max(u * width - 0.5, 0.0), width - 1.0)
    ty = min(max(v * height - 0.5, 0.0), height - 1.0)
    x0, y0 = int(math.floor(tx)), int(math.floor(ty))
    x1, y1 = min(x0 + 1, width - 1), min(y0 + 1, height - 1)
    fx, fy = tx - x0, ty - y0
    a, b, c, d = sample(x0, y0), sample(x1, y0), sample(x0, y1), sample(x1, y1)
    return [(a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy for k in range(len(a))]


# The cube's faces in drawing order: axis, sign, and the corners top-left,
# top-right and bottom-left (uv (0, 1), (1, 1), (0, 0)).
FACES = [
    (2, 1, (-1, 1, 1), (1, 1, 1), (-1, -1, 1)),
    (2, -1, (1, 1, -1), (-1, 1, -1), (1, -1, -1)),
    (0, 1, (1, 1, 1), (1, 1, -1), (1, -1, 1)),
    (0, -1, (-1, 1, -1), (-1, 1, 1), (-1, -1, -1)),
    (1, 1, (-1, 1, -1), (1, 1, -1), (-1, 1, 1)),
    (1, -1, (-1, -1, 1), (1, -1, 1), (-1, -1, -1)),
]
FACE_TEXTURES = ["_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"]


def face_and_uv(direction):
    axis = max(range(3), key=lambda k: abs(direction[k]))
    sign = 1 if direction[axis] > 0 else -1
    index = next(i for i, face in enumerate(FACES) if face[0] == axis and face[1] == sign)
    _, _, top_left, top_right, bottom_left = FACES[index]
    p = [c / abs(direction[axis]) for c in direction]
    across = [top_right[k] - top_left[k] for k in range(3)]
    up = [top_left[k] - bottom_left[k] for k in range(3)]
    rel = [p[k] - bottom_left[k] for k in range(3)]
    u = sum(rel[k] * across[k] for k in range(3)) / 4.0
    v = sum(rel[k] * up[k] for k in range(3)) / 4.0
    return index, u, v


def expected_sky(scene, data, width, height):
    settings = render_settings(scene)
    with open(data + "/" + settings["m_SkyboxMaterial"]["asset"]) as handle:
        material = json.load(handle)
    textures = []
    for name in FACE_TEXTURES:
        w, h, rows = read_png(data + "/" + material["textures"][name]["asset"])
        # Texel row 0 is the picture's bottom row.
        textures.append((w, h, rows[::-1]))
    _, transform, camera = next(components(scene, "Camera"))
    q = transform["m_LocalRotation"]
    f = 1.0 / math.tan(math.radians(camera.get("field of view", 60)) / 2)
    aspect = width / height

    def ray(px, py):
        nx, ny = px / width * 2 - 1, 1 - py / height * 2
        return rotate(q, (nx * aspect / f, ny / f, 1.0))

    expected = {}
    for y in range(height):
        for x in range(width):
            centre = face_and_uv(ray(x + 0.5, y + 0.5))
            near_edge = any(face_and_uv(ray(x + 0.5 + dx, y + 0.5 + dy))[0] != centre[0]
                            for dx in (-EDGE, 0, EDGE) for dy in (-EDGE, 0, EDGE))
            if near_edge:
                continue
            w, h, rows = textures[centre[0]]
            expected[(x, y)] = bilinear(lambda tx, ty: rows[ty][tx], w, h, centre[1], centre[2])
    return expected


def halo_texel(x, y, size=64):
    half = size // 2
    e = f32((f32(y - half) + 0.5) / half)
    f = f32((f32(x - half) + 0.5) / half)
    d = f32(e * e + f * f)
    return (0.0,) if d > 1 else (float(math.floor(f32((1 - d) * 255) + 0.5)),)


def gamma_encode(value):
    if value <= 0:
        return 0.0
    if value <= 0.0031308:
        return f32(value * 12.92)
    if value < 1:
        return f32(1.055 * f32(value ** 0.41666666) - 0.055)
    return 1.0 if value == 1 else f32(value ** 0.45454545)


def expected_halos(scene, data, width, height):
    del data
    strength = f32(render_settings(scene).get("m_HaloStrength", 0.5))
    _, camera_transform, camera = next(components(scene, "Camera"))
    mask = camera.get("m_CullingMask", {}).get("m_Bits", 0xFFFFFFFF)
    size = camera.get("orthographic size", 5)
    clear = camera.get("m_BackGroundColor", [0, 0, 0, 1])
    aspect = width / height
    halos = []
    for game_object, transform, light in components(scene, "Light"):
        if not light.get("m_DrawHalo") or not (mask >> game_object.get("layer", 0)) & 1:
            continue
        intensity = light.get("m_Intensity", 1.0)
        scale = f32(intensity * gamma_encode(strength))
        colour = [int(min(max(f32(c * scale), 0.0), 1.0) * 255 + 0.5) for c in light.get("m_Color", [1, 1, 1, 1])[:3]]
        position = transform["m_LocalPosition"]
        offset = [position[k] - camera_transform["m_LocalPosition"][k] for k in range(3)]
        halos.append((offset[0], offset[1], f32(strength * light.get("m_Range", 10)), colour))
    expected = {}
    for y in range(height):
        for x in range(width):
            wx = ((x + 0.5) / width * 2 - 1) * size * aspect
            wy = (1 - (y + 0.5) / height * 2) * size
            total = [clear[k] * 255 for k in range(3)]
            near_edge = False
            for hx, hy, r, colour in halos:
                u, v = (wx - hx) / (2 * r) + 0.5, (wy - hy) / (2 * r) + 0.5
                pixel_u, pixel_v = 1.0 / (2 * r) * (2 * size * aspect / width), 1.0 / (2 * r) * (2 * size / height)
                if -EDGE * pixel_u < u < 1 + EDGE * pixel_u and -EDGE * pixel_v < v < 1 + EDGE * pixel_v:
                    inside = EDGE * pixel_u <= u <= 1 - EDGE * pixel_u and EDGE * pixel_v <= v <= 1 - EDGE * pixel_v
                    near_edge = near_edge or not inside
                if 0 <= u <= 1 and 0 <= v <= 1:
                    falloff = bilinear(halo_texel, 64, 64, u, v)[0] / 255.0
                    for k in range(3):
                        total[k] += colour[k] * falloff
            if not near_edge:
                expected[(x, y)] = [min(t, 255.0) for t in total]
    return expected


def main(argv):
    if len(argv) != 5 or argv[1] not in ("skybox", "halos"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        with open(argv[2]) as handle:
            scene = json.load(handle)
        width, height, rows = read_png(argv[4])
    except (OSError, ValueError, KeyError) as problem:
        print("light_check: %s" % problem, file=sys.stderr)
        return 2
    compute = expected_sky if argv[1] == "skybox" else expected_halos
    expected = compute(scene, argv[3], width, height)
    mismatched = 0
    for (x, y), want in sorted(expected.items(), key=lambda item: (item[0][1], item[0][0])):
        got = rows[y][x]
        if any(abs(got[k] - round(want[k])) > TOLERANCE for k in range(3)):
            mismatched += 1
            if mismatched <= 8:
                print("light_check: pixel (%d, %d) from the top left is %s, expected %s"
                      % (x, y, tuple(got), tuple(int(round(c)) for c in want)), file=sys.stderr)
    print("light_check: %s %d x %d, %d pixels compared, %d differ" % (argv[1], width, height, len(expected), mismatched))
    if not expected:
        print("light_check: no pixel could be compared", file=sys.stderr)
        return 1
    return 0 if mismatched == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
