#!/usr/bin/env python3
"""Writes the ambient scenery check: Data/Checks/RunAmbient.json, the run
scene of Data/Scenes/Run.json with an ambient spawner of the first theme and
a camera looking straight down at the ground, and the nine ambient prefabs
of that theme (Data/Run/Resources/Ambient/Theme1/*Prefab.json): flat unlit
quads of one colour, 8 x 8 units, a little above the ground so they show over
the world's pieces. Run it from the repository root after Run.json changes;
the output is committed. Tests/Game/Gameplay/ambient_check.py reads the
camera from the description it writes."""

import copy
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "Data")
RESOURCES = os.path.join(DATA, "Run", "Resources")
NAMES = ["Tree1", "Tree2", "Tree3", "Tree4", "Rock1", "Rock2", "Bush1", "Bush2", "Bush3"]
ITEM_SIZE = 8.0
ITEM_HEIGHT = 1.0
CAMERA_POSITION = [0, 1000, 300]
CAMERA_SIZE = 600
# A quarter turn about x: a quad that faces -z faces up, a camera looks down.
QUARTER_TURN_X = [0.70710678, 0, 0, 0.70710678]


def write(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


def item(name):
    return {"gameObject": {"name": name, "components": [
        {"class": "Transform", "m_LocalPosition": [0, 0, 0]},
        {"class": "MonoBehaviour", "script": "AmbientItem"}],
        "children": [{"name": "Quad", "components": [
            {"class": "Transform", "m_LocalPosition": [0, ITEM_HEIGHT, 0], "m_LocalRotation": QUARTER_TURN_X,
             "m_LocalScale": [ITEM_SIZE, ITEM_SIZE, 1]},
            {"class": "MeshFilter", "m_Mesh": {"asset": "Meshes/Quad.primitive.json"}},
            {"class": "MeshRenderer", "m_Materials": [{"asset": "Materials/RunAmbient.mat.json"}]}]}]}}


def scene():
    run = json.load(open(os.path.join(DATA, "Scenes", "Run.json")))
    objects = []
    for game_object in run["gameObjects"]:
        game_object = copy.deepcopy(game_object)
        if game_object["name"] == "Main Camera":
            # The run camera keeps following; the check camera is the main one.
            del game_object["tag"]
            for component in game_object["components"]:
                if component["class"] == "Camera":
                    component["m_Enabled"] = False
        objects.append(game_object)
    objects.append({"name": "Check Camera", "tag": "MainCamera", "components": [
        {"class": "Transform", "m_LocalPosition": CAMERA_POSITION, "m_LocalRotation": QUARTER_TURN_X},
        {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1], "m_Depth": 10, "orthographic": True,
         "orthographic size": CAMERA_SIZE, "near clip plane": 1, "far clip plane": 2000,
         "m_CullingMask": {"m_Bits": 1}}]})
    objects.append({"name": "Ambient", "components": [
        {"class": "Transform", "m_LocalPosition": [0, 0, 0]},
        {"class": "MonoBehaviour", "script": "AmbientSpawner", "fields": {"theme": 1}}]})
    return {"gameObjects": objects}


def main():
    write(os.path.join(DATA, "Materials", "RunAmbient.mat.json"),
          {"shader": "Shaders/Unlit-Color.shader", "colors": {"_Color": [1, 0, 1, 1]}})
    for name in NAMES:
        write(os.path.join(RESOURCES, "Ambient", "Theme1", name + "Prefab.json"), item(name))
    write(os.path.join(DATA, "Checks", "RunAmbient.json"), scene())
    return 0


if __name__ == "__main__":
    sys.exit(main())
