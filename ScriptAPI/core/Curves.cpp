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
    static InternalCallSlot<void(ScriptingObjectPtr, ScriptingArrayPtr)> s_Native;
    s_Native.Get("KemraEngine.AnimationCurve::Init(KemraEngine.Keyframe[])")(this, keys);
}

void AnimationCurve::Cleanup()
{
    static InternalCallSlot<void(ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.AnimationCurve::Cleanup()")(this);
}

void AnimationCurve::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self, [](covane::Object* object) { static_cast<AnimationCurve*>(object)->Cleanup(); }, "System.Object");
}

float AnimationCurve::Evaluate(float time)
{
    static InternalCallSlot<float(ScriptingObjectPtr, float)> s_Native;
    return s_Native.Get("KemraEngine.AnimationCurve::Evaluate(System.Single)")(this, time);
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
    static InternalCallSlot<void(ScriptingObjectPtr, int32_t, ::KeyframeTpl<float>*)> s_Native;
    ::KeyframeTpl<float> key;
    s_Native.Get("KemraEngine.AnimationCurve::INTERNAL_CALL_GetKey_Internal(KemraEngine.AnimationCurve,System.Int32,"
                 "KemraEngine.Keyframe&)")(self, index, &key);
    *value = Keyframe{key.time, key.value, key.inSlope, key.outSlope};
}

int32_t AnimationCurve::get_length()
{
    static InternalCallSlot<int32_t(ScriptingObjectPtr)> s_Native;
    return s_Native.Get("KemraEngine.AnimationCurve::get_length()")(this);
}

void Gradient::Construct()
{
    Init();
}

void Gradient::Init()
{
    static InternalCallSlot<void(ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.Gradient::Init()")(this);
}

void Gradient::Cleanup()
{
    static InternalCallSlot<void(ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.Gradient::Cleanup()")(this);
}

void Gradient::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self, [](covane::Object* object) { static_cast<Gradient*>(object)->Cleanup(); }, "System.Object");
}
}
