#pragma once

#include "ScriptAPI/core/EngineAssembly.h"

// The script-side bases of components, script components and script data
// objects. Their members that need the engine come with the component and
// behaviour families; here they are the classes game scripts derive from and
// the engine looks up by name.
namespace KemraEngine
{
struct Component : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Component";
};

struct Behaviour : Component
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Behaviour";
};

// Base of every script component.
struct MonoBehaviour : Behaviour
{
    static constexpr const char* kScriptTypeName = "KemraEngine.MonoBehaviour";
};

// Base of every script data object. Its engine object is made when the
// engine creates the instance (a script constructor binds none yet).
struct ScriptableObject : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.ScriptableObject";
};

// Base of the animator's state behaviours.
struct StateMachineBehaviour : ScriptableObject
{
    static constexpr const char* kScriptTypeName = "KemraEngine.StateMachineBehaviour";
};
}
