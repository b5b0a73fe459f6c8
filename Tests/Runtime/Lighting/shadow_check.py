#!/usr/bin/env python3
"""Checks the player's picture of a shadow check scene against a picture
computed here, without engine code.

    shadow_check.py SCENE.json SHOT.png

The scene holds one camera, a ground quad (scaled, turned to face up), a
unit cube and one shadow-casting light, all Lambert-shaded: a directional
light, a spot light with a white cookie (no falloff but N.L towards its
position; the shadow's outline the central projection from the light), or
a point light, attenuated by the built-in 1024-texel curve texture sampled
bilinearly at the squared distance over the squared range.
Each pixel's view ray is cast against the cube and the ground; a ground
point is in shadow when its ray (segment) towards the light meets the cube.
Lit points take albedo x (ambient + N.L x light colour), shadowed ones
albedo x (ambient + N.L x light colour x (1 - strength)), the shader's
formula in gamma space, clamped to 1; rays that meet nothing show the clear
colour. A lightmapped cube (a lightmap index below 0xFFFE) casts no shadow
when the scene's lightmap settings hold a lightmap with baked lightmaps on
and the light is baked yet lights in real time (m_ActuallyLightmapped, bake
mode 1): the lightmaps hold that shadow. Pixels within
1.5 px of a cube edge, the ground's rim or the shadow's outline, or whose
ground point lies within 0.1 world units of the outline, are skipped; every
other pixel must lie within 3 of the computed value. Exits 0 when accepted,
1 when not, 2 on bad input.
"""
import json
import math
import os
import sys

TOLERANCE = 3
EDGE_PX = 1.5
EDGE_WORLD = 0.1

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Particles"))
from particle_render_check import f32, read_png  # noqa: E402


def rotate(q, v):
    x, y, z, w = q
    tx = 2 * (y * v[2] - z * v[1])
    ty = 2 * (z * v[0] - x * v[2])
    tz = 2 * (x * v[1] - y * v[0])
    return (v[0] + w * tx + (y * tz - z * ty), v[1] + w * ty + (z * tx - x * tz), v[2] + w * tz + (x * ty - y * tx))


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def add(a, b, s=1.0):
    return (a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s)


def objects(scene):
    """(name, transform, components by class) per game object."""
    for game_object in scene["gameObjects"]:
        transform = {"m_LocalPosition": [0, 0, 0], "m_LocalRotation": [0, 0, 0, 1], "m_LocalScale": [1, 1, 1]}
        parts = {}
        for component in game_object.get("components", []):
            if component.get("class") == "Transform":
                transform.update(component)
            else:
                parts[component.get("class")] = component
        yield game_object.get("name"), transform, parts


def albedo(data, renderer):
    with open(os.path.join(data, renderer["m_Materials"][0]["asset"])) as handle:
        material = json.load(handle)
    return material.get("colors", {}).get("_Color", [1, 1, 1, 1])[:3]


def attenuation_texel(x, width):
    """The built-in attenuation texture's texel: 1 / (1 + 25 d) fading to 0
    from 0.64 to 1, stored in 8 bits."""
    d = f32(x / width)
    a = f32(1.0 / (1.0 + 25.0 * d))
    if d >= 0.64000005:
        a = 0.0 if d > 1.0 else f32(a * ((d - 0.64000005) / -0.35999995 + 1.0))
    return math.floor(a * 255 + 0.5) / 255.0


class Scene:
    def __init__(self, scene, data):
        self.ambient = [0.0, 0.0, 0.0]
        for manager in scene.get("levelManagers", []):
            if manager.get("class") == "RenderSettings":
                self.ambient = manager.get("m_AmbientSkyColor", [0, 0, 0, 1])[:3]
        self.cube = None
        self.ground = None
        scene_excludes = any(
            manager.get("class") == "LightmapSettings" and manager.get("m_Lightmaps")
            and manager.get("m_GISettings", {}).get("m_EnableBakedLightmaps", True)
            for manager in scene.get("levelManagers", []))
        light_excludes = False
        cube_lightmapped = False
        for name, transform, parts in objects(scene):
            if "Camera" in parts:
                self.camera_position = transform["m_LocalPosition"]
                self.camera_rotation = transform["m_LocalRotation"]
                self.fov = parts["Camera"].get("field of view", 60)
                self.clear = parts["Camera"].get("m_BackGroundColor", [0, 0, 0, 1])[:3]
            elif "Light" in parts:
                light = parts["Light"]
                self.light_type = light.get("m_Type", 2)
                self.light_range = light.get("m_Range", 10)
                forward = rotate(transform["m_LocalRotation"], (0.0, 0.0, 1.0))
                self.light_direction = tuple(-c for c in forward)
                self.light_position = tuple(transform["m_LocalPosition"])
                intensity = light.get("m_Intensity", 1)
                self.light_color = [c * intensity for c in light.get("m_Color", [1, 1, 1, 1])[:3]]
                self.strength = light.get("m_Shadows", {}).get("m_Strength", 1)
                light_excludes = light.get("m_ActuallyLightmapped", False) and light.get("m_Lightmapping", 4) == 1
            elif "MeshFilter" in parts:
                mesh = parts["MeshFilter"]["m_Mesh"]["asset"]
                colour = albedo(data, parts["MeshRenderer"])
                if mesh.endswith("Cube.primitive.json"):
                    cube_lightmapped = parts["MeshRenderer"].get("m_LightmapIndex", 0xFFFF) < 0xFFFE
                    half = [s * 0.5 for s in transform["m_LocalScale"]]
                    centre = transform["m_LocalPosition"]
                    self.cube = ([centre[k] - half[k] for k in range(3)], [centre[k] + half[k] for k in range(3)],
                                 colour)
                else:
                    scale = transform["m_LocalScale"]
                    self.ground = (transform["m_LocalPosition"][1], scale[0] * 0.5, scale[1] * 0.5, colour)
        self.casts = not (scene_excludes and light_excludes and cube_lightmapped)

    def hit_cube(self, origin, direction):
        """(t, axis, sign) of the nearest entry into the cube, or None."""
        low, high, _ = self.cube
        near, far, axis, sign = -math.inf, math.inf, -1, 0
        for k in range(3):
            if abs(direction[k]) < 1e-12:
                if origin[k] < low[k] or origin[k] > high[k]:
                    return None
                continue
            t0 = (low[k] - origin[k]) / direction[k]
            t1 = (high[k] - origin[k]) / direction[k]
            entry_sign = -1
            if t0 > t1:
                t0, t1, entry_sign = t1, t0, 1
            if t0 > near:
                near, axis, sign = t0, k, entry_sign
            far = min(far, t1)
        if near > far or far < 1e-6 or near < 1e-6:
            return None
        return near, axis, sign

    def to_light(self, point):
        if self.light_type == 1:
            return self.light_direction, math.inf
        d = add(self.light_position, point, -1.0)
        length = math.sqrt(dot(d, d))
        return (d[0] / length, d[1] / length, d[2] / length), length

    def shadowed(self, point):
        if not self.casts:
            return False
        direction, reach = self.to_light(point)
        hit = self.hit_cube(add(point, direction, 1e-4), direction)
        return hit is not None and hit[0] < reach

    def trace(self, px, py, width, height):
        """What the pixel sees: (kind, point, normal, colour) with kind a face
        index 0-5, 6 for the ground, 7 for nothing."""
        f = 1.0 / math.tan(math.radians(self.fov) / 2)
        nx, ny = px / width * 2 - 1, 1 - py / height * 2
        direction = rotate(self.camera_rotation, (nx * (width / height) / f, ny / f, 1.0))
        origin = tuple(self.camera_position)
        best = None
        cube = self.hit_cube(origin, direction)
        if cube is not None:
            t, axis, sign = cube
            normal = [0.0, 0.0, 0.0]
            normal[axis] = float(sign)
            best = (t, axis * 2 + (0 if sign > 0 else 1), add(origin, direction, t), tuple(normal), self.cube[2])
        level, half_x, half_z, colour = self.ground
        if abs(direction[1]) > 1e-12:
            t = (level - origin[1]) / direction[1]
            point = add(origin, direction, t)
            if t > 0 and abs(point[0]) <= half_x and abs(point[2]) <= half_z and (best is None or t < best[0]):
                best = (t, 6, point, (0.0, 1.0, 0.0), colour)
        if best is None:
            return 7, None, None, None
        return best[1:]

    def attenuation(self, point):
        if self.light_type != 2:
            return 1.0
        d = add(point, self.light_position, -1.0)
        u = dot(d, d) / (self.light_range * self.light_range)
        width = 1024
        t = min(max(u * width - 0.5, 0.0), width - 1.0)
        x0 = int(math.floor(t))
        x1 = min(x0 + 1, width - 1)
        f = t - x0
        return attenuation_texel(x0, width) * (1 - f) + attenuation_texel(x1, width) * f

    def shade(self, point, normal, colour, in_shadow):
        lit = max(0.0, dot(normal, self.to_light(point)[0])) * self.attenuation(point)
        shadow = 1.0 - self.strength if in_shadow else 1.0
        return [f32(colour[k] * (self.ambient[k] + lit * shadow * self.light_color[k])) for k in range(3)]


def expected_picture(scene, width, height):
    expected = {}
    for y in range(height):
        for x in range(width):
            kind, point, normal, colour = scene.trace(x + 0.5, y + 0.5, width, height)
            in_shadow = kind == 6 and scene.shadowed(point)
            skip = False
            for dx in (-EDGE_PX, 0, EDGE_PX):
                for dy in (-EDGE_PX, 0, EDGE_PX):
                    other = scene.trace(x + 0.5 + dx, y + 0.5 + dy, width, height)
                    if other[0] != kind or (kind == 6 and scene.shadowed(other[1]) != in_shadow):
                        skip = True
            if not skip and kind == 6:
                for ox, oz in ((EDGE_WORLD, 0), (-EDGE_WORLD, 0), (0, EDGE_WORLD), (0, -EDGE_WORLD)):
                    if scene.shadowed((point[0] + ox, point[1], point[2] + oz)) != in_shadow:
                        skip = True
            if skip:
                continue
            if kind == 7:
                value = scene.clear
            else:
                value = scene.shade(point, normal, colour, in_shadow)
            expected[(x, y)] = (tuple(min(255, max(0, int(math.floor(c * 255 + 0.5)))) for c in value), in_shadow)
    return expected


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    scene_path, shot = argv[1], argv[2]
    with open(scene_path) as handle:
        description = json.load(handle)
    data = os.path.join(os.path.dirname(os.path.abspath(scene_path)), "..")
    scene = Scene(description, data)
    if scene.cube is None or scene.ground is None:
        print("shadow_check: the scene needs a cube and a ground")
        return 2
    width, height, channels, rows = read_png(shot)
    expected = expected_picture(scene, width, height)
    bad, shadowed = 0, 0
    for (x, y), (value, in_shadow) in expected.items():
        value = tuple(value)
        got = tuple(rows[y][x * channels:x * channels + 3])
        shadowed += 1 if in_shadow else 0
        if any(abs(got[k] - value[k]) > TOLERANCE for k in range(3)):
            if bad < 10:
                print("pixel (%d, %d): %s, expected %s%s" % (x, y, got, value, " (in shadow)" if in_shadow else ""))
            bad += 1
    print("shadow_check: %d pixels compared (%d in shadow), %d differ" % (len(expected), shadowed, bad))
    # A scene whose cube casts must show some shadow: else the check would
    # pass a picture without any.
    if shadowed == 0 and scene.casts:
        print("shadow_check: no compared pixel lies in shadow")
        return 1
    return 0 if bad == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
