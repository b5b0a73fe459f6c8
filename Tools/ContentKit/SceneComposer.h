#pragma once

// The scene composer: a scene description put together from prefabs, other
// scene descriptions and game objects of its own, as a composition file
// lists them. Scene descriptions hold no prefab, so a screen or the HUD is
// described once, in its prefab, and copied into each scene that shows it.
//
// A composition is a JSON object:
//
//   {"output": "Scenes/level1.json",
//    "parts": [
//        {"objects": [{"name": "UI"}]},
//        {"scene": "Scenes/Run.json"},
//        {"prefab": "Prefabs/Screens/MainMenu.json", "parent": "UI"}],
//    "links": [
//        {"at": "Run", "script": "RunController", "field": "hud", "value": {"ref": "Hud"}}]}
//
// A part is game objects of the composition's own ("objects"), a scene
// description's root game objects ("scene"), a prefab's root ("prefab"), or
// the scene another composition makes ("composition": a check scene is the
// game's scene with a probe). Each part's root game objects go, in order, at the scene's root or under
// the game object of the composed scene its "parent" names. A reference
// inside a part names the part's own game objects (by its path from the
// part's root, or by a name unique in the part) and is rewritten to the
// copy's full path in the scene, so two copies of one path never bind to
// each other's objects. A link sets one field of one component after the
// parts are placed: the references no part can hold (one screen naming
// another), resolved in the whole composed scene.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

// Reads a file of the content folder by its path there; false when it
// cannot be read.
using ContentReader = std::function<bool(const std::string& path, std::string& bytes)>;

struct ComposedScene
{
    std::string path; // the composition's "output", a path of the content folder
    std::string text; // the scene description, as the kit writes it
};

// Composes the scene `compositionText` describes, reading its parts through
// `read`. On failure `error` is one line naming the part's file, the game
// object and the key that could not be placed.
bool ComposeScene(const std::string& compositionText, const ContentReader& read, ComposedScene& scene,
    std::string& error);

// The kit's text of a description: values that fit on a line of 120
// characters stay on it, longer ones open one line per entry.
std::string FormatDescriptionJson(const nlohmann::ordered_json& value);
