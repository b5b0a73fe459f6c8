#include "ScriptAPI/particles/Particles.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/math/Mathf.h"

namespace KemraEngine
{
using namespace covane;

namespace
{

using SystemCallback = bool (*)(ParticleSystem*);

// The children of `transform` in order: a child without a live particle
// system ends its branch; `callback` answering true ends the walk.
bool IterateRecursive(Transform* transform, SystemCallback callback)
{
    const int32_t count = transform->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = transform->GetChild(i);
        auto* system = ScriptCast<ParticleSystem>(child->get_gameObject()->GetComponent(TypeOf<ParticleSystem>()));
        if (!Object::op_Implicit(system))
            continue;
        if (callback(system))
            return true;
        IterateRecursive(child, callback);
    }
    return false;
}

bool Iterate(ParticleSystem* self, bool recurse, SystemCallback callback)
{
    bool result = callback(self);
    if (recurse)
        result = IterateRecursive(static_cast<Transform*>(self->get_transform()), callback) || result;
    return result;
}
}

#define PARTICLE_NATIVE(Signature, key) \
    static InternalCallSlot<Signature> s_Native; \
    return s_Native.Get(key)

bool ParticleSystem::Internal_Play(ParticleSystem* system)
{
    static InternalCallSlot<void(ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.ParticleSystem::Internal_Play(KemraEngine.ParticleSystem)")(system);
    return false;
}

bool ParticleSystem::Internal_Stop(ParticleSystem* system)
{
    static InternalCallSlot<void(ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.ParticleSystem::Internal_Stop(KemraEngine.ParticleSystem)")(system);
    return false;
}

void ParticleSystem::Play(bool withChildren)
{
    Iterate(this, withChildren, &Internal_Play);
}

void ParticleSystem::Stop(bool withChildren)
{
    Iterate(this, withChildren, &Internal_Stop);
}

void ParticleSystem::Emit(int32_t count)
{
    PARTICLE_NATIVE(void(ScriptingObjectPtr, int32_t),
        "KemraEngine.ParticleSystem::INTERNAL_CALL_Emit(KemraEngine.ParticleSystem,System.Int32)")(this, count);
}

void ParticleEmitter::set_emit(bool value)
{
    PARTICLE_NATIVE(void(ScriptingObjectPtr, bool),
        "KemraEngine.ParticleEmitter::set_emit(KemraEngine.ParticleEmitter,System.Boolean)")(this, value);
}

float ParticleEmitter::get_minEmission()
{
    PARTICLE_NATIVE(float(ScriptingObjectPtr),
        "KemraEngine.ParticleEmitter::get_minEmission(KemraEngine.ParticleEmitter)")(this);
}

float ParticleEmitter::get_maxEmission()
{
    PARTICLE_NATIVE(float(ScriptingObjectPtr),
        "KemraEngine.ParticleEmitter::get_maxEmission(KemraEngine.ParticleEmitter)")(this);
}

int32_t ParticleEmitter::get_particleCount()
{
    PARTICLE_NATIVE(int32_t(ScriptingObjectPtr),
        "KemraEngine.ParticleEmitter::get_particleCount(KemraEngine.ParticleEmitter)")(this);
}

void ParticleEmitter::set_enabled(bool value)
{
    PARTICLE_NATIVE(void(ScriptingObjectPtr, bool),
        "KemraEngine.ParticleEmitter::set_enabled(KemraEngine.ParticleEmitter,System.Boolean)")(this, value);
}

void ParticleEmitter::Emit2(int32_t count)
{
    PARTICLE_NATIVE(void(ScriptingObjectPtr, int32_t),
        "KemraEngine.ParticleEmitter::Emit2(KemraEngine.ParticleEmitter,System.Int32)")(this, count);
}

void ParticleEmitter::Emit()
{
    const float count = Random::Range(get_minEmission(), get_maxEmission());
    Emit2(static_cast<int32_t>(count));
}

namespace
{
constexpr MethodDef kSystemMethods[] = {
    COVANE_METHOD(ParticleSystem, Internal_Play, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(ParticleSystem, Internal_Stop, kMethodPrivate | kMethodStatic),
    COVANE_METHOD_NAMED("Play", static_cast<void (ParticleSystem::*)(bool)>(&ParticleSystem::Play), kMethodPublic),
    COVANE_METHOD_NAMED("Play", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::Play), kMethodPublic),
    COVANE_METHOD_NAMED("Stop", static_cast<void (ParticleSystem::*)(bool)>(&ParticleSystem::Stop), kMethodPublic),
    COVANE_METHOD_NAMED("Stop", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::Stop), kMethodPublic),
    COVANE_METHOD(ParticleSystem, Emit, kMethodPublic),
};
constexpr MethodDef kEmitterMethods[] = {
    COVANE_METHOD(ParticleEmitter, set_emit, kMethodPublic),
    COVANE_METHOD(ParticleEmitter, get_minEmission, kMethodPublic),
    COVANE_METHOD(ParticleEmitter, get_maxEmission, kMethodPublic),
    COVANE_METHOD(ParticleEmitter, get_particleCount, kMethodPublic),
    COVANE_METHOD(ParticleEmitter, set_enabled, kMethodPublic),
    COVANE_METHOD(ParticleEmitter, Emit, kMethodPublic),
    COVANE_METHOD(ParticleEmitter, Emit2, kMethodPublic),
};
KEMRA_ENGINE_CLASS(ParticleSystemClass, WithMethods(DeclareEngineClass("KemraEngine", "ParticleSystem",
    "KemraEngine.Component", kTypePublic | kTypeSealed, sizeof(ParticleSystem)), kSystemMethods))
KEMRA_ENGINE_CLASS(ParticleEmitterClass, WithMethods(DeclareEngineClass("KemraEngine", "ParticleEmitter",
    "KemraEngine.Component", kTypePublic, sizeof(ParticleEmitter)), kEmitterMethods))
}
}
