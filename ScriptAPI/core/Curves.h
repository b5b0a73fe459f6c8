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
    // A curve through `keys` (of Keyframe; null: none).
    void ConstructWithKeys(covane::Array* keys) { Init(keys); }
    // `keys` may be null: the curve then has none.
    void Init(covane::Array* keys);
    void Cleanup();
    static void Finalize(covane::Object* self);
    float Evaluate(float time);
    // A copy of the key; an index outside the keys raises
    // IndexOutOfRangeException "GetKey".
    Keyframe get_Item(int32_t index) { return GetKey_Internal(index); }
    Keyframe GetKey_Internal(int32_t index);
    static void INTERNAL_CALL_GetKey_Internal(AnimationCurve* self, int32_t index, Keyframe* value);
    int32_t get_length();
};

struct Gradient : covane::Object
{
    void* nativeGradient;  // the engine's gradient; zero after clean-up
    static constexpr const char* kScriptTypeName = "KemraEngine.Gradient";

    void Construct();
    void Init();
    void Cleanup();
    static void Finalize(covane::Object* self);
};
}
