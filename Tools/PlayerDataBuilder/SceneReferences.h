#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Objects/ScriptingTypes.h"
#include "Runtime/Objects/GameObject.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

// The scene's game objects by their description's index, as built.
struct SceneObjects
{
    const std::vector<SceneGameObjectDescription>* scene;
    std::vector<GameObject*> gameObjects;
    // The imported asset a path under the content folder names; false with
    // a message when there is none. Null: assets cannot be named.
    std::function<bool(const std::string& path, Object*& found, std::string& error)> findAsset;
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
