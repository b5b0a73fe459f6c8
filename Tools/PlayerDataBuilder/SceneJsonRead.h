#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

// The pieces of reading a scene description that the walk of a parsed tree
// (a prefab's game object) and the reader that builds a scene while its text
// is parsed (SceneJsonStream.h) share, so both judge and word alike.

// Where a problem lies, built up as the reader descends: the file, then the
// game object's path, the component and the key.
struct ScenePlace
{
    std::string file;
    std::string path;
    std::string component;

    // "FILE: PATH: COMPONENT: \"KEY\": ", each part left out while empty.
    std::string Describe(const std::string& key) const;
};

// Deeper hierarchies are refused: every level costs the build its path.
constexpr size_t kMaxHierarchyDepth = 1000;

// The refusal of a game object `name` whose children would be deeper than kMaxHierarchyDepth.
std::string DescribeTooDeepHierarchy(const ScenePlace& place, const std::string& name);

// The refusal of an entry of a list of game objects that is no object; `place.path` is the father's path.
std::string DescribeNotAGameObject(const ScenePlace& place);

// Whether `object` (a game object's JSON object) names itself with a name
// a path can hold: non-empty text without NUL characters.
bool HasUsableName(const nlohmann::json& object);

// One game object's own keys and components into `gameObject` (its
// "children" are judged only for being an array), its path under
// `parentPath` set in `place` and in `gameObject`; `parent` is the index of
// its father in the scene (-1 for a root).
bool ReadOneGameObject(const nlohmann::json& object, const std::string& parentPath, int parent, ScenePlace& place,
    SceneGameObjectDescription& gameObject, std::string& error);

// The father the game objects of a list hang under: its index in the scene
// (-1 for the scene's roots), its path and the depth of the list's game
// objects (1 for the roots).
struct GameObjectsFather
{
    int index = -1;
    std::string path;
    size_t depth = 1;
};

// The game objects `roots` lists and all their children, appended to `scene`
// every father before its children, in the order the description gives them.
// The walk keeps its own stack: a hierarchy of any depth is read (and a too
// deep one refused) without recursion.
bool ReadGameObjects(const std::vector<const nlohmann::json*>& roots, const GameObjectsFather& father, ScenePlace& place,
    std::vector<SceneGameObjectDescription>& scene, std::string& error);

// "levelManagers": [{"class": "RenderSettings", "m_Fog": true}, ...]; the
// build judges classes and fields.
bool ReadLevelManagers(const nlohmann::json& list, const ScenePlace& place, std::vector<SceneComponentDescription>& out,
    std::string& error);
