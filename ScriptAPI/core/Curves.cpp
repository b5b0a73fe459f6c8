#include "ScriptAPI/core/Curves.h"

#include "Platform/ScriptRuntime/Invoker.h"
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
