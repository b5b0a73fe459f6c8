#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Objects/GameObject.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

class MonoManager;
class MonoBehaviour;

// The scene's script field values, set on constructed script instances so
// that the script components are stored with them. Each JSON value is
// judged by the field's type through the class metadata: whole numbers in
// range, numbers, true/false, text, arrays, value types and serializable
// records (an object by field name, a value type also an array in field
// order), and for a field of an engine object a reference (see
// ResolveSceneReference) or null.

// True when some component of the scene is given a field value.
bool SceneHasFieldValues(const std::vector<SceneGameObjectDescription>& scene);

// Scripting started for the build and stopped again at the end of the
// scope, with a script manager that opens `assemblies`. Main thread only.
class SceneScriptingScope
{
public:
    explicit SceneScriptingScope(const std::vector<std::string>& assemblies);
    ~SceneScriptingScope();
    SceneScriptingScope(const SceneScriptingScope&) = delete;
    SceneScriptingScope& operator=(const SceneScriptingScope&) = delete;

private:
    MonoManager* m_Manager;
};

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

// Gives `component` (script entry `entry` of game object `index`) an instance
// of its script class, constructed, and sets the entry's field values. False
// with `error` ("FILE: PATH: MonoBehaviour(Class): "field": ...") for a field
// the class does not serialize, a value that is not one of the field's type,
// or a reference that names no fitting object.
bool SetSceneScriptFields(MonoBehaviour& component, const SceneObjects& objects, size_t index, size_t entry,
    std::string& error);
// Gives `component` its instance only (the target of other fields).
void CreateSceneScriptInstance(MonoBehaviour& component, const char* scriptClass);
