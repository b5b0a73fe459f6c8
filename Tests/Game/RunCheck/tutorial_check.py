#!/usr/bin/env python3
"""RunCheck.Tutorial: plays tutorial.events on Data/Checks/RunTutorial.json
(fresh preferences, so the run teaches step 0) through the run checks'
harness. The probe must report step 0's hint fully shown ("hint-0") between
the two first screenshot frames; render-reference must accept every
picture against its record (the HUD is left to this check); the hint must
show in the second picture and not in the first: step 0's sprite drawn at
its place at full colour, its centre and border the same as the HUD's pause
icon, which is the same sprite. The swipes at step 0's four corners must
turn the run right, right, left and left, each at the end of its corner
(kinds 8, 7, 10 and 9) onto the heading the path goes on with, and the
first corner's junction hint must show the HUD's right arrow right of the
screen's centre ("junction-arrow"), and the
closing section's checkpoint must then advance the tutorial to step 1
("step-1"), whose hint shows by the "step-done" picture. Steps 1 and 2 ask
nothing of a player in the free centre lane: their checkpoints must bring
steps 2 and 3, and step 3's fifteenth section must hold the run for a
target with the step's hint shown at once ("hint-3" in the frame the run
holds, the probe's next "tick" at the same place, nothing after it).

    tutorial_check.py PLAYER BUILDER DATA SCENE EVENTS WORK RENDER_REFERENCE
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_check  # noqa: E402

FRAMES = 5170
PICTURES = ["tutorial-before.png", "tutorial-hint.png", "junction-arrow.png", "corner-1.png", "step-done.png",
            "zone-target.png", "step-6.png", "tutorial-done.png"]
# The steps after step 0, each reached once and in order.
STEPS = ["step-%d" % n for n in range(1, 7)]
ZONE_TARGETS = 3
# The zone target's cube (Data/Run/Resources/Pickups/EffectEntityPrefab.json,
# its material's colour) and how much of it "zone-target" must show.
TARGET_RGB = (153, 51, 26)
TARGET_PIXELS = 40
# What the tutorial's end stores under its preference key.
TUTORIAL_KEY, TUTORIAL_DONE = "TutorialRun", "done"
# The junction arrow: at least this many pixels of the HUD (where the picture
# differs from render-reference's picture without it), its sprite's colour
# over the ground, right of the screen's centre.
ARROW_PIXELS = 200
TOLERANCE = 3
HINT = re.compile(r"run-check: frame (\d+) hint-0 ")
LINE = re.compile(r"run-check: frame (\d+) (\S+) position \(([-\d., ]+)\) heading (\d) yaw ([-\d.]+) section .* kind (-?\d+) speed")
# Step 0's corners: the corner's kind, the turn's side (yaw +90 is a right
# turn) and the heading after it (the side the run then comes from).
CORNERS = [(8, 90, 4), (7, 90, 1), (10, -90, 4), (9, -90, 3)]
SHOT = re.compile(r"^(\d+) screenshot (\S+)")
COINS = re.compile(r" coins (\d+) ")
TAP = re.compile(r"^(\d+) touch 0 began (\d+) (\d+)")


def fail(message, log=""):
    sys.stderr.write("RunCheck.Tutorial: %s\n" % message)
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "run-check" in l or "xception" in l))
    return 1


def find(game_object, path):
    head, _, rest = path.partition("/")
    if game_object["name"] != head:
        return None
    if not rest:
        return game_object
    for child in game_object.get("children", []):
        found = find(child, rest)
        if found is not None:
            return found
    return None


def placed(scene, path):
    """(centre x, centre y, size) in pixels, top row first, of a HUD sprite:
    the HUD's units are the 320 x 240 screen's pixels about its centre."""
    hud = next(g for g in scene["gameObjects"] if g["name"] == "Hud")
    transform = next(c for c in find(hud, path)["components"] if c["class"] == "Transform")
    x, y = transform["m_LocalPosition"][:2]
    return 160 + x, 120 - y, transform["m_LocalScale"][0]


def pixel(rows, channels, x, y):
    x, y = int(x), int(y)
    return rows[y][x * channels:x * channels + 3]


def near(a, b):
    return all(abs(p - q) <= TOLERANCE for p, q in zip(a, b))


def blended(got, colour, world):
    """Whether `got` is `colour` laid over `world` at one opacity between a
    third and full on every channel that tells them apart."""
    alphas = [(g - w) / float(c - w) for g, c, w in zip(got, colour, world) if abs(c - w) > 20]
    return len(alphas) >= 2 and min(alphas) >= 0.3 and max(alphas) <= 1.05 and max(alphas) - min(alphas) <= 0.1


def arrow_pixels(work, picture, layout):
    """(pixels right of the centre, pixels left of it) where the HUD draws
    the arrow-right sprite's colour over the world: render-reference's
    picture of the world (the HUD left out) under it at one opacity."""
    sprite = next(s for s in json.load(open(layout))["sprites"] if s["name"] == "arrow-right")
    colour = sprite["centre"][:3]
    width, _, channels, rows = run_check.read_png(os.path.join(work, picture))
    _, _, expected_channels, expected = run_check.read_png(os.path.join(work, "expected-" + picture))
    right = left = 0
    for y, row in enumerate(rows):
        for x in range(width):
            got = row[x * channels:x * channels + 3]
            world = expected[y][x * expected_channels:x * expected_channels + 3]
            if not near(got, world) and blended(got, colour, world):
                if x >= width // 2:
                    right += 1
                else:
                    left += 1
    return right, left


def check_corners(log, last_shot, taps):
    """None when the run turned at each of step 0's corners as it should and
    then reached step 1 with its hint shown by `last_shot`; else what went wrong."""
    lines = [m for m in (LINE.search(l) for l in log.splitlines()) if m]
    turns = [i for i, m in enumerate(lines) if m.group(2) == "turn"]
    if len(turns) != len(CORNERS):
        return "the run turned %d times, not at step 0's %d corners" % (len(turns), len(CORNERS))
    yaw = 0.0
    for at, (kind, side, heading) in zip(turns, CORNERS):
        turn = lines[at]
        corner = [m for m in lines[:at] if m.group(2) == "section" and int(m.group(1)) < int(turn.group(1))][-1]
        turned = (float(turn.group(5)) - yaw + 180.0) % 360.0 - 180.0
        if int(corner.group(6)) != kind or abs(turned - side) > 1.0 or int(turn.group(4)) != heading:
            return "frame %s: turned %.0f to heading %s after a kind %s section, not %d to %d after kind %d" % (
                turn.group(1), turned, turn.group(4), corner.group(6), side, heading, kind)
        yaw = float(turn.group(5))
    steps = [m for m in lines if m.group(2).startswith("step-")]
    if [m.group(2) for m in steps] != STEPS or int(steps[0].group(1)) < int(lines[turns[-1]].group(1)):
        return "the tutorial did not go from the last corner through steps 1 to 6 (%s)" % [m.group(2) for m in steps]
    shown = [m for m in lines if m.group(2) == "hint-1"]
    if len(shown) != 1 or not int(steps[0].group(1)) <= int(shown[0].group(1)) <= last_shot:
        return "step 1's hint was not shown once between the step's start and frame %d" % last_shot
    return check_hold(lines, taps) or check_last_steps(lines)


def check_hold(lines, taps):
    """None when step 3's hint came at once in the frame the run stopped for a
    target, the run stood there until the first tap, and the taps' throws hit
    the zone's three targets before step 3's checkpoint; else what went wrong."""
    shown = [i for i, m in enumerate(lines) if m.group(2) == "hint-3"]
    if len(shown) != 1:
        return "step 3's hint was shown %d times" % len(shown)
    hold = lines[shown[0]]
    entered = [m for m in lines[:shown[0]] if m.group(2) == "section"][-1]
    if entered.group(1) != hold.group(1):
        return "step 3's hint came on frame %s, not when the run entered section %s" % (hold.group(1),
                                                                                       entered.group(1))
    held = [m for m in lines[shown[0] + 1:] if int(m.group(1)) <= taps[0]]
    if not held or any(m.group(2) != "tick" or m.group(3) != hold.group(3) for m in held):
        return "the run did not hold for a target from frame %s to the tap at %d (%s)" % (
            hold.group(1), taps[0], [(m.group(1), m.group(2), m.group(3)) for m in held])
    hits = [int(m.group(1)) for m in lines if m.group(2) == "target-hit"]
    step4 = next(int(m.group(1)) for m in lines if m.group(2) == "step-4")
    if len(hits) != ZONE_TARGETS or not all(tap < hit < step4 for tap, hit in zip(taps, hits)):
        return "the taps at %s hit the zone's targets at %s, not each once before step 4 (frame %d)" % (
            taps, hits, step4)
    # The checkpoint pays the zone's reward in coins as step 4 begins.
    coins = lambda kind: int(COINS.search(next(m for m in lines if m.group(2) == kind).string).group(1))
    if coins("step-4") <= coins("target-hit"):
        return "step 3's checkpoint paid no reward (%d coins at step 4)" % coins("step-4")
    return None


def check_last_steps(lines):
    """None when steps 4, 5 and 6 each showed their hint once after they
    began, nothing went down, and step 6's hint ended the tutorial; else what
    went wrong."""
    kinds = [m.group(2) for m in lines]
    if "down" in kinds:
        return "the player went down during the tutorial"
    for step in (4, 5, 6):
        if kinds.count("hint-%d" % step) != 1 or kinds.index("hint-%d" % step) < kinds.index("step-%d" % step):
            return "step %d's hint was not shown once after the step began" % step
    if kinds.count("tutorial-end") != 1 or kinds.index("tutorial-end") < kinds.index("hint-6"):
        return "step 6's hint did not end the tutorial once (%d \"tutorial-end\" lines)" % kinds.count("tutorial-end")
    return None


def hint_shows(scene, picture, step, layout):
    """Whether the picture shows step `step`'s hint sprite at its place at full
    colour (its centre colour from the atlas layout)."""
    hint = find(next(g for g in scene["gameObjects"] if g["name"] == "Hud"), "Hud/TutorialHints/Step%d/Hint" % step)
    name = next(c for c in hint["components"] if c.get("script") == "UISprite")["fields"]["spriteName"]
    centre = next(s for s in json.load(open(layout))["sprites"] if s["name"] == name)["centre"][:3]
    x, y, _ = placed(scene, "Hud/TutorialHints/Step%d/Hint" % step)
    _, _, channels, rows = picture
    return near(pixel(rows, channels, x, y), centre)


def target_pixels(picture):
    """The pixels of the zone target's colour in the picture."""
    width, _, channels, rows = picture
    return sum(1 for row in rows for x in range(width) if near(row[x * channels:x * channels + 3], TARGET_RGB))


def main(player, builder, data, scene_path, events, work, reference):
    shots = {m.group(2): int(m.group(1)) for m in (SHOT.match(l) for l in open(events)) if m}
    for picture in PICTURES:
        if os.path.exists(os.path.join(work, picture)):
            os.remove(os.path.join(work, picture))
    bundle = os.path.join(work, "tutorial-bundle")
    home = run_check.fresh(os.path.join(work, "tutorial-app-home"))
    log, wrong = run_check.play(player, builder, data, scene_path, events, work, bundle, {"KEMRA_APP_ROOT": home},
                                frames=FRAMES)
    if wrong is not None:
        return fail(wrong, log)
    hints = [int(m.group(1)) for m in (HINT.search(l) for l in log.splitlines()) if m]
    if len(hints) != 1:
        return fail("step 0's hint was reported shown %d times" % len(hints), log)
    if not shots[PICTURES[0]] < hints[0] <= shots[PICTURES[1]]:
        return fail("step 0's hint was shown on frame %d, not between the screenshots" % hints[0], log)
    taps = [int(m.group(1)) for m in (TAP.match(l) for l in open(events)) if m and int(m.group(1)) > shots["step-done.png"]]
    said = check_corners(log, shots["step-done.png"], taps)
    if said is not None:
        return fail(said, log)
    said = run_check.check_pictures(reference, work, PICTURES)
    if said is not None:
        return fail(said, log)

    right, left = arrow_pixels(work, "junction-arrow.png", os.path.join(data, "UI", "Atlases", "Game.layout.json"))
    if right < ARROW_PIXELS or left > right // 10:
        return fail("the junction arrow: %d of its pixels right of the centre, %d left" % (right, left), log)
    right_before, _ = arrow_pixels(work, "tutorial-hint.png", os.path.join(data, "UI", "Atlases", "Game.layout.json"))
    if right_before >= ARROW_PIXELS:
        return fail("an arrow shows already on frame %d (%d pixels)" % (shots["tutorial-hint.png"], right_before),
                    log)

    scene = json.load(open(scene_path))
    hx, hy, hsize = placed(scene, "Hud/TutorialHints/Step0/Hint")
    px, py, psize = placed(scene, "Hud/Normal/PauseIcon")
    pictures = [run_check.read_png(os.path.join(work, p)) for p in PICTURES]
    _, _, channels, rows = pictures[1]
    # The sprite's centre, and a point on its border (2 px in from the left).
    icon_centre, icon_border = pixel(rows, channels, px, py), pixel(rows, channels, px - psize / 2 + 2, py)
    hint_centre, hint_border = pixel(rows, channels, hx, hy), pixel(rows, channels, hx - hsize / 2 + 2, hy)
    if near(icon_centre, icon_border):
        return fail("the pause icon's sprite shows no border to compare with (%s)" % icon_centre)
    if not near(hint_centre, icon_centre) or not near(hint_border, icon_border):
        return fail("the hint shows %s / %s where its sprite gives %s / %s" % (hint_centre, hint_border, icon_centre,
                                                                            icon_border))
    _, _, before_channels, before_rows = pictures[0]
    before = pixel(before_rows, before_channels, hx, hy)
    if near(before, icon_centre):
        return fail("the hint's sprite already shows on frame %d" % shots[PICTURES[0]])
    layout = os.path.join(data, "UI", "Atlases", "Game.layout.json")
    if target_pixels(pictures[PICTURES.index("zone-target.png")]) < TARGET_PIXELS:
        return fail("zone-target.png shows no zone target ahead")
    if not hint_shows(scene, pictures[PICTURES.index("step-6.png")], 6, layout) or \
            hint_shows(scene, pictures[PICTURES.index("tutorial-done.png")], 6, layout):
        return fail("step 6's hint is not in step-6.png, or still in tutorial-done.png")
    stored = run_check.read_preferences(home, bundle).get(TUTORIAL_KEY)
    if stored != TUTORIAL_DONE:
        return fail("the tutorial's end stored %r under \"%s\", not \"%s\"" % (stored, TUTORIAL_KEY, TUTORIAL_DONE))
    print("RunCheck.Tutorial: step 0's hint shows from frame %d (%s at its centre); four corners turned, three "
          "targets hit, steps 1 to 6 taught and the tutorial stored done" % (hints[0], hint_centre))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 8:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
