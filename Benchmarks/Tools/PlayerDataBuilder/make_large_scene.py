#!/usr/bin/env python3
"""Writes a large scene description for measuring the player-data builder.

The scene has the benchmark's form (PlayerDataBuilderBenchmark.cpp): game
objects in groups of 100 under a root each, every one a game object, a
transform with stored fields and a mesh filter (three objects), written
with one space of indentation as hand-kept descriptions are.

    make_large_scene.py OUT.json [GAME_OBJECTS]

The default 170,032 game objects make 510,096 scene objects in about 54 MB
of text (the builder's memory figures in docs/content.md are for it);
34,000 make the 10.8 MB scene.
"""
import json
import sys


def scene(count):
    roots = []
    made = 0
    while made < count:
        root = {"name": f"Group{made}",
                "components": [{"class": "Transform", "m_LocalPosition": [made, 1.25, -2]},
                               {"class": "MeshFilter"}],
                "children": []}
        made += 1
        for k in range(99):
            if made >= count:
                break
            root["children"].append({
                "name": f"Child{made}", "layer": made % 32,
                "components": [{"class": "Transform", "m_LocalPosition": [k, 0.125, 3.5], "m_LocalScale": [1, 2, 1]},
                               {"class": "MeshFilter"}]})
            made += 1
        roots.append(root)
    return {"gameObjects": roots}


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 170032
    with open(sys.argv[1], "w") as out:
        json.dump(scene(count), out, indent=1)


if __name__ == "__main__":
    main()
