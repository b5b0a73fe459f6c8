#pragma once

#include <string>
#include <vector>

#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"
#include "Tools/PlayerDataBuilder/SceneReferences.h"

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

// Gives `component` (script entry `entry` of game object `index`) an instance
// of its script class, constructed, and sets the entry's field values. False
// with `error` ("FILE: PATH: MonoBehaviour(Class): "field": ...") for a field
// the class does not serialize, a value that is not one of the field's type,
// or a reference that names no fitting object.
bool SetSceneScriptFields(MonoBehaviour& component, const SceneObjects& objects, size_t index, size_t entry,
    std::string& error);
// Gives `component` its instance only (the target of other fields).
void CreateSceneScriptInstance(MonoBehaviour& component, const char* scriptClass);
