#pragma once

#include <string>

#include "Runtime/Objects/ScriptingTypes.h"
#include "Tools/PlayerDataBuilder/SceneReferences.h"

// Sets one described field value on a script instance, judged by the field's
// type through the class metadata: any kind the script-field serialization
// stores, arrays, lists, value types and serializable records included, and
// references through ResolveSceneReference. False with `error`
// ("\"field\": ...") for a field `script` does not serialize or a value that
// is not one of the field's type.
bool SetJsonScriptField(ScriptingObjectPtr instance, const std::string& script, const SceneFieldValue& value,
    const SceneObjects& objects, std::string& error);
