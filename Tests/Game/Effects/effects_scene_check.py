#!/usr/bin/env python3
"""Effects.SceneRoundTrip: every effect and camera script of the second group
as a script component of a scene description, built by the player-data
builder and played headless on Mesa.

    effects_scene_check.py PLAYER BUILDER DATA_FOLDER WORK

The scene (written here) has one camera per effect, each effect with its
shaders from Data/Shaders/ImageEffects (the mobile bloom with its material
from Data/Materials) and a stored field set away from its default, and one
object per camera or scene script. The check passes when the builder takes
every class and field, the player loads every object, no script raises, and
no effect reports a shader its device cannot run or disables itself (every
shader compiles on Mesa and every effect runs its chain).
Exits 0 when accepted, 1 when not.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "RunCheck"))
import run_check  # noqa: E402

FRAMES = 4
EVENTS = "# nothing to press\n"


def shader(name):
    return {"asset": "Shaders/ImageEffects/%s.shader" % name}


# Each effect: its class, its shader fields and one stored field.
EFFECTS = [
    ("HdrBloomEffect", {"mixShader": "BloomMix", "ghostShader": "BloomGhosts", "maskShader": "BloomMask",
                        "axisBlurShader": "BloomAxisBlur", "addShader": "BloomAdd", "streakShader": "BloomStreaks",
                        "brightPassShader": "BloomBrightPass"}, {"lensFlaresEnabled": True, "flareMode": 2}),
    ("TonemappingEffect", {"toneShader": "Tonemapping"}, {"toneMode": 6}),
    ("CurvesColorCorrectionEffect", {"simpleCurvesShader": "CurvesSimple", "depthCurvesShader": "CurvesDepth",
                                     "selectiveShader": "CurvesSelective"}, {"selectiveEnabled": True}),
    ("DepthOfFieldEffect", {"defocusShader": "DepthOfFieldDefocus", "defocusBlurShader": "DepthOfFieldBlur",
                            "bokehSpriteShader": "DepthOfFieldBokeh"}, {"dofQuality": 2, "focusDistance": 4}),
    ("ScatterDepthOfFieldEffect", {"scatterShader": "ScatterDepthOfField"}, {"scatterNearBlur": True}),
    ("TiltShiftEffect", {"tiltShader": "TiltShift"}, {"tiltBlurPasses": 3}),
    ("SunShaftsEffect", {"shaftShader": "SunShafts", "clearShader": "SunShaftsClear"}, {"shaftCombine": 1}),
    ("GlobalFogEffect", {"globalFogShader": "GlobalFog"}, {"fogStart": 2}),
    ("FullscreenAntialiasingEffect", {"aaShader%d" % i: n for i, n in enumerate(
        ["AntialiasingSimple", "AntialiasingEdge", "AntialiasingDiagonal", "AntialiasingDirectional",
         "AntialiasingNormals", "AntialiasingFast", "AntialiasingTwoPass"])}, {"aaMode": 6}),
    ("ContrastEnhanceEffect", {"enhanceCompositeShader": "ContrastComposite", "enhanceBlurShader": "ContrastBlur"},
     {"enhanceIntensity": 0.8}),
    ("CreaseEffect", {"creaseBlurShader": "CreaseBlur", "depthSampleShader": "CreaseDepth",
                      "creaseMixShader": "CreaseApply"}, {"creaseSoftness": 2}),
    ("GeometryEdgeDetectEffect", {"edgeShader": "EdgeDetectGeometry"}, {"edgeMode": 1}),
    ("FisheyeEffect", {"fishShader": "Fisheye"}, {"fishStrengthX": 0.2}),
    ("NoiseAndGrainEffect", {"grainShader": "NoiseAndGrain"}, {"grainFilter": 0}),
    ("ScreenOverlayEffect", {"screenOverlayShader": "ScreenOverlay"}, {"overlayBlend": 1}),
    ("VignetteAberrationEffect", {"vignetteMixShader": "VignetteMix", "vignetteBlurShader": "VignetteBlur",
                                  "aberrationShader": "ChromaticAberration"}, {"vignetteStrength": 0.5}),
    ("MobileBloomEffect", {}, {"mobileIntensity": 0.5, "mobileMaterial": {"asset": "Materials/MobileBloom.mat.json"}}),
    ("PostEffectsDrawing", {}, {}),
    ("CameraInfoComponent", {}, {}),
]
# Scripts that need no camera of their own, with one stored field each.
SCRIPTS = [
    ("MouseOrbitCamera", {"orbitDistance": 4}), ("SmoothFollowCamera", {"followHeight": 2}),
    ("SmoothLookAtCamera", {"lookSmooth": False}), ("RigidbodyMouseDrag", {"dragSpring": 20}),
    ("TriggerActionComponent", {"remainingTriggers": 3}), ("FirstPassEmptyBehaviourG", {}),
    ("FirstPassEmptyBehaviourH", {}),
]


def scene():
    objects = []
    for name, shaders, fields in EFFECTS:
        stored = dict(fields)
        stored.update({field: shader(file) for field, file in shaders.items()})
        objects.append({"name": name, "components": [
            {"class": "Transform", "m_LocalPosition": [0, 0, -10]},
            {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0.2, 0.3, 0.4, 1]},
            {"class": "MonoBehaviour", "script": name, "fields": stored}]})
    for name, fields in SCRIPTS:
        objects.append({"name": name, "components": [
            {"class": "Transform"}, {"class": "MonoBehaviour", "script": name, "fields": fields}]})
    objects.append({"name": "Quad", "components": [
        {"class": "Transform", "m_LocalScale": [4, 4, 1]},
        {"class": "MeshFilter", "m_Mesh": {"asset": "Meshes/Quad.primitive.json"}},
        {"class": "MeshRenderer", "m_Materials": [{"asset": "Materials/White.mat.json"}]}]})
    return {"gameObjects": objects}


def main(argv):
    if len(argv) != 5:
        print(__doc__)
        return 2
    player, builder, data, work = argv[1:5]
    os.makedirs(work, exist_ok=True)
    scene_path = os.path.join(work, "effects-scene.json")
    with open(scene_path, "w") as out:
        json.dump(scene(), out, indent=1)
    events = os.path.join(work, "effects-scene.events")
    with open(events, "w") as out:
        out.write(EVENTS)
    log, wrong = run_check.play(player, builder, data, scene_path, events, work,
                                os.path.join(work, "effects-scene-bundle"), frames=FRAMES, screen="96x64")
    count = len(EFFECTS) + len(SCRIPTS) + 1
    problems = []
    if wrong is not None:
        problems.append(wrong)
    if "First scene loaded: %d game object(s)" % count not in log:
        problems.append("the scene did not load its %d objects" % count)
    for text in ("is not supported on this platform", "has been disabled", "Missing shader", "Unsupported:",
                 "compilation failed", "failed compiling"):
        if text in log:
            problems.append("the log says \"%s\"" % text)
    if problems:
        sys.stderr.write(log)
        print("Effects.SceneRoundTrip: " + "; ".join(problems))
        return 1
    print("Effects.SceneRoundTrip: %d effects and %d scripts built, loaded and run" % (len(EFFECTS), len(SCRIPTS)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
