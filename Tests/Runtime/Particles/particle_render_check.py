#!/usr/bin/env python3
"""Checks the player's picture of render_check.json without engine code.

The particles' positions are rebuilt from the systems' seeds: the generator
(xorshift128 seeded as the particle modules seed it) and the Box and Line
shape formulas, in float32 through struct. Each particle is a square of its
start size, seen by an orthographic camera of size 5 at (0, 0, -10). The
picture must be WIDTHxHEIGHT and hold every square whole. Every pixel further
than 1.5 px from a square's edge must be the system's colour inside a square
and black outside, within 2 per channel.

With --looks it checks the picture of Data/Checks/ParticleLooks.json instead:
one particle per emitter, aged by the fixed frame time, drawn with colour
over lifetime, size over lifetime, a texture-sheet frame, rotation over
lifetime and the legacy renderer's tile animation (see looks()).

With --motion it checks the picture of Data/Checks/ParticleMotion.json:
each system's burst replayed step by step in float32 as the particle update
runs it (gravity, force, wind zones, the speed limit, ageing and deaths with
their death bursts, integration, then the plane bounces; see motion()).

usage: particle_render_check.py SCENE.json PICTURE.png WIDTHxHEIGHT
       particle_render_check.py --looks SCENE.json PICTURE.png WIDTHxHEIGHT FRAMES FRAME_TIME
       particle_render_check.py --motion SCENE.json PICTURE.png WIDTHxHEIGHT FRAMES FRAME_TIME
"""
import math
import json
import struct
import sys
import zlib

MASK = 0xFFFFFFFF


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


class Rand:
    def __init__(self, seed):
        self.x = seed & MASK
        self.y = (seed * 1812433253 + 1) & MASK
        self.z = (seed * 88293849 + 1812433254) & MASK
        self.w = (seed * 1790253981 + 1900727103) & MASK

    def get(self):
        t = (self.x ^ (self.x << 11)) & MASK
        self.x, self.y, self.z = self.y, self.z, self.w
        self.w = (self.w ^ (self.w >> 19) ^ t ^ (t >> 8)) & MASK
        return self.w

    def random01(self):
        scale = struct.unpack("<f", struct.pack("<I", 0x34000001))[0]
        return f32(float(self.get() & 0x7FFFFF) * scale)


def range_of(a, b, u):
    # a·u + b·(1 − u), each step rounded to float32.
    return f32(f32(a * u) + f32(b * f32(1.0 - u)))


def positions(system, count):
    ps = system["ParticleSystem"]
    shape = ps["ShapeModule"]
    emitter = system["Transform"]["m_LocalPosition"]
    rand = Rand(ps["randomSeed"])
    out = []
    for _ in range(count):
        if shape["type"] == 5:
            hx, hy, hz = (f32(shape[k] * 0.5) for k in ("boxX", "boxY", "boxZ"))
            p = [range_of(-hx, hx, rand.random01()), range_of(-hy, hy, rand.random01()),
                 range_of(-hz, hz, rand.random01())]
        elif shape["type"] == 12:
            r = shape["radius"]
            p = [range_of(-r, r, rand.random01()), 0.0, 0.0]
        else:
            raise SystemExit("shape %d is not described here" % shape["type"])
        out.append([f32(emitter[k] + p[k]) for k in range(3)])
    return out


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s is not a PNG" % path)
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0 or colour not in (2, 6):
                raise SystemExit("only 8-bit RGB or RGBA pictures are read")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        filter_type = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if filter_type == 1:
                line[i] = (line[i] + left) & 0xFF
            elif filter_type == 2:
                line[i] = (line[i] + up) & 0xFF
            elif filter_type == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif filter_type == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(line)
        previous = line
    return width, height, channels, rows


def read_picture(path, size):
    """The PNG's width, height, channels and rows, or None (said) when it is
    not WIDTHxHEIGHT."""
    width, height, channels, rows = read_png(path)
    want_width, want_height = (int(v) for v in size.split("x"))
    if (width, height) != (want_width, want_height):
        print("the picture is %d x %d, not %d x %d" % (width, height, want_width, want_height))
        return None
    return width, height, channels, rows


def main():
    scene_path, picture_path, size = sys.argv[1], sys.argv[2], sys.argv[3]
    scene = json.load(open(scene_path))
    picture = read_picture(picture_path, size)
    if picture is None:
        return 1
    width, height, channels, rows = picture
    camera = None
    systems = []
    for game_object in scene["gameObjects"]:
        components = {c["class"]: c for c in game_object["components"]}
        if "Camera" in components:
            camera = components
        elif "ParticleSystem" in components:
            systems.append(components)
    cam_pos = camera["Transform"]["m_LocalPosition"]
    pixels_per_unit = height / (2.0 * camera["Camera"]["orthographic size"])

    expected = [[None] * width for _ in range(height)]   # None: black
    skip = [bytearray(width) for _ in range(height)]
    squares = 0
    for system in systems:
        ps = system["ParticleSystem"]
        emission = ps["EmissionModule"]
        count = emission["cnt0"]
        packed = ps["InitialModule"]["startColor"]["maxColor"]
        colour = (packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF)
        half = 0.5 * ps["InitialModule"]["startSize"]["scalar"] * pixels_per_unit
        for x, y, _ in positions(system, count):
            sx = width / 2.0 + (x - cam_pos[0]) * pixels_per_unit
            sy = height / 2.0 - (y - cam_pos[1]) * pixels_per_unit
            if sx - half < 0 or sy - half < 0 or sx + half > width or sy + half > height:
                print("a particle at (%g, %g) is not wholly inside the %d x %d picture" % (x, y, width, height))
                return 1
            squares += 1
            for py in range(max(0, int(sy - half - 3)), min(height, int(sy + half + 3) + 1)):
                for px in range(max(0, int(sx - half - 3)), min(width, int(sx + half + 3) + 1)):
                    dx = abs(px + 0.5 - sx) - half
                    dy = abs(py + 0.5 - sy) - half
                    if dx < 0 and dy < 0:
                        if min(-dx, -dy) <= 1.5:
                            skip[py][px] = 1
                        expected[py][px] = colour
                    elif (max(dx, 0.0) ** 2 + max(dy, 0.0) ** 2) <= 2.25:
                        skip[py][px] = 1

    compared, wrong, coloured = 0, 0, 0
    first = None
    for py in range(height):
        row = rows[py]
        for px in range(width):
            if skip[py][px]:
                continue
            want = expected[py][px] or (0, 0, 0)
            got = tuple(row[px * channels:px * channels + 3])
            compared += 1
            if expected[py][px] is not None:
                coloured += 1
            if any(abs(a - b) > 2 for a, b in zip(want, got)):
                wrong += 1
                if first is None:
                    first = (px, py, want, got)
    print("%d x %d, %d square(s), %d pixel(s) compared, %d inside squares" % (width, height, squares, compared, coloured))
    if wrong:
        px, py, want, got = first
        print("%d pixel(s) differ; first at (%d, %d): expected %s, got %s" % (wrong, px, py, want, got))
        return 1
    return 0


# The four flat tiles of Data/Textures/particle-tiles.png, row-major from
# the top-left: red, green, blue, yellow.
SHEET = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]


def particle_age(frames, frame_time):
    """The age in seconds the one particle has at the last frame's draw.

    It is born in frame 1 and aged in every frame, that one included. The
    time manager's first two steps are 0.02 s (its step after a reset and
    after the pause that ends loading); every later frame steps the fixed
    frame time. Ages advance in float32 as percentages of the life.
    """
    steps = [0.02, 0.02] + [frame_time] * (frames - 2)
    return [f32(step) for step in steps]


def age_percent(steps, lifetime):
    age = 0.0
    inverse = f32(1.0 / lifetime)
    for h in steps:
        age = f32(age + f32(f32(h * 100.0) * inverse))
    return age


def lerp_bytes(c0, c1, f):
    return tuple(a + (((b - a) * f) >> 8) for a, b in zip(c0, c1))


def gradient_colour(gradient, k):
    """A two-key gradient through the renderer's merged key buffer."""
    t0, t1 = gradient["ctime0"], gradient["ctime1"]
    c0 = unpack(gradient["key0"])
    c1 = unpack(gradient["key1"])
    k = min(max(k, t0), t1)
    rcp = 16777216 // max(1, t1 - t0) + 1
    return lerp_bytes(c0, c1, (rcp * (k - t0)) >> 16)


def unpack(packed):
    return (packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, packed >> 24)


def multiply(c, g):
    return tuple((a * (b + 1)) >> 8 for a, b in zip(c, g))


def looks(scene, steps):
    """Each emitter's quad: centre, half size and angle in world units, and
    a colour by the quad's own coordinates (s, t) in [-1, 1] (t up), with the
    lines inside the quad where its colour changes."""
    out = []
    for game_object in scene["gameObjects"]:
        c = {k["class"]: k for k in game_object["components"]}
        position = c["Transform"]["m_LocalPosition"]
        if "ParticleSystem" in c:
            ps = c["ParticleSystem"]
            initial = ps["InitialModule"]
            life = initial["startLifetime"]["scalar"]
            percent = age_percent(steps, life)
            a = f32(percent * f32(0.01))
            start = unpack(initial.get("startColor", {}).get("maxColor", 0xFFFFFFFF))
            half = 0.5 * initial["startSize"]["scalar"]
            angle = 0.0
            colour = start
            sheet_tile = None
            if ps.get("ColorModule", {}).get("enabled"):
                k = 65535 if a > 1.0 else int(f32(max(a, 0.0) * 65535.0 + 0.5))
                colour = multiply(start, gradient_colour(ps["ColorModule"]["gradient"]["maxGradient"], k))
            if ps.get("SizeModule", {}).get("enabled"):
                half *= a    # the linear curve 0 -> 1
            if ps.get("RotationModule", {}).get("enabled"):
                speed = f32(ps["RotationModule"]["curve"]["scalar"])
                for h in steps:
                    angle = f32(angle + f32(h * speed))
            if ps.get("UVModule", {}).get("enabled"):
                uv = ps["UVModule"]
                frame = a * uv["cycles"] - math.floor(a * uv["cycles"])
                sheet_tile = int(frame * uv["tilesX"] * uv["tilesY"])
            if sheet_tile is not None:
                fixed = SHEET[sheet_tile]
                out.append((position, half, angle, lambda s, t, fixed=fixed: fixed, []))
            else:
                out.append((position, half, angle, lambda s, t, colour=colour: colour[:3], []))
        elif "ParticleRenderer" in c:
            emitter = c["EllipsoidParticleEmitter"]
            tiles = c["ParticleRenderer"]["UV Animation"]
            count = tiles["x Tile"] * tiles["y Tile"]
            energy = emitter["maxEnergy"]
            # The animator takes each frame's step from the energy; the
            # emitter may start a frame after the systems, which cannot
            # change the tile at these ages.
            t = max(0.0, min(1.0, (energy - sum(steps)) / energy))
            tile = int((1.0 - t) * int(count * tiles["cycles"])) % count
            # A 2 x 1 sheet shows one column of the texture: its top tile over its bottom one.
            column = tile % tiles["x Tile"]
            top, bottom = SHEET[column], SHEET[2 + column]
            out.append((position, 0.5 * emitter["maxSize"], 0.0,
                        lambda s, t, top=top, bottom=bottom: top if t > 0 else bottom, [(0.0, 1.0, 0.0)]))
    return out


def camera_view(scene, height):
    """The orthographic camera's position and the pixels per world unit."""
    camera = next(c for g in scene["gameObjects"] for c in g["components"] if c["class"] == "Camera")
    cam_pos = next(g["components"][0]["m_LocalPosition"] for g in scene["gameObjects"]
                   if any(c["class"] == "Camera" for c in g["components"]))
    return cam_pos, height / (2.0 * camera["orthographic size"])


def load_check(argv):
    """SCENE.json PICTURE.png WIDTHxHEIGHT FRAMES FRAME_TIME read: the scene,
    the frame count and time, the picture, the camera's position and the
    pixels per unit; None (said) for a picture of another size."""
    scene_path, picture_path, size, frames, frame_time = argv
    scene = json.load(open(scene_path))
    picture = read_picture(picture_path, size)
    if picture is None:
        return None
    cam_pos, ppu = camera_view(scene, picture[1])
    return scene, int(frames), float(frame_time), picture, cam_pos, ppu


def check_looks(argv):
    loaded = load_check(argv)
    if loaded is None:
        return 1
    scene, frames, frame_time, (width, height, channels, rows), cam_pos, ppu = loaded
    steps = particle_age(frames, frame_time)
    quads = looks(scene, steps)
    compared, wrong, first = 0, 0, None
    for py in range(height):
        for px in range(width):
            # The pixel centre in world units.
            wx = cam_pos[0] + (px + 0.5 - width / 2.0) / ppu
            wy = cam_pos[1] + (height / 2.0 - py - 0.5) / ppu
            want, near_edge = (0, 0, 0), False
            for (x, y, _), half, angle, colour_of, splits in quads:
                if half <= 0.0:
                    continue
                # Into the quad's own frame: a positive angle turns the
                # particle clockwise on screen (the billboard turns by -angle).
                dx, dy = wx - x, wy - y
                cs, sn = math.cos(-angle), math.sin(-angle)
                lx, ly = dx * cs + dy * sn, -dx * sn + dy * cs
                inside_by = (half - max(abs(lx), abs(ly))) * ppu
                if abs(inside_by) <= 1.5:
                    near_edge = True
                elif inside_by > 0:
                    s, t = lx / half, ly / half
                    if any(abs(a * s + b * t - c) * half * ppu <= 1.5 for a, b, c in splits):
                        near_edge = True
                    want = colour_of(s, t)
            if near_edge:
                continue
            got = tuple(rows[py][px * channels:px * channels + 3])
            compared += 1
            if any(abs(a - b) > 2 for a, b in zip(want, got)):
                wrong += 1
                if first is None:
                    first = (px, py, want, got)
    print("%d x %d, %d quad(s), %d pixel(s) compared" % (width, height, len(quads), compared))
    if wrong:
        px, py, want, got = first
        print("%d pixel(s) differ; first at (%d, %d): expected %s, got %s" % (wrong, px, py, want, got))
        return 1
    return 0


def v3(values):
    return [f32(v) for v in values]


def add(a, b):
    return [f32(x + y) for x, y in zip(a, b)]


def scale(a, k):
    return [f32(x * k) for x in a]


def dot(a, b):
    return f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]))


def rotate_z_axis(q):
    """The world direction of a rotation's z axis (x, y, z, w)."""
    x, y, z, w = q
    return v3([2.0 * (x * z + w * y), 2.0 * (y * z - w * x), 1.0 - 2.0 * (x * x + y * y)])


# The physics settings' default gravity.
GRAVITY = [0.0, f32(-9.81), 0.0]


class Replayed:
    """One system's particles (world space: the systems here do not move)."""

    def __init__(self, components, objects):
        ps = components["ParticleSystem"]
        initial = ps["InitialModule"]
        if initial["startSpeed"]["scalar"] != 0.0 or ps.get("ShapeModule", {}).get("enabled", True):
            raise SystemExit("only systems without speed or shape are replayed")
        self.origin = v3(components["Transform"]["m_LocalPosition"])
        self.size = initial["startSize"]["scalar"]
        self.colour = unpack(initial["startColor"]["maxColor"])[:3]
        self.inverse = f32(1.0 / f32(initial["startLifetime"]["scalar"]))
        self.gravity = scale(GRAVITY, f32(initial.get("gravityModifier", 0.0)))
        self.count = ps["EmissionModule"]["cnt0"]
        force = ps.get("ForceModule", {})
        self.force = v3([force[k]["scalar"] for k in "xyz"]) if force.get("enabled") else None
        limit = ps.get("ClampVelocityModule", {})
        self.limit = (f32(limit["magnitude"]["scalar"]), f32(limit["dampen"])) if limit.get("enabled") else None
        wind = ps.get("ExternalForcesModule", {})
        self.wind = []
        if wind.get("enabled"):
            for c in objects.values():
                if "WindZone" in c and c["WindZone"].get("m_Mode", 0) == 0:
                    zone = c["WindZone"]
                    if zone.get("m_WindPulseMagnitude", 0.5) != 0.0:
                        raise SystemExit("pulsing wind is not replayed")
                    strength = f32(f32(zone["m_WindMain"]) * f32(wind["multiplier"]))
                    self.wind.append(scale(rotate_z_axis(c["Transform"]["m_LocalRotation"]), strength))
        collision = ps.get("CollisionModule", {})
        self.planes = []
        self.bounce = f32(collision.get("m_Bounce", {}).get("scalar", 1.0))
        if collision.get("enabled"):
            for k in range(6):
                ref = collision.get("plane%d" % k)
                if ref:
                    # Unturned plane transforms: the normal is +y.
                    y = objects[ref["ref"]]["Transform"]["m_LocalPosition"][1]
                    self.planes.append(([0.0, 1.0, 0.0], f32(-y)))
        sub = ps.get("SubModule", {})
        self.death = sub.get("subEmitterDeath", {}).get("ref") if sub.get("enabled") else None
        self.particles = []

    def emit(self, position, count):
        for _ in range(count):
            self.particles.append({"p": list(position), "v": [0.0, 0.0, 0.0], "age": 0.0})

    def step(self, h, deaths):
        h = f32(h)
        keep = []
        for q in self.particles:
            v = q["v"]
            if self.gravity != [0.0, 0.0, 0.0]:
                v = add(v, scale(self.gravity, h))
            if self.force:
                v = add(v, scale(self.force, h))
            for wind in self.wind:
                v = add(v, scale(wind, h))
            if self.limit:
                limit, dampen = self.limit
                f = f32(1.0 - f32((1.0 - dampen) ** f32(h * 30.0)))
                length = f32(math.sqrt(dot(v, v)))
                if length > limit:
                    speed = f32(f32((1.0 - f) * length) + f32(f * limit))
                    v = scale(scale(v, f32(1.0 / length)), speed) if length > 0.00001 else [0.0, 0.0, 0.0]
            q["v"] = v
            q["age"] = f32(q["age"] + f32(f32(h * 100.0) * self.inverse))
            if q["age"] > 100.0:
                if self.death:
                    deaths.append((self.death, list(q["p"])))
                continue
            q["p"] = add(q["p"], scale(v, h))
            self.collide(q, h)
            keep.append(q)
        self.particles = keep

    def collide(self, q, h):
        radius = f32(f32(self.size * 0.5))
        for n, d in self.planes:
            if f32(dot(n, q["p"]) + d) > radius:
                continue
            v = q["v"]
            move = scale(v, h)
            k = dot(n, move)
            if abs(k) < 1.1920929e-07 or k >= 0.0:
                return
            p0 = [f32(a - b) for a, b in zip(q["p"], move)]
            t = f32(-f32(dot(n, p0) + d) / k)
            if not 0.0 <= t <= 1.0:
                return
            contact = add(add(p0, scale(move, t)), scale(n, radius))
            offset = [f32(a - b) for a, b in zip(q["p"], contact)]
            mirrored = [f32(a - b) for a, b in zip(offset, scale(n, f32(2.0 * dot(n, offset))))]
            q["p"] = [f32(a - b) for a, b in zip(add(contact, mirrored),
                                                   scale(n, f32(f32(1.0 - self.bounce) * dot(n, mirrored))))]
            reflected = [f32(a - b) for a, b in zip(v, scale(n, f32(2.0 * dot(n, v))))]
            q["v"] = [f32(a - b) for a, b in zip(reflected, scale(n, f32(f32(1.0 - self.bounce) * dot(n, reflected))))]
            return


def motion_steps(frames, frame_time):
    """The steps the bursts of time 0 go through by the last frame's draw.

    The time manager's first frame after its reset steps 0 and the next one
    (after the pause that ends loading) 0.02 s; every later frame steps the
    fixed frame time. The game time the player prints at its end is their sum.
    """
    return [f32(0.02)] + [f32(frame_time)] * (frames - 2)


def motion(scene, steps):
    """The squares of every particle after the steps: centre, half size, colour."""
    objects = {g["name"]: {c["class"]: c for c in g["components"]} for g in scene["gameObjects"]}
    systems = {name: Replayed(c, objects) for name, c in objects.items() if "ParticleSystem" in c}
    for name, system in systems.items():
        if objects[name]["ParticleSystem"].get("playOnAwake", True):
            system.emit(system.origin, system.count)
    for h in steps:
        deaths = []
        for system in systems.values():
            system.step(h, deaths)
        # A death burst reaches its system before that system's next step.
        for name, position in deaths:
            systems[name].emit(position, systems[name].count)
    return [(q["p"], 0.5 * s.size, s.colour) for s in systems.values() for q in s.particles]


def check_motion(argv):
    loaded = load_check(argv)
    if loaded is None:
        return 1
    scene, frames, frame_time, (width, height, channels, rows), cam_pos, ppu = loaded
    squares = motion(scene, motion_steps(frames, frame_time))
    for (x, y, _), half, _ in squares:
        sx = width / 2.0 + (x - cam_pos[0]) * ppu
        sy = height / 2.0 - (y - cam_pos[1]) * ppu
        if sx - half * ppu < 0 or sy - half * ppu < 0 or sx + half * ppu > width or sy + half * ppu > height:
            print("a particle at (%g, %g) is not wholly inside the picture" % (x, y))
            return 1
    compared, coloured, wrong, first = 0, 0, 0, None
    for py in range(height):
        for px in range(width):
            wx = cam_pos[0] + (px + 0.5 - width / 2.0) / ppu
            wy = cam_pos[1] + (height / 2.0 - py - 0.5) / ppu
            want, near_edge = (0, 0, 0), False
            for (x, y, _), half, colour in squares:
                inside_by = (half - max(abs(wx - x), abs(wy - y))) * ppu
                if abs(inside_by) <= 1.5:
                    near_edge = True
                elif inside_by > 0:
                    want = colour
            if near_edge:
                continue
            got = tuple(rows[py][px * channels:px * channels + 3])
            compared += 1
            coloured += want != (0, 0, 0)
            if any(abs(a - b) > 2 for a, b in zip(want, got)):
                wrong += 1
                if first is None:
                    first = (px, py, want, got)
    print("%d x %d, %d square(s), %d pixel(s) compared, %d inside squares" % (width, height, len(squares), compared, coloured))
    if wrong:
        px, py, want, got = first
        print("%d pixel(s) differ; first at (%d, %d): expected %s, got %s" % (wrong, px, py, want, got))
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--looks":
        sys.exit(check_looks(sys.argv[2:]))
    if len(sys.argv) > 1 and sys.argv[1] == "--motion":
        sys.exit(check_motion(sys.argv[2:]))
    sys.exit(main())
