#pragma once

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/ScriptString.h"

// The attributes a script component class carries for the engine's component
// rules, read through AttributeHelperEngine when a component is added.
namespace KemraEngine
{
// The component's entry in the editor's add-component menu; the player reads
// nothing of it.
struct AddComponentMenu : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AddComponentMenu";
    covane::String* menuPath;
    int32_t order;

    void Construct(covane::String* path)
    {
        menuPath = path;
        order = 0;
    }
};

// A component class that the game object must hold first: added before the
// component when missing.
struct RequireComponent : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.RequireComponent";
    covane::TypeObject* requiredType0;
    covane::TypeObject* requiredType1;
    covane::TypeObject* requiredType2;

    void Construct(covane::TypeObject* requiredComponent) { requiredType0 = requiredComponent; }
};

// The class family of which a game object may hold one component only.
struct DisallowMultipleInclusion : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.DisallowMultipleInclusion";
    void Construct() {}
};
}
