#!/usr/bin/env python3
"""Writes the run's content descriptions: the section prefab, one world
piece per content name the section generator can ask for, their colour
materials, the pickups of every kind, theme 3's border decoration with its
flag prefab, the world's two texture sets, the connector ramp and the run
scene (Data/Scenes/Run.json), whose HUD is the one of
Data/Scenes/hud-check.json. Run from the repository root; the output is
committed, so run it again after changing the content names or this file.

Every piece is a 60 x 60 slab at its theme's height with an area polygon
over the whole square and a marker holder with two markers. Straight pieces
of theme 1 carry two obstacles: a hurdle (high, 4 units: a jump clears it)
across the left lane and a barrier (high and deadly, 60 units) across the
right lane; the centre lane is free.

The player's costume is a resource prefab (Run/Resources/Costumes/Runner):
a box with one legacy clip per move the character plays, each a single
position curve of the box. The HUD is drawn by its own orthographic UI
camera on the UI layer, which the run camera does not draw; its sprites are
on the game atlas (Data/UI/Atlases/Game.layout.json)."""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_game_skin import png_bytes  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "Data")
RESOURCES = os.path.join(DATA, "Run", "Resources")
CUBE = {"asset": "Meshes/Cube.primitive.json"}
# How long each tutorial step's hint stays fully shown (steps 0-8; 7 and 8
# are the two mode hints).
HINT_DISPLAY_TIMES = [3, 3, 3, 4, 3, 3, 3, 4, 4]

THEME_HEIGHTS = {"1": 0.0, "2": 15.0, "3": -15.0, "4": -15.0, "5": 0.0, "6": 15.0}
COLOURS = {
    "MiniGameTarget": [0.85, 0.3, 0.25, 1],
    "MiniGameProjectile": [0.95, 0.95, 0.95, 1],
    # The world's materials draw their mode's texture as it is.
    "RunGround": [1, 1, 1, 1],
    "RunHigh": [1, 1, 1, 1],
    "RunLow": [1, 1, 1, 1],
    "RunHurdle": [0.95, 0.8, 0.1, 1],
    "RunBarrier": [0.85, 0.1, 0.1, 1],
    "RunCostume": [0.95, 0.95, 0.95, 1],
    "RunRamp": [0.55, 0.55, 0.6, 1],
    "RunDecoration": [0.4, 0.25, 0.5, 1],
    "RunFlag": [0.95, 0.45, 0.1, 1],
}
# The world's textures by mode and texture kind (0-7; 7 is the ground under
# the camera), the run object's environment texture table: a 4 x 4 checker
# of two shades each, the alternative mode's cold where the normal mode's
# are warm. File names "Textures/Run/<Normal|Alt><kind>.png", each sampled
# point by point (its squares stay sharp however near) and kept readable, so
# that a render record can carry its texels to the reference.
TEXTURE_KINDS = 8
TEXTURE_SETS = {
    "Normal": [(120, 96, 64), (90, 120, 70), (70, 110, 60), (140, 120, 90), (110, 80, 120), (230, 200, 90),
               (150, 150, 150), (60, 130, 70)],
    "Alt": [(60, 70, 140), (50, 90, 150), (40, 60, 120), (90, 80, 160), (130, 60, 170), (90, 220, 230),
            (110, 110, 160), (30, 50, 110)],
}
# The world's shared materials (the shared material swapper's sources) carry
# the properties the mode switch sets on their copies: the two values it
# saves and restores, and the texture property, which has no texture until
# the run gives it the mode's texture of the material's kind.
WORLD_MATERIALS = ["RunGround", "RunHigh", "RunLow"]
WORLD_MATERIAL_VALUES = {"_FogScale": 1.0, "_Cutoff": 0.5}
WORLD_MATERIAL_TEXTURE = "_MainTex"
WORLD_SHADER = "Shaders/Run-World.shader"
TEXTURE_SETTINGS = {"filter": 0, "readable": True}
# The decoration's flag, a prefab its post's attachment puts on top of it.
FLAG_PREFAB = "Prefabs/Run/Flag.json"
# The pickups by kind (PooledEntity's prefab names): a cube of its own colour
# each, its edge in units.
PICKUPS = [
    (1, "Coin", [1.0, 0.85, 0.0, 1], 2.0),
    (2, "CoinStack", [1.0, 0.6, 0.0, 1], 2.0),
    (3, "CoinBag", [1.0, 0.35, 0.0, 1], 2.0),
    (4, "Bonus", [0.0, 0.9, 0.9, 1], 3.0),
    (5, "Shield", [0.2, 0.4, 1.0, 1], 3.0),
    (6, "Magnet", [0.9, 0.0, 0.9, 1], 3.0),
    (7, "Boost", [0.0, 1.0, 0.3, 1], 3.0),
    (8, "ModeSwitch", [1.0, 1.0, 1.0, 1], 3.0),
    (9, "Attractor", [0.5, 0.5, 0.5, 1], 2.0),
    (10, "EventToken", [0.6, 0.2, 0.1, 1], 3.0),
]
# Coins 5 points a unit of value, spinning; the zone upgrade's tables by level.
TARGET_HIT_POINTS = [5, 10, 15, 20, 25, 30]
ZONE_REWARD_COINS = [50, 75, 100, 125, 150, 200]
UI_LAYER = 5
EVERY_LAYER = 0xFFFFFFFF
GAME_ATLAS = {"asset": "Prefabs/UI/GameAtlas.json"}
# The HUD's sprites that show something: name -> (sprite, position, size).
PAUSE_ICON = "Hud/Normal/PauseIcon"
HUD_SPRITES = {
    PAUSE_ICON: ("frame", (130, 90, 0), 32),
    "Hud/ItemA/Icon": ("frame-thin", (-130, -90, 0), 24),
    "Hud/ItemB/Icon": ("frame-thin", (130, -90, 0), 24),
}
# The tutorial's hint groups, one per step (0-8) under the HUD's
# "TutorialHints": a sprite each, at its place on the 320 x 240 HUD; the run
# controller tints and shows the group of the step being taught.
TUTORIAL_HINTS = [("frame", (0, 60, 0), 48), ("frame", (-90, 0, 0), 40), ("frame", (90, 0, 0), 40),
                  ("frame-thin", (0, 40, 0), 40), ("frame", (0, 60, 0), 40), ("frame", (0, -60, 0), 40),
                  ("frame-thin", (0, 60, 0), 48), ("tile", (0, 40, 0), 40), ("tile", (0, 40, 0), 40)]
# The costume's clips, each one curve of the box "Body" (the character plays
# them by these names): wrap mode, then (time, y) keys of the box's height.
COSTUME_CLIPS = {
    "run": (2, [(0, 1.0), (0.25, 1.4), (0.5, 1.0)]),
    "jump": (8, [(0, 1.0), (0.3, 2.0), (0.6, 1.0)]),
    "stumble": (1, [(0, 1.0), (0.1, 0.6), (0.4, 1.0)]),
    "slide": (1, [(0, 1.0), (0.2, 0.2)]),
    "slideLoop": (2, [(0, 0.2), (0.5, 0.2)]),
    "throw": (1, [(0, 1.0), (0.15, 1.3), (0.3, 1.0)]),
}


# The run's fog presets, eight values each: far plane, density, start, end and
# colour (r, g, b, a): the menu, the game's start and the mode switch's two.
# The colour is the camera's sky, which the fog's colour also clears to.
SKY = (0.55, 0.75, 0.95, 1.0)
FOG_PRESETS = [(1500.0, 0.002, 300.0, 1400.0) + SKY, (1500.0, 0.003, 250.0, 1300.0) + SKY,
               (1500.0, 0.004, 200.0, 1200.0) + SKY, (1500.0, 0.003, 250.0, 1300.0) + SKY]
# The game service's six leaderboards, in the order of the profile record's values.
LEADERBOARD_IDS = ["kemra.run.best-score", "kemra.run.best-distance", "kemra.run.best-points",
                   "kemra.run.zone-hits", "kemra.run.runs", "kemra.run.total-distance"]


# The target mini-game: far from the track, seen by its own orthographic
# camera while its screen is open. The prizes sum to 1.
MINI_GAME_AT = (10000, 0, 0)
MINI_GAME_PRIZES = [("Points500", 4, 500, 0.35, 1), ("Points1000", 4, 1000, 0.25, 1),
                    ("Points2500", 4, 2500, 0.1, 1), ("Multiplier2", 2, 2, 0.15, 2),
                    ("ItemA", 1, 0, 0.1, 2), ("ItemB", 3, 0, 0.05, 2)]


def mini_game_target():
    """The prefab "MiniGame/Target": a body cube the projectile is thrown at,
    the anchor of its prize label, a hit effect and the collider the event
    camera's taps hit."""
    body = box("Body", (0, 0, 0), (60, 60, 60), "MiniGameTarget")
    projectile = box("Projectile", (0, 0, -40), (12, 12, 12), "MiniGameProjectile")
    projectile["components"][2]["m_Enabled"] = False
    projectile["components"].append({"class": "MonoBehaviour", "script": "MiniGameProjectile"})
    return {"gameObject": {"name": "Target", "components": [
        transform(), {"class": "BoxCollider", "m_Size": [60, 60, 60]},
        {"class": "MonoBehaviour", "script": "MiniGameTarget",
         "fields": {"body": {"ref": "Body"}, "labelAnchor": {"ref": "LabelAnchor"},
                    "hitEffect": {"ref": "HitEffect", "class": "ParticleSystem"},
                    "projectile": {"ref": "Projectile"}}}],
        "children": [body, {"name": "LabelAnchor", "components": [transform((0, 45, -40))]},
                     {"name": "HitEffect", "components": [transform(), {"class": "ParticleSystem"}]},
                     projectile]}}


# The mini-game's screen, in its own units: its camera's fitter shows 480
# units across (one unit a pixel on a 480 x 320 screen), the origin at the
# screen's centre. Each widget: position of its top left corner, size, colour
# (8-bit channels, the atlas's white sprite tinted).
MINI_GAME_FONT = {"asset": "Fonts/Resources/UIFonts/Latin.json"}
MINI_GAME_WIDGETS = {
    "Bar": ((-240, 160), (480, 36), (230, 140, 30)),
    "Tries": ((-230, -114), (120, 32), (60, 130, 210)),
    "Buy": ((-230, -114), (120, 32), (40, 160, 80)),
    "Close": ((120, -114), (110, 32), (220, 40, 40)),
}


def widget_sprite(name, depth, extra=()):
    (x, y), (w, h), colour = MINI_GAME_WIDGETS[name]
    return {"name": name, "components": [
        transform((x, y, 0), (w, h, 1)),
        {"class": "MonoBehaviour", "script": "UISprite",
         "fields": {"atlas": GAME_ATLAS, "spriteName": "white", "pivot": 0, "depth": depth,
                    "color": [c / 255 for c in colour] + [1]}},
        *extra]}


def widget_label(name, position, size, pivot=0):
    return {"name": name, "components": [
        transform(position + (0,), (size, size, 1)),
        {"class": "MonoBehaviour", "script": "UILabel",
         "fields": {"font": MINI_GAME_FONT, "text": "", "pivot": pivot, "depth": 4, "color": [1, 1, 1, 1]}}]}


def widget_button(name, function):
    # A tap on the button's rectangle (its collider spans the sprite from the
    # top left pivot) sends the message to the controller.
    return widget_sprite(name, 2, [{"class": "BoxCollider", "m_Size": [1, 1, 0], "m_Center": [0.5, -0.5, 0]},
        {"class": "MonoBehaviour", "script": "UIButtonMessage",
         "fields": {"target": {"ref": "MiniGame"}, "functionName": function}}])


def mini_game_screen():
    """The panel that slides in when the game opens: the run's score and the
    coins to spend on the bar, the free tries while some are left (the pay
    panel, which slides away without them), the price of the next pick in
    their place after them, and the close button."""
    tries_at = MINI_GAME_WIDGETS["Tries"][0]
    buy_at = MINI_GAME_WIDGETS["Buy"][0]
    return {"name": "Show", "components": [transform()], "children": [
        widget_sprite("Bar", 1),
        {"name": "Score", "components": [transform()], "children": [widget_label("Label", (-230, 152), 20)]},
        {"name": "Coins", "components": [transform()], "children": [widget_label("Label", (110, 152), 20)]},
        {"name": "Pay", "components": [transform()], "children": [
            {"name": "FreeTries", "components": [transform()], "children": [
                widget_sprite("Tries", 2), widget_label("Label", (tries_at[0] + 10, tries_at[1] - 6), 20)]}]},
        {"name": "BuyPanel", "components": [transform()], "children": [
            widget_button("Buy", "RefreshPrice"), widget_label("Label", (buy_at[0] + 10, buy_at[1] - 6), 20)]},
        widget_button("Close", "EndIfNoTries")]}


def mini_game():
    # Each prize's label is a copy of the screen's empty prize label.
    prizes = [{"name": name, "kind": kind, "amount": amount, "weight": weight, "soundClass": sound,
               "labelPrefab": {"ref": "MiniGame/PrizeLabel", "class": "UILabel"}}
              for name, kind, amount, weight, sound in MINI_GAME_PRIZES]
    rect = lambda name, position, size: {"name": name, "components": [
        transform(position), {"class": "MonoBehaviour", "script": "UIRect", "fields": {"size": list(size)}}]}
    return {"name": "MiniGame", "components": [transform(MINI_GAME_AT),
        {"class": "MonoBehaviour", "script": "UIPanel"},
        {"class": "MonoBehaviour", "script": "MiniGameController",
         "fields": {"prizeTable": prizes, "targetParent": {"ref": "MiniGame/Targets"},
                    "playArea": {"ref": "MiniGame/PlayArea", "class": "UIRect"},
                    "collectionArea": {"ref": "MiniGame/Collection", "class": "UIRect"},
                    "counterEffect": {"ref": "MiniGame/Counter", "class": "ParticleSystem"},
                    "showPanel": {"ref": "MiniGame/Show"}, "payPanel": {"ref": "MiniGame/Show/Pay"},
                    "scoreLabelRoot": {"ref": "MiniGame/Show/Score"}, "coinLabelRoot": {"ref": "MiniGame/Show/Coins"},
                    "buyPanel": {"ref": "MiniGame/Show/BuyPanel"},
                    "freeTriesPanel": {"ref": "MiniGame/Show/Pay/FreeTries"}}}],
        "children": [
            {"name": "Targets", "components": [transform()]},
            rect("PlayArea", (-240, 150, 0), (480, 300)),
            rect("Collection", (190, 120, 0), (40, 220)),
            {"name": "Counter", "components": [transform((-200, 140, 0)), {"class": "ParticleSystem"}]},
            widget_label("PrizeLabel", (0, 0), 24, pivot=4),
            mini_game_screen(),
            {"name": "Camera", "components": [
                transform((0, 0, -600)),
                {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0.2, 0.25, 0.35, 1], "m_Depth": 2, "orthographic": True,
                 "orthographic size": 120, "near clip plane": 1, "far clip plane": 1200,
                 "m_CullingMask": {"m_Bits": EVERY_LAYER & ~(1 << UI_LAYER)}},
                {"class": "MonoBehaviour", "script": "MiniGameCameraFitter",
                 "fields": {"pixelHeight": 240, "designWidth": 480}},
                # Taps reach the targets' and buttons' colliders through it.
                {"class": "MonoBehaviour", "script": "UICamera"}]}]}


def content_names():
    source = open(os.path.join(ROOT, "Game", "Gameplay", "SectionGenerator.cpp")).read()
    block = re.search(r"kContentNames\[\] = \{(.*?)\};", source, re.S).group(1)
    return re.findall(r'"([^"]+)"', block)


def theme_of(name):
    match = re.search(r"T(\d)", name)
    return match.group(1) if match else "1"


def material(name):
    return {"asset": "Materials/%s.mat.json" % name}


def transform(position=(0, 0, 0), scale=None):
    t = {"class": "Transform", "m_LocalPosition": list(position)}
    if scale is not None:
        t["m_LocalScale"] = list(scale)
    return t


def square(half_x, half_z, centre_x=0.0, centre_z=0.0):
    return [{"x": centre_x - half_x, "y": centre_z - half_z}, {"x": centre_x + half_x, "y": centre_z - half_z},
            {"x": centre_x + half_x, "y": centre_z + half_z}, {"x": centre_x - half_x, "y": centre_z + half_z}]


def area(points):
    return {"class": "MonoBehaviour", "script": "AreaPolygon", "fields": {"points": points}}


def box(name, position, scale, colour):
    return {"name": name, "components": [transform(position, scale), {"class": "MeshFilter", "m_Mesh": CUBE},
                                         {"class": "MeshRenderer", "m_Materials": [material(colour)]}]}


def obstacle(name, height_at, lane_x, lane_z, kind):
    # Both are high: a jump over 4 units clears a hurdle, nothing clears a
    # barrier; a hurdle trips the player, a barrier downs it.
    hurdle = kind == "hurdle"
    height = 4.0 if hurdle else 60.0
    marker = {"class": "MonoBehaviour", "script": "ObstacleMarker",
              "fields": {"guide": False, "high": True, "deadly": not hurdle, "height": height}}
    shape_height = 1.0 if hurdle else 4.0
    return {"name": name, "components": [transform((lane_x, height_at, lane_z)), marker, area(square(4.0, 2.5))],
            "children": [box("Shape", (0, shape_height / 2, 0), (8, shape_height, 1.5),
                             "RunHurdle" if hurdle else "RunBarrier")]}


def piece(name):
    theme = theme_of(name)
    height = THEME_HEIGHTS.get(theme, 0.0)
    colour = "RunHigh" if "High" in name else "RunLow" if "Low" in name else "RunGround"
    children = [box("Slab", (0, height - 0.5, 0), (60, 1, 60), colour)]
    markers = []
    for m, kind in enumerate((1, 3)):
        children.append({"name": "Marker%d" % m, "components": [
            transform((0, height, -15 + 30 * m)),
            {"class": "MonoBehaviour", "script": "PlacementMarker", "fields": {"markerKind": kind}}]})
        markers.append({"ref": "%s/Marker%d" % (leaf(name), m), "class": "PlacementMarker"})
    straight = re.search(r"Normal|Early", name) and theme == "1"
    if straight:
        children.append(obstacle("Hurdle", height, -6.0, -10.0, "hurdle"))
        children.append(obstacle("Barrier", height, 6.0, 10.0, "barrier"))
    return {"gameObject": {"name": leaf(name), "components": [
        transform(), area(square(30.0, 30.0)),
        {"class": "MonoBehaviour", "script": "MarkerHolder", "fields": {"markers": markers}}],
        "children": children}}


def leaf(name):
    return name.split("/")[-1]


def clip_path(name):
    return "Animations/Run/%s.anim.json" % name


def costume():
    clips = [{"asset": clip_path(name)} for name in COSTUME_CLIPS]
    return {"gameObject": {"name": "Runner", "components": [
        transform(), {"class": "Animation", "m_Animation": clips[0], "m_Animations": clips,
                      "m_PlayAutomatically": True}],
        "children": [box("Body", (0, 1, 0), (2, 4, 2), "RunCostume"), throw_anchor()]}}


def throw_anchor():
    # Where the runner's throws start. Each throw flies a copy of the anchor
    # taken from the projectile pool, the copy's shape shown; the anchor's
    # own shape stays hidden on the runner.
    shape = box("Shape", (0, 0, 0), (1.5, 1.5, 1.5), "MiniGameProjectile")
    shape["active"] = False
    return {"name": "ThrowAnchor", "components": [transform((0, 3, 0)), {
        "class": "MonoBehaviour", "script": "OrbitingProjectile",
        "fields": {"spinFactor": 1.0, "trailPrefab": {"ref": "ThrowTrail"}}}],
        "children": [shape, {"name": "ThrowTrail", "active": False, "components": [transform()]}]}


def costume_clip(name):
    wrap, keys = COSTUME_CLIPS[name]
    return {"name": name, "legacy": True, "wrapMode": wrap,
            "positionCurves": [{"path": "Body", "keys": [[t, 0, y, 0] for t, y in keys]}]}


def pickup(kind, name, colour, size):
    value = 5 * kind if kind <= 3 else 0
    return {"gameObject": {"name": "Pickup" + name, "components": [
        transform(), {"class": "MonoBehaviour", "script": "PooledEntity",
                      "fields": {"pickupKind": kind, "pickupValue": value}}],
        "children": [box("Shape", (0, 0, 0), (size, size, size), "RunPickup%d" % kind)]}}


def zone_target():
    # A target of the target zone: hit or missed, never deadly. Its effect is
    # copied from the inactive "Effect" child and carried on the anchor above
    # the cube.
    marker = {"class": "MonoBehaviour", "script": "ObstacleMarker",
              "fields": {"guide": False, "high": True, "deadly": False, "height": 6.0}}
    entity = {"class": "MonoBehaviour", "script": "EffectEntity",
              "fields": {"hopSpeed": 80.0, "useGround": True, "anchor": {"ref": "Anchor", "class": "Transform"},
                         "effectPrefab": {"ref": "Effect"}}}
    return {"gameObject": {"name": "EffectEntity", "components": [transform(), entity, marker, area(square(2.0, 2.0))],
        "children": [box("Shape", (0, 2.0, 0), (4.0, 4.0, 4.0), "RunPickup10"),
                     {"name": "Anchor", "components": [transform((0, 4.0, 0))]},
                     {"name": "Effect", "active": False, "components": [
                         transform(), {"class": "MonoBehaviour", "script": "SectionData"}]}]}}


def offset_prop():
    # A parts entity that wobbles about a point above its holder.
    return {"gameObject": {"name": "RandomOffsetEntity", "components": [
        transform(), {"class": "MonoBehaviour", "script": "RandomOffsetEntity",
                      "fields": {"homeLocalPosition": {"x": 0.0, "y": 8.0, "z": 0.0}}}],
        "children": [box("Shape", (0, 0, 0), (1.5, 1.5, 1.5), "RunPickup4")]}}


def connector_ramp():
    """The ramp a connector puts between sections of different height: a
    slab along z with the guide widget the run shows on it."""
    return {"name": "ConnectorRamp", "active": False, "components": [transform()], "children": [
        box("Slab", (0, 0.25, 0), (12, 0.5, 26), "RunRamp"),
        {"name": "Guide", "components": [transform((0, 1, 0)), {"class": "MonoBehaviour", "script": "UISprite"}]}]}


def decoration():
    """Theme 3's border decoration: two posts beside the track, a lamp
    swinging from an arm of the left one."""
    height = THEME_HEIGHTS["3"]
    lamp = {"name": "Lamp", "components": [
        transform((-22, height + 6, 0)),
        {"class": "MonoBehaviour", "script": "PendulumRotator",
         "fields": {"swingAxis": {"x": 0.0, "y": 0.0, "z": 1.0}, "swingAmplitude": 20.0, "swingFrequency": 0.5}}],
        "children": [box("Shade", (0, -1.5, 0), (1.5, 3, 1.5), "RunDecoration")]}
    return {"gameObject": {"name": "Decoration", "components": [transform()], "children": [
        box("PostLeft", (-26, height + 3, 0), (2, 6, 2), "RunDecoration"),
        box("PostRight", (26, height + 3, 0), (2, 6, 2), "RunDecoration"),
        box("Arm", (-23.5, height + 6, 0), (5, 0.6, 0.6), "RunDecoration"), lamp,
        # The flag stands where this holder stands in the world, on top of
        # the right post wherever the piece is placed.
        {"name": "FlagHolder", "components": [
            transform((26, height + 6, 0)),
            {"class": "MonoBehaviour", "script": "PrefabAttachment", "fields": {"attachedPrefab": {"asset": FLAG_PREFAB}}}]}]}}


def flag():
    """A pole with a cloth at its top, standing on its origin."""
    return {"gameObject": {"name": "Flag", "components": [transform()], "children": [
        box("Pole", (0, 2, 0), (0.4, 4, 0.4), "RunDecoration"),
        box("Cloth", (-1.7, 3.2, 0), (3, 1.6, 0.3), "RunFlag")]}}


def decoration_check():
    """Checks/DecorationFlag.json: the decoration placed as a section places
    it, under a piece moved off the origin and turned a quarter about y,
    seen from beside its right post, where the flag must stand."""
    quarter = [0, -0.70710678, 0, 0.70710678]
    piece = {"name": "Piece", "components": [
        dict(transform((120, 15, 60)), m_LocalRotation=[0, 0.70710678, 0, 0.70710678])],
        "children": [decoration()["gameObject"]]}
    camera = {"name": "Main Camera", "tag": "MainCamera", "components": [
        dict(transform((150, 6, 40)), m_LocalRotation=quarter),
        {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": list(SKY), "field of view": 60,
         "near clip plane": 1, "far clip plane": 200}]}
    return {"gameObjects": [camera, piece]}


def texture_path(mode, kind):
    return "Textures/Run/%s%d.png" % (mode, kind)


def environment_textures():
    for mode, colours in TEXTURE_SETS.items():
        for kind, (r, g, b) in enumerate(colours):
            dark = (r * 3 // 4, g * 3 // 4, b * 3 // 4, 255)
            rows = [[(r, g, b, 255) if (x + y) % 2 == 0 else dark for x in range(4)] for y in range(4)]
            path = os.path.join(DATA, texture_path(mode, kind))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(png_bytes(4, 4, rows))
            write(path + ".texture.json", TEXTURE_SETTINGS, compact=True)


def texture_table():
    return {"class": "MonoBehaviour", "script": "EnvironmentTextureTable", "fields": {
        "normalTextures": [{"asset": texture_path("Normal", k)} for k in range(TEXTURE_KINDS)],
        "altTextures": [{"asset": texture_path("Alt", k)} for k in range(TEXTURE_KINDS)]}}


# The audio controller's sources, each on a child of Services: name, loops.
AUDIO_SOURCES = [("musicSource", "Music", True), ("effectsSource", "Effects", False),
                 ("footstepSource", "Footsteps", True), ("coinSource", "Coins", False),
                 ("powerupLoopSource", "PowerupLoop", True), ("magnetLoopSource", "MagnetLoop", True),
                 ("shieldLoopSource", "ShieldLoop", True), ("slowMotionLoopSource", "SlowMotionLoop", True),
                 ("voiceSource", "Voice", False)]
# Clips the controller names: the four music tracks and the footsteps
# (Tools/ContentKit/make_run_sounds.py writes them).
AUDIO_CLIPS = {"menuMusicClip": "Music1", "secondMusicClip": "Music2", "runMusicClip": "Music3",
               "miniGameMusicClip": "Music4", "footstepClip": "Footstep1", "footstepClipKind4": "Footstep2",
               "footstepClipKind6": "Footstep3", "footstepClipNamed": "Footstep4"}
LOOP_CLIPS = {"powerupLoopSource": 15, "magnetLoopSource": 16, "shieldLoopSource": 17, "slowMotionLoopSource": 18}


def sound(name):
    return {"asset": "Run/Resources/Sounds/%s.wav" % name}


def services():
    """The audio helper and controller with the controller's sources: flat
    (not placed in space) and silent until the controller plays them."""
    children = []
    fields = {"effectPrefix": "Sounds/Effect", "voicePrefix": "Sounds/Voice", "player": {"ref": "Player"}}
    for field, name, loop in AUDIO_SOURCES:
        source = {"class": "AudioSource", "m_PlayOnAwake": False, "Loop": loop, "m_Volume": 1.0,
                  "panLevelCustomCurve": {"m_Curve": [{"time": 0, "value": 0, "inSlope": 0, "outSlope": 0}]}}
        if field in LOOP_CLIPS:
            source["m_audioClip"] = sound("Effect%d" % LOOP_CLIPS[field])
        children.append({"name": name, "components": [transform(), source]})
        fields[field] = {"ref": "Services/" + name, "class": "AudioSource"}
    for field, name in AUDIO_CLIPS.items():
        fields[field] = sound(name)
    return {"name": "Services", "components": [transform(), {"class": "AudioListener"},
                                               {"class": "MonoBehaviour", "script": "AudioHelper"},
                                               {"class": "MonoBehaviour", "script": "AudioController", "fields": fields}],
            "children": children}


def powerup_arrow():
    """The marker beside the runner while a speed power-up runs: a world-space
    panel with one arrow sprite, 40 units at the arrow's scale (8 units beside
    a runner of scale 1), facing the run camera; hidden until a power-up."""
    sprite = {"name": "Sprite", "components": [
        transform((0, 0, 0), (40, 40, 1)),
        {"class": "MonoBehaviour", "script": "UISprite", "m_Enabled": False,
         "fields": {"atlas": GAME_ATLAS, "spriteName": "arrow-up", "pivot": 4, "depth": 1}}]}
    return {"name": "PowerupArrow", "components": [
        transform(), {"class": "MonoBehaviour", "script": "UIPanel"},
        {"class": "MonoBehaviour", "script": "PowerupArrow",
         "fields": {"arrowPlayer": {"ref": "Player"}, "arrowLookTarget": {"ref": "Main Camera", "class": "RunCamera"},
                    "arrowWidget": {"ref": "PowerupArrow/Sprite", "class": "UISprite"}}}],
        "children": [sprite]}


def on_layer(game_object, layer):
    game_object["layer"] = layer
    for child in game_object.get("children", []):
        on_layer(child, layer)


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


def hud(borrowed):
    """The check scene's HUD scaled to the screen by a UI root of its own,
    on the UI layer, with sprites on the game atlas."""
    panel = json.loads(json.dumps(borrowed))
    panel["components"].append({"class": "MonoBehaviour", "script": "UIRoot", "fields": {"automatic": True}})
    panel.setdefault("children", []).append(tutorial_hints())
    for path, (sprite, position, size) in HUD_SPRITES.items():
        widget = find(panel, path)
        for component in widget["components"]:
            if component["class"] == "Transform":
                component.update(transform(position, (size, size, 1)))
            elif component.get("script") == "UISprite":
                component["fields"] = {"atlas": GAME_ATLAS, "spriteName": sprite, "depth": 1}
    # The pause icon is the HUD's pause button: a tap asks the HUD, which
    # asks the run controller for its special panel (the pause screen).
    find(panel, PAUSE_ICON)["components"] += [
        {"class": "BoxCollider", "m_Size": [1, 1, 0]},
        {"class": "MonoBehaviour", "script": "UIButtonMessage",
         "fields": {"target": {"ref": "Hud"}, "functionName": "OnPauseButton"}}]
    on_layer(panel, UI_LAYER)
    return panel


def hud_sprite(borrowed):
    """The HUD's pooled sprite (pickups flying to the counters, the junction
    arrows): its image on the game atlas, 32 pixels, on the UI layer."""
    sprite = json.loads(json.dumps(borrowed))
    image = find(sprite, "HudPickupSprite/Image")
    for component in image["components"]:
        if component["class"] == "Transform":
            component.update(transform((0, 0, 0), (32, 32, 1)))
        elif component.get("script") == "UISprite":
            component["fields"] = dict(component.get("fields", {}), atlas=GAME_ATLAS)
    on_layer(sprite, UI_LAYER)
    return sprite


def tutorial_hints():
    """The HUD's hint groups: "TutorialHints/Step<n>", each with its sprite."""
    steps = []
    for step, (sprite, position, size) in enumerate(TUTORIAL_HINTS):
        steps.append({"name": "Step%d" % step, "components": [transform()], "children": [
            {"name": "Hint", "components": [transform(position, (size, size, 1)),
             {"class": "MonoBehaviour", "script": "UISprite",
              "fields": {"atlas": GAME_ATLAS, "spriteName": sprite, "depth": 2}}]}]})
    return {"name": "TutorialHints", "components": [transform()], "children": steps}


def tutorial_hint_roots():
    return [{"ref": "Hud/TutorialHints/Step%d" % step} for step in range(len(TUTORIAL_HINTS))]


def write(path, value, compact=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        json.dump(value, out, indent=None if compact else 1)
        out.write("\n")


def scene(stand_in_screens=()):
    """The run's objects; `stand_in_screens` go where the run check wants
    them (the game scene composes the real screens beside the run)."""
    hud_check = json.load(open(os.path.join(DATA, "Scenes", "hud-check.json")))
    borrowed = {g["name"]: g for g in hud_check["gameObjects"]}
    objects = [
        services(),
        borrowed["Profile"],
        # The run's object pools, each named as its pool.
        *[{"name": pool, "components": [transform(), {"class": "MonoBehaviour", "script": "PrefabLoader"}]}
          for pool in ("PooledEntities", "Sections", "SectionContent")],
        hud_sprite(borrowed["HudPickupSprite"]), borrowed["PipBack"], borrowed["PipFront"],
        {"name": "Materials", "components": [transform(), {"class": "MonoBehaviour", "script": "SharedMaterialSwapper",
            "fields": {"sourceMaterials": [material("RunGround"), material("RunHigh"), material("RunLow")]}}]},
        mini_game(),
        *stand_in_screens,
        {"name": "Player", "tag": "Player", "components": [transform((0, 0, -12.5)),
            {"class": "MonoBehaviour", "script": "PlayerCharacter",
             "fields": {"groundTracking": True, "costumeResourceNames": ["Costumes/Runner"]}}]},
        {"name": "GroundFrame", "components": [transform(), {"class": "MonoBehaviour", "script": "GameEntity"},
                                               area(square(30.0, 30.0))]},
        {"name": "Pivot", "components": [transform()]},
        {"name": "GridFollower", "components": [transform()]},
        {"name": "Main Camera", "tag": "MainCamera", "components": [
            transform((90, 110, 150)),
            {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0.55, 0.75, 0.95, 1],
             "field of view": 60, "near clip plane": 1, "far clip plane": 1500,
             "m_CullingMask": {"m_Bits": EVERY_LAYER & ~(1 << UI_LAYER)}},
            {"class": "MonoBehaviour", "script": "RunCamera",
             "fields": {"pivot": {"ref": "Pivot", "class": "Transform"}, "target": {"ref": "Player"},
                        "gridFollower": {"ref": "GridFollower", "class": "Transform"}}},
            # The glow is the run controller's camera effect, which its quality
            # rule turns on in the alternative mode only; the colour boost
            # waits, off, for whoever wants the brighter frame.
            {"class": "MonoBehaviour", "script": "BloomThresholdEffect", "m_Enabled": False},
            {"class": "MonoBehaviour", "script": "ColorBoostQuad", "m_Enabled": False}]},
        {"name": "Input", "components": [transform(), {"class": "MonoBehaviour", "script": "TouchTiltInput"},
                                         {"class": "MonoBehaviour", "script": "TouchInputReader",
                                          "fields": {"target": {"ref": "Input", "class": "TouchTiltInput"}}}]},
        {"name": "UI Camera", "layer": UI_LAYER, "components": [
            transform((0, 0, -10)),
            {"class": "Camera", "m_ClearFlags": 3, "m_Depth": 1, "orthographic": True, "orthographic size": 1,
             "near clip plane": 0.3, "far clip plane": 100, "m_CullingMask": {"m_Bits": 1 << UI_LAYER}},
            {"class": "MonoBehaviour", "script": "UICamera"}]},
        hud(borrowed["Hud"]),
        powerup_arrow(),
        connector_ramp(),
        {"name": "Run", "components": [transform(), {"class": "MonoBehaviour", "script": "DeviceQualityPreset"},
            {"class": "MonoBehaviour", "script": "RunController",
             "fields": {"runAnchor": {"ref": "Player"}, "inputController": {"ref": "Input", "class": "TouchTiltInput"},
                        "hud": {"ref": "Hud", "class": "HudScreen"},
                        "runCamera": {"ref": "Main Camera", "class": "RunCamera"},
                        "hintTargetIndicator": {"ref": "Hud/Indicator", "class": "HudIndicator"},
                        "audio": {"ref": "Services", "class": "AudioController"},
                        "groundFrame": {"ref": "GroundFrame", "class": "GameEntity"},
                        "connectorPrefab": {"ref": "ConnectorRamp"},
                        "targetHitPointsByLevel": TARGET_HIT_POINTS,
                        "zoneRewardCoinsByLevel": ZONE_REWARD_COINS,
                        "fogPresets": [v for preset in FOG_PRESETS for v in preset],
                        "leaderboardIds": LEADERBOARD_IDS,
                        "cameraEffectType": "BloomThresholdEffect",
                        "hintDisplayTimes": HINT_DISPLAY_TIMES,
                        "tutorialHintRoots": tutorial_hint_roots()}}, texture_table()]},
    ]
    return {"gameObjects": objects}


def main():
    for name, colour in COLOURS.items():
        description = {"shader": "Shaders/Unlit-Color.shader", "colors": {"_Color": colour}}
        if name in WORLD_MATERIALS:
            description.update(shader=WORLD_SHADER, floats=WORLD_MATERIAL_VALUES,
                               textures={WORLD_MATERIAL_TEXTURE: None})
        write(os.path.join(DATA, "Materials", name + ".mat.json"), description)
    write(os.path.join(RESOURCES, "Sections", "Section.json"), {"gameObject": {"name": "Section", "active": False,
        "components": [transform(), {"class": "MonoBehaviour", "script": "SectionGenerator"}]}})
    write(os.path.join(RESOURCES, "Costumes", "Runner.json"), costume())
    for name in COSTUME_CLIPS:
        write(os.path.join(DATA, clip_path(name)), costume_clip(name))
    for name in content_names():
        write(os.path.join(RESOURCES, "World", name + ".json"), piece(name), compact=True)
    write(os.path.join(RESOURCES, "World", "T3", "Decoration.json"), decoration(), compact=True)
    write(os.path.join(DATA, FLAG_PREFAB), flag(), compact=True)
    write(os.path.join(DATA, "Checks", "DecorationFlag.json"), decoration_check())
    environment_textures()
    for kind, name, colour, size in PICKUPS:
        write(os.path.join(DATA, "Materials", "RunPickup%d.mat.json" % kind),
              {"shader": "Shaders/Unlit-Color.shader", "colors": {"_Color": colour}})
        write(os.path.join(RESOURCES, "Pickups", "Pickup%sPrefab.json" % name), pickup(kind, name, colour, size),
              compact=True)
    write(os.path.join(RESOURCES, "MiniGame", "Target.json"), mini_game_target())
    write(os.path.join(RESOURCES, "Pickups", "EffectEntityPrefab.json"), zone_target(), compact=True)
    write(os.path.join(RESOURCES, "Parts", "RandomOffsetEntity.json"), offset_prop(), compact=True)
    write(os.path.join(DATA, "Scenes", "Run.json"), scene())
    # The run check keeps bare end screens: the objectives screen a finished
    # run opens (which saves its results) and the store the mini-game sends a
    # player short of coins to.
    end_screens = [
        {"name": "Objectives", "components": [transform(), {"class": "MonoBehaviour", "script": "ObjectivesScreen"}]},
        {"name": "Store", "components": [transform(), {"class": "MonoBehaviour", "script": "StoreScreen"}]}]
    check = scene(end_screens)
    check["gameObjects"].append({"name": "RunCheck", "components": [transform(), {
        "class": "MonoBehaviour", "script": "RunCheckProbe", "fields": {"skipTutorial": True}}]})
    for game_object in check["gameObjects"]:
        if game_object["name"] == "Run":
            game_object["components"][2]["fields"]["tutorialOverride"] = True
    write(os.path.join(DATA, "Checks", "RunCheck.json"), check)
    # The tutorial's check scene: the run scene with the probe and the same
    # end screens, and the tutorial taught as on a first start, so that a
    # run can go on from the tutorial to its end.
    tutorial = scene(end_screens)
    tutorial["gameObjects"].append({"name": "RunCheck", "components": [transform(), {
        "class": "MonoBehaviour", "script": "RunCheckProbe", "fields": {"skipTutorial": False}}]})
    write(os.path.join(DATA, "Checks", "RunTutorial.json"), tutorial)
    write(os.path.join(DATA, "Materials", "RunFloor.mat.json"),
          {"shader": "Shaders/Unlit-Texture.shader", "colors": {"_Color": [1, 1, 1, 1]}, "textures": {"_MainTex": None}})
    write(os.path.join(DATA, "Checks", "ModeSwitch.json"), mode_switch_check(end_screens))
    return 0


def mode_switch_check(end_screens):
    """The world mode switch's check scene: the run check scene with the
    keyboard input, which its probe switches on as a development machine
    has it (N starts the switch), and a floor far below the track under the
    camera's grid follower: the run controller's ground renderer, drawn with
    its texture unlit, so that a picture shows which mode's ground texture
    (kind 7) the world holds."""
    check = scene(end_screens)
    check["gameObjects"].append({"name": "RunCheck", "components": [transform(), {
        "class": "MonoBehaviour", "script": "RunCheckProbe", "fields": {"skipTutorial": True, "enableKeys": True}}]})
    check["gameObjects"].append({"name": "Keys", "components": [
        transform(), {"class": "MonoBehaviour", "script": "KeyMouseInput"}]})
    for game_object in check["gameObjects"]:
        if game_object["name"] == "Run":
            game_object["components"][2]["fields"]["tutorialOverride"] = True
        if game_object["name"] == "GridFollower":
            game_object["children"] = [box("Floor", (0, -40, 0), (4000, 1, 4000), "RunFloor")]
    return check


if __name__ == "__main__":
    sys.exit(main())
