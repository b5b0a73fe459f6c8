#pragma once

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "ScriptAPI/math/MathValueTypes.h"

// The script side of the engine's animation curve and colour gradient:
// handle classes whose first field points at the engine's native value,
// created by the constructor and freed by the finaliser.
namespace KemraEngine
{
struct AnimationCurve : covane::Object
{
    void* m_Ptr;  // the engine's curve
    static constexpr const char* kScriptTypeName = "KemraEngine.AnimationCurve";

    void Construct();
    // `keys` may be null: the curve then has none.
    void Init(covane::Array* keys);
    void Cleanup();
    static void Finalize(covane::Object* self);
};

struct Gradient : covane::Object
{
    void* m_Ptr;  // the engine's gradient
    static constexpr const char* kScriptTypeName = "KemraEngine.Gradient";

    void Construct();
    void Init();
    void Cleanup();
    static void Finalize(covane::Object* self);
};
}
