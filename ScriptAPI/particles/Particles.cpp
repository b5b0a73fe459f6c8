/*
 * Plays, stops and emits particles for scripts by forwarding to engine natives, and declares the
 * particle classes to the script runtime. Play and Stop work through a delegate: each fetches a
 * callback made on first use, IterateParticleSystems hands it the system itself, and the recursive
 * walk may then hand it the systems below. Call runs the two cached callbacks directly and sends
 * other delegates through the runtime. The callback's answer steers the walk, because true ends it
 * early. The tables at the end bind script names to these functions and to the two shared callback
 * slots.
 */
#include "ScriptAPI/particles/Particles.h"

#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/math/Mathf.h"

namespace KemraEngine
{
using namespace covane;

// Both slots stay null until CachedCallback fills them. kSystemFields gives the runtime their
// addresses, so the script-side static fields and the comparisons in Call use the same storage.
Delegate* ParticleSystem::s_PlayCallback = nullptr;
Delegate* ParticleSystem::s_StopCallback = nullptr;

namespace
{
// Has to spell the same type that the IteratorDelegate declaration below registers, since
// CachedCallback finds the class by this text.
constexpr const char* kIteratorDelegateName = "KemraEngine.ParticleSystem/IteratorDelegate";

// An IteratorDelegate's handlers in the order combined, answering the last
// one's boxed result. A handler wrapping a native function cannot be handed
// a particle system: the runtime raises when the walk reaches it.
covane::Object* InvokeIteratorChain(Delegate* func, void** args)
{
    // A null delegate raises the script exception here, before the runtime is asked to invoke
    // anything.
    if (func == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    // The invocation hands a handler's exception back through this variable instead of raising it.
    // It is raised again below, so it leaves the walk and reaches the script that started it.
    covane::Object* exception = nullptr;
    covane::Object* answer = DelegateInvoke(func, args, 1, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
    return answer;
}

// Both shortcuts test func for null first. Before the first Play or Stop the slots are null too,
// so a null func would otherwise match one and run the native instead of raising in
// InvokeIteratorChain.
bool Call(Delegate* func, ParticleSystem* system)
{
    // The cached play and stop callbacks wrap these two: called directly,
    // as their invocation would, without boxing each answer.
    if (func != nullptr && func == ParticleSystem::s_PlayCallback)
        return ParticleSystem::Internal_Play(system);
    if (func != nullptr && func == ParticleSystem::s_StopCallback)
        return ParticleSystem::Internal_Stop(system);
    // A particle system is a reference type, so the argument slot holds the object pointer itself,
    // not the address of a variable.
    void* args[] = {system};
    covane::Object* answer = InvokeIteratorChain(func, args);
    // The answer comes back as a boxed Boolean; no box at all counts as false, which lets the walk
    // go on.
    return answer != nullptr && *static_cast<bool*>(UnboxValue(answer));
}

// The delegate of `method` (one of this class's static callbacks), made once
// into `slot`.
Delegate* CachedCallback(Delegate*& slot, const char* method)
{
    if (slot == nullptr)
    {
        // The class lookups run once and serve both slots, whichever callback is asked for first.
        static Class* delegateClass = ClassFromFullName(kIteratorDelegateName);
        static Class* systemClass = ClassFromFullName(ParticleSystem::kScriptTypeName);
        // The target is null because the callbacks are static methods; the 1 selects the form with
        // a single parameter, the particle system.
        slot = DelegateNew(delegateClass, nullptr, ClassGetMethod(systemClass, method, 1));
    }
    return slot;
}
}

bool ParticleSystem::IterateParticleSystems(bool recurse, Delegate* func)
{
    bool result = Call(func, this);
    // The walk stands on the left of || so that it runs even when this system's own callback
    // answered true. With the operands swapped, a true from the parent would skip the children.
    if (recurse)
        result = IterateParticleSystemsRecursive(static_cast<Transform*>(get_transform()), func) || result;
    return result;
}

// Visits a parent before its children without native recursion. For a root with children A and B,
// where A has a child A1, the order is A, A1, B; if A has no particle system, only B is visited.
// The given transform's own system is not visited here, as the caller has handled it.
bool ParticleSystem::IterateParticleSystemsRecursive(Transform* transform, Delegate* func)
{
    // One entry for each transform whose children are being visited, with the index of the child
    // to take next.
    struct Level
    {
        Transform* transform;
        int32_t next;
    };
    std::vector<Level> stack{{transform, 0}};
    while (!stack.empty())
    {
        // This reference points into the vector, so it must not be used after the push_back below,
        // which may move the elements.
        Level& level = stack.back();
        // The child count is read again on each pass, so a callback that adds or removes children
        // changes how far the loop goes.
        if (level.next >= level.transform->get_childCount())
        {
            stack.pop_back();
            continue;
        }
        // The index moves on before the callback runs, so when the child's level is popped the
        // parent continues with the next sibling.
        Transform* child = level.transform->GetChild(level.next++);
        auto* system = child->GetComponent<ParticleSystem>();
        // Skipping here also leaves the child off the stack, which is what cuts off its whole
        // subtree.
        if (!Object::op_Implicit(system))
            continue;
        // True abandons the levels still on the stack as well. Internal_Play and Internal_Stop
        // answer false, so Play and Stop are not cut short this way.
        if (Call(func, system))
            return true;
        stack.push_back(Level{child, 0});
    }
    return false;
}

// The macro contains the return, so nothing placed after it in a function would run. Internal_Play
// and Internal_Stop therefore spell out the call, because they have an answer to give afterwards.
#define PARTICLE_NATIVE(Signature, key) \
    return KEMRA_INTERNAL_CALL(key, Signature)

bool ParticleSystem::Internal_Play(ParticleSystem* system)
{
    KEMRA_INTERNAL_CALL("KemraEngine.ParticleSystem::Internal_Play(KemraEngine.ParticleSystem)",
        void(ScriptingObjectPtr))(system);
    // False means "carry on": a true here would end the walk after the first child system.
    return false;
}

bool ParticleSystem::Internal_Stop(ParticleSystem* system)
{
    KEMRA_INTERNAL_CALL("KemraEngine.ParticleSystem::Internal_Stop(KemraEngine.ParticleSystem)",
        void(ScriptingObjectPtr))(system);
    // False for the same reason as in Internal_Play, so that the remaining systems are stopped
    // too.
    return false;
}

// The colour is passed in place through a pointer cast, so Color must keep the same layout as
// ColorRGBAf.
void ParticleSystem::INTERNAL_set_startColor(Color* value)
{
    PARTICLE_NATIVE(void(ScriptingObjectPtr, ColorRGBAf*),
        "KemraEngine.ParticleSystem::INTERNAL_set_startColor(KemraEngine.Color&)")(this, reinterpret_cast<ColorRGBAf*>(value));
}

// The combined answer of the walk is dropped. With withChildren false, the callback runs for this
// system alone.
void ParticleSystem::Play(bool withChildren)
{
    IterateParticleSystems(withChildren, CachedCallback(s_PlayCallback, "Internal_Play"));
}

void ParticleSystem::Stop(bool withChildren)
{
    IterateParticleSystems(withChildren, CachedCallback(s_StopCallback, "Internal_Stop"));
}

void ParticleSystem::INTERNAL_CALL_Emit(ParticleSystem* self, int32_t count)
{
    PARTICLE_NATIVE(void(ScriptingObjectPtr, int32_t),
        "KemraEngine.ParticleSystem::INTERNAL_CALL_Emit(KemraEngine.ParticleSystem,System.Int32)")(self, count);
}

void ParticleSystem::Emit(int32_t count)
{
    INTERNAL_CALL_Emit(this, count);
}

// The keys of this class write the emitter as the first parameter although the methods are
// instance members. The native is found by this text, so it has to stay exactly as the engine
// spells it.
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

void ParticleAnimator::set_autodestruct(bool value)
{
    PARTICLE_NATIVE(void(ScriptingObjectPtr, bool),
        "KemraEngine.ParticleAnimator::set_autodestruct(System.Boolean)")(this, value);
}

// The cast drops the fraction: with limits 2 and 5, a draw of 4.9 emits 4 particles. The drawn
// value must fit in an int32_t for the cast to be defined.
void ParticleEmitter::Emit()
{
    const float count = Random::Range(get_minEmission(), get_maxEmission());
    Emit2(static_cast<int32_t>(count));
}

namespace
{
// The runtime's entry for the delegate's Invoke method, where target is the delegate itself. The
// frame is held until the handlers have returned. Call skips this entry and uses
// InvokeIteratorChain directly.
covane::Object* InvokeIterator(const Method* method, covane::Object* target, void** args)
{
    FrameScope frame(method);
    return InvokeIteratorChain(static_cast<Delegate*>(target), args);
}
const char* const kIteratorParameters[] = {"KemraEngine.ParticleSystem"};
constexpr MethodDef kIteratorMethods[] = {
    COVANE_METHOD_RAW("Invoke", InvokeIterator, "System.Boolean", kIteratorParameters, kMethodPublic | kMethodVirtual),
};
// Adds no fields of its own to a multicast delegate, hence the plain Delegate size.
KEMRA_ENGINE_CLASS(IteratorDelegate, WithMethods(DeclareEngineClass("KemraEngine", "ParticleSystem/IteratorDelegate",
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(Delegate)), kIteratorMethods))

constexpr uint32_t kStaticSlot = kFieldPrivate | kFieldStatic;
// Static fields have no offset within an object, so the offset is 0 and the address of the C++
// variable is given instead.
constexpr FieldDef kSystemFields[] = {
    FieldDef{"s_PlayCallback", kIteratorDelegateName, 0, static_cast<uint16_t>(kStaticSlot), &ParticleSystem::s_PlayCallback,
        nullptr},
    FieldDef{"s_StopCallback", kIteratorDelegateName, 0, static_cast<uint16_t>(kStaticSlot), &ParticleSystem::s_StopCallback,
        nullptr},
};
// Play and Stop each have two overloads, and the casts pick which one a table entry binds. The
// script sees both under the same name.
constexpr MethodDef kSystemMethods[] = {
    COVANE_METHOD(ParticleSystem, set_startColor, kMethodPublic),
    COVANE_METHOD(ParticleSystem, INTERNAL_set_startColor, kMethodPrivate),
    COVANE_METHOD(ParticleSystem, IterateParticleSystems, kMethodPrivate),
    COVANE_METHOD(ParticleSystem, IterateParticleSystemsRecursive, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(ParticleSystem, Internal_Play, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(ParticleSystem, Internal_Stop, kMethodPrivate | kMethodStatic),
    COVANE_METHOD_NAMED("Play", static_cast<void (ParticleSystem::*)(bool)>(&ParticleSystem::Play), kMethodPublic),
    COVANE_METHOD_NAMED("Play", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::Play), kMethodPublic),
    COVANE_METHOD_NAMED("Stop", static_cast<void (ParticleSystem::*)(bool)>(&ParticleSystem::Stop), kMethodPublic),
    COVANE_METHOD_NAMED("Stop", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::Stop), kMethodPublic),
    COVANE_METHOD(ParticleSystem, Emit, kMethodPublic),
    COVANE_METHOD(ParticleSystem, INTERNAL_CALL_Emit, kMethodPrivate | kMethodStatic),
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
KEMRA_ENGINE_CLASS(ParticleSystemClass, With(DeclareEngineClass("KemraEngine", "ParticleSystem",
    "KemraEngine.Component", kTypePublic | kTypeSealed, sizeof(ParticleSystem)), kSystemFields, kSystemMethods))
KEMRA_ENGINE_CLASS(ParticleEmitterClass, WithMethods(DeclareEngineClass("KemraEngine", "ParticleEmitter",
    "KemraEngine.Component", kTypePublic, sizeof(ParticleEmitter)), kEmitterMethods))
constexpr MethodDef kAnimatorMethods[] = {
    COVANE_METHOD(ParticleAnimator, set_autodestruct, kMethodPublic),
};
KEMRA_ENGINE_CLASS(ParticleAnimatorClass, WithMethods(DeclareEngineClass("KemraEngine", "ParticleAnimator",
    "KemraEngine.Component", kTypePublic | kTypeSealed, sizeof(ParticleAnimator)), kAnimatorMethods))
}
}
