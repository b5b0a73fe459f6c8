/*
 * Plays the component's clip when it starts, then describes the component to the script runtime in
 * constant tables, so that its field and its private method are registered under their script
 * names.
 */
#include "Tests/Runtime/Mono/AudioProbe.h"

#include <cstdio>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
using namespace covane;

void AudioProbe::Start()
{
    KemraEngine::AudioSource* source = GetComponent<KemraEngine::AudioSource>();
    if (source == nullptr || clip == nullptr)
    {
        // The source is tested first, so when both are missing only the source is reported.
        KemraEngine::Debug::Log(StringNew(source == nullptr ? "AudioProbe: no source" : "AudioProbe: no clip"));
        return;
    }
    source->PlayOneShot(clip, 0.5f);
    // The fixed text takes 22 characters and the terminator one, leaving 41 for the number;
    // snprintf cuts a longer line.
    char line[64];
    std::snprintf(line, sizeof(line), "AudioProbe: playing %.3f s", double(clip->get_length()));
    KemraEngine::Debug::Log(StringNew(line));
}

namespace
{
constexpr FieldDef kProbeFields[] = {
    COVANE_FIELD_TYPED(AudioProbe, clip, "KemraEngine.AudioClip", kFieldPublic),
};
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(AudioProbe, Start, kMethodPrivate),
};
constexpr ClassDef kProbe = With(DeclareClass(kAssembly, "KemraTests", "AudioProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(AudioProbe)), kProbeFields, kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredAudioProbe, kProbe)
}
}
