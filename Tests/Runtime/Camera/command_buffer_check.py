#!/usr/bin/env python3
"""Checks the player's picture of the command-buffer check scene against a
picture computed here, without engine code.

    command_buffer_check.py SCENE.json DATA_FOLDER SHOT.png

The scene's orthographic camera carries a CommandBufferCheck script. What
its three command buffers do, in the frame's order: the colour is cleared
to the script's clearColor before forward opaque objects; the scene's own
unlit quads are drawn; after them the opaque buffer draws a quad of the
script's quadSize at blockPosition in blockColor (opaqueMaterial with a
property block), then one at opaquePosition in opaqueMaterial's colour; after
everything a temporary texture cleared to temporaryColor is drawn as a quad
at texturedPosition. Every pixel farther than 1.5 px from a quad's edge
must lie within 3 of the computed colour. Exits 0 when accepted, 1 when not,
2 on bad input.
"""
import json
import os
import sys

TOLERANCE = 3
EDGE = 1.5

# One PNG reader serves every picture check: the particles check holds it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Particles"))
from particle_render_check import read_png  # noqa: E402


def byte(value):
    return max(0, min(255, int(round(value * 255))))


def rgb(values):
    return tuple(byte(v) for v in values[:3])


def field_color(fields, name):
    c = fields[name]
    return rgb([c["r"], c["g"], c["b"]])


def material_color(data, asset):
    with open(os.path.join(data, asset)) as f:
        material = json.load(f)
    return rgb(material.get("colors", {}).get("_Color", [1, 1, 1, 1]))


def camera_and_quads(scene, data):
    """The camera (x, y, size, background) and the quads in drawing order:
    (centre x, centre y, width, height, colour)."""
    camera, check, scene_quads = None, None, []
    for game_object in scene["gameObjects"]:
        parts = {c["class"]: c for c in game_object.get("components", [])}
        transform = parts.get("Transform", {})
        position = transform.get("m_LocalPosition", [0, 0, 0])
        if "Camera" in parts:
            lens = parts["Camera"]
            if not lens.get("orthographic"):
                raise SystemExit("the check camera must be orthographic")
            camera = (position[0], position[1], lens["orthographic size"])
            for component in game_object["components"]:
                if component.get("script") == "CommandBufferCheck":
                    check = component["fields"]
        elif "MeshRenderer" in parts:
            scale = transform.get("m_LocalScale", [1, 1, 1])
            colour = material_color(data, parts["MeshRenderer"]["m_Materials"][0]["asset"])
            scene_quads.append((position[0], position[1], scale[0], scale[1], colour))
    if camera is None or check is None:
        raise SystemExit("the scene needs an orthographic camera with a CommandBufferCheck script")
    size = check["quadSize"]
    opaque = check["opaquePosition"]
    textured = check["texturedPosition"]
    block = check["blockPosition"]
    quads = scene_quads + [
        (block["x"], block["y"], size, size, field_color(check, "blockColor")),
        (opaque["x"], opaque["y"], size, size, material_color(data, check["opaqueMaterial"]["asset"])),
        (textured["x"], textured["y"], size, size, field_color(check, "temporaryColor")),
    ]
    return camera + (field_color(check, "clearColor"),), quads


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    with open(argv[1]) as f:
        scene = json.load(f)
    (cx, cy, size, background), quads = camera_and_quads(scene, argv[2])
    width, height, channels, rows = read_png(argv[3])
    pixels_per_unit = height / (2.0 * size)
    bad, checked = [], 0
    for y in range(height):
        for x in range(width):
            # Pixel centres in world units; picture rows run top down.
            wx = cx + (x + 0.5 - width / 2.0) / pixels_per_unit
            wy = cy + (height / 2.0 - y - 0.5) / pixels_per_unit
            expected, near_edge = background, False
            for qx, qy, qw, qh, colour in quads:
                dx = (qw / 2.0 - abs(wx - qx)) * pixels_per_unit
                dy = (qh / 2.0 - abs(wy - qy)) * pixels_per_unit
                inside = min(dx, dy)
                if abs(inside) <= EDGE:
                    near_edge = True
                if inside > 0:
                    expected = colour
            if near_edge:
                continue
            checked += 1
            got = tuple(rows[y][x * channels:x * channels + 3])
            if any(abs(g - e) > TOLERANCE for g, e in zip(got, expected)):
                bad.append((x, y, got, expected))
    print("command-buffer check: %d of %d checked pixels differ" % (len(bad), checked))
    for x, y, got, expected in bad[:10]:
        print("  (%d, %d): got %s, expected %s" % (x, y, got, expected))
    return 0 if not bad and checked > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
