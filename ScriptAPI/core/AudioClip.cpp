/*
 * Carries requests for samples or for a new read position to the script handlers stored on a clip,
 * and registers the clip and its two delegate types. A call to one of the internal methods enters
 * through a raw invoker, which unpacks the argument array; the clip's method packs the value again
 * and InvokeChain runs the delegate. A handler's exception is raised again on the way back. The
 * length stands apart and comes straight from its native.
 */
#include "ScriptAPI/core/AudioClip.h"

#include <cstddef>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
// Both callback types take one parameter, hence the fixed count of 1; the array passed in must
// hold that one entry.
void InvokeChain(Delegate* chain, void** arguments)
{
    // A clip without a handler has a null field, which means nothing to do rather than an error.
    if (chain == nullptr)
        return;
    covane::Object* exception = nullptr;
    // A handler's exception comes back through the last parameter, so it must be raised again here
    // or it would be lost.
    DelegateInvoke(chain, arguments, 1, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
}

// Invoke of either callback type: the delegate chain, oldest first.
covane::Object* InvokeCallback(const Method*, covane::Object* target, void** arguments)
{
    InvokeChain(static_cast<Delegate*>(target), arguments);
    return nullptr;
}

covane::Object* InvokeReader(const Method*, covane::Object* target, void** arguments)
{
    // A reference argument is the reference itself.
    static_cast<AudioClip*>(target)->InvokePCMReaderCallback_Internal(static_cast<covane::Object*>(arguments[0]));
    return nullptr;
}

covane::Object* InvokeSetPosition(const Method*, covane::Object* target, void** arguments)
{
    // A value argument arrives as a pointer to the value, unlike the array above: for position
    // 4096 the slot holds the address of an int containing 4096.
    static_cast<AudioClip*>(target)->InvokePCMSetPositionCallback_Internal(*static_cast<int*>(arguments[0]));
    return nullptr;
}

const char* const kSamplesParameter[] = {"System.Single[]"};
const char* const kPositionParameter[] = {"System.Int32"};
constexpr MethodDef kReaderCallbackMethods[] = {
    COVANE_METHOD_RAW("Invoke", InvokeCallback, "System.Void", kSamplesParameter, kMethodPublic | kMethodVirtual),
};
constexpr MethodDef kSetPositionCallbackMethods[] = {
    COVANE_METHOD_RAW("Invoke", InvokeCallback, "System.Void", kPositionParameter, kMethodPublic | kMethodVirtual),
};
// Neither callback type adds fields, so both are declared with the plain delegate's size.
KEMRA_ENGINE_CLASS(PCMReaderCallback, WithMethods(DeclareEngineClass("KemraEngine", "AudioClip/PCMReaderCallback",
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(covane::Delegate)), kReaderCallbackMethods))
KEMRA_ENGINE_CLASS(PCMSetPositionCallback, WithMethods(DeclareEngineClass("KemraEngine",
    "AudioClip/PCMSetPositionCallback", "System.MulticastDelegate", kTypePublic | kTypeSealed,
    sizeof(covane::Delegate)), kSetPositionCallbackMethods))

constexpr FieldDef kAudioClipFields[] = {
    FieldDef{"pcmReaderCallback", "KemraEngine.AudioClip/PCMReaderCallback",
        detail::BoxedOffset<AudioClip>(offsetof(AudioClip, pcmReaderCallback)), kFieldPrivate, nullptr, nullptr},
    FieldDef{"pcmSetPositionCallback", "KemraEngine.AudioClip/PCMSetPositionCallback",
        detail::BoxedOffset<AudioClip>(offsetof(AudioClip, pcmSetPositionCallback)), kFieldPrivate, nullptr, nullptr},
};
constexpr MethodDef kAudioClipMethods[] = {
    COVANE_METHOD(AudioClip, get_length, kMethodPublic),
    COVANE_METHOD_RAW("InvokePCMReaderCallback_Internal", InvokeReader, "System.Void", kSamplesParameter,
        kMethodPrivate),
    COVANE_METHOD_RAW("InvokePCMSetPositionCallback_Internal", InvokeSetPosition, "System.Void", kPositionParameter,
        kMethodPrivate),
};
KEMRA_ENGINE_CLASS(AudioClip, With(DeclareEngineClass("KemraEngine", "AudioClip", "KemraEngine.Object",
    kTypePublic | kTypeSealed, sizeof(AudioClip)), kAudioClipFields, kAudioClipMethods))
}

float AudioClip::get_length()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.AudioClip::get_length()", float(covane::Object*))(this);
}

void AudioClip::InvokePCMReaderCallback_Internal(covane::Object* data)
{
    // The array reference itself fills the slot, the same form in which InvokeReader receives it.
    void* arguments[] = {data};
    InvokeChain(pcmReaderCallback, arguments);
}

void AudioClip::InvokePCMSetPositionCallback_Internal(int position)
{
    // The slot takes the parameter's address, which stays valid because the delegate runs before
    // this method returns.
    void* arguments[] = {&position};
    InvokeChain(pcmSetPositionCallback, arguments);
}
}
