#pragma once

#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

// What adding a script component adds first: the components its class's
// RequireComponent marks name (over the class and its bases below
// MonoBehaviour, read from the registered metadata), that the game object
// does not hold yet, each inserted before the component that requires it,
// as adding the component in a running game would.
void AddRequiredComponents(const std::string& script, SceneGameObjectDescription& gameObject);
