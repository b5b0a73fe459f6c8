#include "ScriptAPI/core/Playable.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "ScriptAPI/core/HandleFinalizer.h"

namespace KemraEngine
{
namespace Experimental
{
namespace Director
{
using namespace covane;

#define PLAYABLE_NATIVE(Signature, member) \
    return KEMRA_INTERNAL_CALL("KemraEngine.Experimental.Director.Playable::" member, Signature)

void Playable::Construct(bool callCPPConstructor)
{
    m_Ptr = nullptr;
    m_UniqueId = GenerateUniqueId();
    if (callCPPConstructor)
        InstantiateEnginePlayable();
}

int32_t Playable::GenerateUniqueId()
{
    PLAYABLE_NATIVE(int32_t(), "GenerateUniqueId()")();
}

void Playable::InstantiateEnginePlayable()
{
    PLAYABLE_NATIVE(void(ScriptingObjectPtr), "InstantiateEnginePlayable()")(this);
}

void Playable::ReleaseEnginePlayable()
{
    PLAYABLE_NATIVE(void(ScriptingObjectPtr), "ReleaseEnginePlayable()")(this);
}

void Playable::Dispose()
{
    ReleaseEnginePlayable();
    m_Ptr = nullptr;
}

void Playable::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self, [](covane::Object* object) { static_cast<Playable*>(object)->Dispose(); }, "System.Object");
}

int32_t Playable::GetUniqueIDInternal()
{
    PLAYABLE_NATIVE(int32_t(ScriptingObjectPtr), "GetUniqueIDInternal()")(this);
}

void Playable::CheckValid(Playable* playable, const char* argument)
{
    if (playable == nullptr || playable->m_Ptr == nullptr)
        RaiseNullExceptionFormat("The playable passed as %s has no engine node", argument);
}

void Playable::CheckInputBounds(int32_t inputIndex, bool acceptAny)
{
    if (inputIndex == -1 && acceptAny)
        return;
    if (inputIndex < 0)
        RaiseIndexOutOfRangeException("Input index %d is negative", inputIndex);
    const size_t count = ArrayLength(GetInputs());
    if (static_cast<size_t>(inputIndex) >= count)
        RaiseIndexOutOfRangeException("Input index %d is out of range: the playable has %zu inputs", inputIndex, count);
}

void Playable::CheckOutputBounds(int32_t outputIndex, bool acceptAny)
{
    if (outputIndex == -1 && acceptAny)
        return;
    if (outputIndex < 0)
        RaiseIndexOutOfRangeException("Output index %d is negative", outputIndex);
    const size_t count = ArrayLength(GetOutputs());
    if (static_cast<size_t>(outputIndex) >= count)
        RaiseIndexOutOfRangeException("Output index %d is out of range: the playable has %zu outputs", outputIndex,
            count);
}

bool Playable::Connect(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort)
{
    CheckValid(source, "source");
    CheckValid(target, "target");
    source->CheckOutputBounds(sourceOutputPort, true);
    target->CheckInputBounds(targetInputPort, true);
    return ConnectInternal(source, target, sourceOutputPort, targetInputPort);
}

bool Playable::ConnectInternal(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort)
{
    PLAYABLE_NATIVE(bool(ScriptingObjectPtr, ScriptingObjectPtr, int32_t, int32_t),
        "ConnectInternal(KemraEngine.Experimental.Director.Playable,KemraEngine.Experimental.Director.Playable,"
        "System.Int32,System.Int32)")(source, target, sourceOutputPort, targetInputPort);
}

void Playable::Disconnect(Playable* target, int32_t inputPort)
{
    CheckValid(target, "target");
    target->CheckInputBounds(inputPort, false);
    DisconnectInternal(target, inputPort);
}

void Playable::DisconnectInternal(Playable* target, int32_t inputPort)
{
    PLAYABLE_NATIVE(void(ScriptingObjectPtr, int32_t),
        "DisconnectInternal(KemraEngine.Experimental.Director.Playable,System.Int32)")(target, inputPort);
}

float Playable::GetInputWeight(int32_t inputIndex)
{
    CheckInputBounds(inputIndex, false);
    return GetInputWeightInternal(inputIndex);
}

float Playable::GetInputWeightInternal(int32_t inputIndex)
{
    PLAYABLE_NATIVE(float(ScriptingObjectPtr, int32_t), "GetInputWeightInternal(System.Int32)")(this, inputIndex);
}

void Playable::SetInputWeight(int32_t inputIndex, float weight)
{
    CheckInputBounds(inputIndex, false);
    SetInputWeightInternal(inputIndex, weight);
}

bool Playable::SetInputWeightInternal(int32_t inputIndex, float weight)
{
    PLAYABLE_NATIVE(bool(ScriptingObjectPtr, int32_t, float), "SetInputWeightInternal(System.Int32,System.Single)")(
        this, inputIndex, weight);
}

double Playable::get_time()
{
    PLAYABLE_NATIVE(double(ScriptingObjectPtr), "get_time()")(this);
}

void Playable::set_time(double value)
{
    PLAYABLE_NATIVE(void(ScriptingObjectPtr, double), "set_time(System.Double)")(this, value);
}

PlayState Playable::get_state()
{
    return static_cast<PlayState>(KEMRA_INTERNAL_CALL("KemraEngine.Experimental.Director.Playable::get_state()",
        int32_t(ScriptingObjectPtr))(this));
}

void Playable::set_state(PlayState value)
{
    PLAYABLE_NATIVE(void(ScriptingObjectPtr, int32_t),
        "set_state(KemraEngine.Experimental.Director.PlayState)")(this, static_cast<int32_t>(value));
}

Playable* Playable::GetInput(int32_t inputPort)
{
    return static_cast<Playable*>(
        KEMRA_INTERNAL_CALL("KemraEngine.Experimental.Director.Playable::GetInput(System.Int32)",
            ScriptingObjectPtr(ScriptingObjectPtr, int32_t))(this, inputPort));
}

Playable* Playable::GetOutput(int32_t outputPort)
{
    return static_cast<Playable*>(
        KEMRA_INTERNAL_CALL("KemraEngine.Experimental.Director.Playable::GetOutput(System.Int32)",
            ScriptingObjectPtr(ScriptingObjectPtr, int32_t))(this, outputPort));
}

covane::Array* Playable::GetInputs()
{
    PLAYABLE_NATIVE(ScriptingArrayPtr(ScriptingObjectPtr), "GetInputs()")(this);
}

covane::Array* Playable::GetOutputs()
{
    PLAYABLE_NATIVE(ScriptingArrayPtr(ScriptingObjectPtr), "GetOutputs()")(this);
}

int32_t Playable::get_inputCount()
{
    PLAYABLE_NATIVE(int32_t(ScriptingObjectPtr), "get_inputCount()")(this);
}

int32_t Playable::get_outputCount()
{
    PLAYABLE_NATIVE(int32_t(ScriptingObjectPtr), "get_outputCount()")(this);
}

void Playable::ClearInputs()
{
    PLAYABLE_NATIVE(void(ScriptingObjectPtr), "ClearInputs()")(this);
}

void Playable::GetInputsIntoList(covane::Object* results)
{
    if (results == nullptr)
        RaiseNullException(results);
    ListClear(static_cast<ListObject*>(results));
    GetInputsInternal(results);
}

void Playable::GetInputsInternal(covane::Object* results)
{
    PLAYABLE_NATIVE(void(ScriptingObjectPtr, ScriptingObjectPtr), "GetInputsInternal(System.Object)")(this, results);
}

void Playable::GetOutputsIntoList(covane::Object* results)
{
    if (results == nullptr)
        RaiseNullException(results);
    ListClear(static_cast<ListObject*>(results));
    GetOutputsInternal(results);
}

void Playable::GetOutputsInternal(covane::Object* results)
{
    PLAYABLE_NATIVE(void(ScriptingObjectPtr, ScriptingObjectPtr), "GetOutputsInternal(System.Object)")(this, results);
}

#undef PLAYABLE_NATIVE

bool Playable::op_Equality(Playable* x, Playable* y)
{
    const bool xDead = x == nullptr || x->m_Ptr == nullptr;
    const bool yDead = y == nullptr || y->m_Ptr == nullptr;
    if (xDead || yDead)
        return xDead == yDead;
    return x->GetUniqueIDInternal() == y->GetUniqueIDInternal();
}

bool Playable::Equals(covane::Object* other)
{
    static Class* playableClass = ClassFromFullName(kScriptTypeName);
    return op_Equality(this, ObjectIsInstanceOf(other, playableClass) ? static_cast<Playable*>(other) : nullptr);
}

namespace
{
KEMRA_ENGINE_ENUM(PlayStateEnum, "KemraEngine.Experimental.Director", "PlayState")

constexpr FieldDef kPlayableFields[] = {
    COVANE_FIELD(Playable, m_Ptr, kFieldPrivate),
    COVANE_FIELD(Playable, m_UniqueId, kFieldPrivate),
};
constexpr MethodDef kPlayableMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Playable::ConstructWithNode, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &Playable::Construct, kMethodPrivate),
    COVANE_METHOD(Playable, GenerateUniqueId, kMethodPrivate),
    COVANE_METHOD(Playable, InstantiateEnginePlayable, kMethodPrivate),
    COVANE_METHOD(Playable, ReleaseEnginePlayable, kMethodPrivate),
    COVANE_METHOD(Playable, Dispose, kMethodPublic),
    COVANE_METHOD(Playable, GetUniqueIDInternal, kMethodPrivate),
    COVANE_METHOD(Playable, get_uniqueId, kMethodPublic),
    COVANE_METHOD_NAMED("Connect", &Playable::ConnectAny, kMethodPublic),
    COVANE_METHOD(Playable, Connect, kMethodPublic),
    COVANE_METHOD(Playable, Disconnect, kMethodPublic),
    COVANE_METHOD(Playable, GetInputWeight, kMethodPublic),
    COVANE_METHOD(Playable, SetInputWeight, kMethodPublic),
    COVANE_METHOD(Playable, ConnectInternal, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(Playable, DisconnectInternal, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(Playable, GetInputWeightInternal, kMethodPrivate),
    COVANE_METHOD(Playable, SetInputWeightInternal, kMethodPrivate),
    COVANE_METHOD(Playable, GetInputsInternal, kMethodPrivate),
    COVANE_METHOD(Playable, GetOutputsInternal, kMethodPrivate),
    COVANE_METHOD(Playable, get_time, kMethodPublic),
    COVANE_METHOD(Playable, set_time, kMethodPublic),
    COVANE_METHOD(Playable, get_state, kMethodPublic),
    COVANE_METHOD(Playable, set_state, kMethodPublic),
    COVANE_METHOD(Playable, GetInput, kMethodPublic),
    COVANE_METHOD(Playable, GetOutput, kMethodPublic),
    COVANE_METHOD_NAMED("GetInputs", &Playable::GetInputs, kMethodPublic),
    COVANE_METHOD_NAMED("GetOutputs", &Playable::GetOutputs, kMethodPublic),
    COVANE_METHOD(Playable, get_inputCount, kMethodPublic),
    COVANE_METHOD(Playable, get_outputCount, kMethodPublic),
    COVANE_METHOD(Playable, ClearInputs, kMethodPublic),
    COVANE_METHOD_NAMED("GetInputs", &Playable::GetInputsIntoList, kMethodPublic),
    COVANE_METHOD_NAMED("GetOutputs", &Playable::GetOutputsIntoList, kMethodPublic),
    COVANE_METHOD(Playable, op_Equality, kMethodPublic),
    COVANE_METHOD(Playable, op_Inequality, kMethodPublic),
    COVANE_METHOD(Playable, op_Implicit, kMethodPublic),
    COVANE_METHOD(Playable, Equals, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Playable, GetHashCode, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Playable, PrepareFrame, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Playable, ProcessFrame, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Playable, OnSetTime, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Playable, OnSetPlayState, kMethodPublic | kMethodVirtual),
};
KEMRA_ENGINE_CLASS(Playable, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine.Experimental.Director", "Playable", "System.Object", kTypePublic,
        sizeof(Playable)), kPlayableFields, kPlayableMethods);
    def.finalizer = &Playable::Finalize;
    return def;
}())

constexpr FieldDef kFrameDataFields[] = {
    COVANE_FIELD(FrameData, m_FrameID, kFieldPrivate),
    COVANE_FIELD(FrameData, m_Time, kFieldPrivate),
    COVANE_FIELD(FrameData, m_LastTime, kFieldPrivate),
    COVANE_FIELD(FrameData, m_TimeScale, kFieldPrivate),
};
KEMRA_ENGINE_CLASS(FrameData, WithFields(DeclareEngineClass("KemraEngine.Experimental.Director", "FrameData",
    "System.ValueType", kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(FrameData)), kFrameDataFields))
}
}
}
}
