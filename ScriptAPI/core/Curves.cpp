/*
 * Forwards the script-side curve and gradient to the engine through internal calls that are passed
 * the script object itself. Every constructor goes through Init, and both finalisers hand Cleanup
 * to a shared helper, so what Init sets up is given back when the object is collected. Reading a
 * key takes a longer path: the result comes back through an address and is then converted from the
 * engine's key type.
 */
#include "ScriptAPI/core/Curves.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/core/HandleFinalizer.h"

namespace KemraEngine
{
using namespace covane;

void AnimationCurve::Construct()
{
    Init(nullptr);
}

void AnimationCurve::Init(covane::Array* keys)
{
    KEMRA_INTERNAL_CALL("KemraEngine.AnimationCurve::Init(KemraEngine.Keyframe[])",
        void(ScriptingObjectPtr, ScriptingArrayPtr))(this, keys);
}

void AnimationCurve::Cleanup()
{
    KEMRA_INTERNAL_CALL("KemraEngine.AnimationCurve::Cleanup()", void(ScriptingObjectPtr))(this);
}

void AnimationCurve::Finalize(covane::Object* self)
{
    // The finaliser receives a plain object, so the callback casts it back before calling Cleanup.
    // The name at the end matches the parent that DeclaredClasses.cpp declares for this class.
    FinalizeHandleObject(
        self, [](covane::Object* object) { static_cast<AnimationCurve*>(object)->Cleanup(); }, "System.Object");
}

float AnimationCurve::Evaluate(float time)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.AnimationCurve::Evaluate(System.Single)",
        float(ScriptingObjectPtr, float))(this, time);
}

Keyframe AnimationCurve::GetKey_Internal(int32_t index)
{
    Keyframe key{};
    INTERNAL_CALL_GetKey_Internal(this, index, &key);
    return key;
}

void AnimationCurve::INTERNAL_CALL_GetKey_Internal(AnimationCurve* self, int32_t index, Keyframe* value)
{
    // The native writes the engine's key, whose four floats are the script key's.
    ::KeyframeTpl<float> key;
    // The caller's key is written only after the native returns, so an exception for a bad index
    // leaves it unchanged.
    KEMRA_INTERNAL_CALL("KemraEngine.AnimationCurve::INTERNAL_CALL_GetKey_Internal(KemraEngine.AnimationCurve,System.Int32,"
                 "KemraEngine.Keyframe&)",
        void(ScriptingObjectPtr, int32_t, ::KeyframeTpl<float>*))(self, index, &key);
    *value = Keyframe{key.time, key.value, key.inSlope, key.outSlope};
}

int32_t AnimationCurve::get_length()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.AnimationCurve::get_length()", int32_t(ScriptingObjectPtr))(this);
}

void Gradient::Construct()
{
    Init();
}

void Gradient::Init()
{
    KEMRA_INTERNAL_CALL("KemraEngine.Gradient::Init()", void(ScriptingObjectPtr))(this);
}

void Gradient::Cleanup()
{
    KEMRA_INTERNAL_CALL("KemraEngine.Gradient::Cleanup()", void(ScriptingObjectPtr))(this);
}

void Gradient::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self, [](covane::Object* object) { static_cast<Gradient*>(object)->Cleanup(); }, "System.Object");
}
}
