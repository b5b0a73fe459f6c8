#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Objects/ScriptingTypes.h"
#include "Runtime/Objects/GameObject.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

// The hierarchy paths and names of a scene's game objects, by their
// description's index, kept in one block: references still find what they
// name once a large scene's descriptions are let go game object by game
// object (every description's own strings would keep their memory).
class SceneGameObjectNames
{
public:
    explicit SceneGameObjectNames(const std::vector<SceneGameObjectDescription>& scene);

    size_t size() const { return m_NameSizes.size(); }
    std::string_view Path(size_t index) const
    {
        return std::string_view(m_Text).substr(m_PathStarts[index], m_PathStarts[index + 1] - m_PathStarts[index]);
    }
    // A path ends in its game object's name.
    std::string_view Name(size_t index) const
    {
        const std::string_view path = Path(index);
        return path.substr(path.size() - m_NameSizes[index]);
    }

private:
    std::string m_Text;
    std::vector<size_t> m_PathStarts;
    std::vector<uint32_t> m_NameSizes;
};

// The scene's game objects by their description's index, as built.
struct SceneObjects
{
    const std::vector<SceneGameObjectDescription>* scene;
    std::vector<GameObject*> gameObjects;
    // The imported asset a path under the content folder names; false with
    // a message when there is none. Null: assets cannot be named.
    std::function<bool(const std::string& path, Object*& found, std::string& error)> findAsset;
    // When set, references find game objects here instead of in `scene`,
    // whose descriptions may have been let go.
    const SceneGameObjectNames* names = nullptr;
};

// The class registry's ID of a class by its name ("Transform"), -1 for none.
int FindClassIDByName(const std::string& name);

// The object a reference names among the objects of the scene that `fits`
// accepts: {"ref": "Root/Child"} names a game object by its hierarchy path
// (or by its name, when no other game object has it); with "class" (a
// class of the class registry, or a script class) one of its components of
// that class. Without "class": the game object itself when it fits, else its
// one fitting component. {"asset": "Text/intro.txt"} names an imported
// asset by its path under the content folder. False with `error` for a
// reference that names nothing, two objects, or nothing that fits.
bool ResolveSceneReference(const SceneObjects& objects, const nlohmann::json& reference,
    const std::function<bool(Object&)>& fits, Object*& found, std::string& error);

// A script class by its full name ("Namespace.Class"), null when none is loaded.
ScriptingClassPtr EngineClass(const char* fullName);
