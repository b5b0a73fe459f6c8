#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "ScriptAPI/core/Audio.h"
#include "ScriptAPI/core/AudioSettings.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ScriptingWorld.h"

namespace
{
using namespace covane;

constexpr const char* kAssembly = "ScriptAPIAudioTests.dll";

// A script-side sample producer: fills the array with its index / 10.
struct Producer : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPIAudioTests.Producer";
    // Starts at -1, a position that no test passes, so the 12 expected later can come from a Seek
    // call alone.
    static inline int32_t lastPosition = -1;
    // Writes straight into the array's element storage, so the caller sees the result without a
    // copy back. Three elements become 0.0, 0.1 and 0.2, and an empty array is left alone because
    // the loop never runs.
    static void Fill(Array* data)
    {
        float* samples = reinterpret_cast<float*>(ArrayElements(data));
        for (size_t i = 0; i < ArrayLength(data); ++i)
            samples[i] = float(i) / 10.0f;
    }
    static void Seek(int32_t position) { lastPosition = position; }
};
constexpr MethodDef kProducerMethods[] = {
    COVANE_METHOD(Producer, Fill, kMethodPublic),
    COVANE_METHOD(Producer, Seek, kMethodPublic),
};
// The declared instance size is that of a bare object, because Producer adds static members and no
// instance fields. An instance field would need this size to grow with it.
constexpr ClassDef kProducer = WithMethods(DeclareClass(kAssembly, "ScriptAPIAudioTests", "Producer", "System.Object",
    kTypePublic, sizeof(covane::Object)), kProducerMethods);
COVANE_REGISTER_CLASS(Producer, kProducer)

// What the stand-ins of Play and PlayOneShot saw.
struct SourceCalls
{
    int plays = 0;
    // The starting values differ from what the tests expect: a delay of all ones cannot pass for
    // 0, nor a volume of -1 for 1.0 or 0.5.
    uint64_t delay = ~0ull;
    ScriptingObjectPtr clip = nullptr;
    float volumeScale = -1.0f;
};
SourceCalls& Calls()
{
    static SourceCalls s_Calls;
    return s_Calls;
}
void StandInPlay(ScriptingObjectPtr, uint64_t delay)
{
    ++Calls().plays;
    Calls().delay = delay;
}
void StandInPlayOneShot(ScriptingObjectPtr, ScriptingObjectPtr clip, float volumeScale)
{
    Calls().clip = clip;
    Calls().volumeScale = volumeScale;
}

class AudioWorld : public testing::Environment
{
public:
    void SetUp() override
    {
        m_Manager = StartScriptingWorld(kAssembly);
        RegisterInternalCallTyped("KemraEngine.AudioSource::Play", &StandInPlay);
        RegisterInternalCallTyped("KemraEngine.AudioSource::PlayOneShot", &StandInPlayOneShot);
    }
    void TearDown() override { StopScriptingWorld(m_Manager); }

private:
    MonoManager* m_Manager = nullptr;
};
// GoogleTest takes ownership of the environment and deletes it itself. The registration runs
// during static initialisation, so the world is up before the first test starts.
testing::Environment* const s_World = testing::AddGlobalTestEnvironment(new AudioWorld());

template<class T>
T* New()
{
    return static_cast<T*>(NewObject(ClassFromFullName(T::kScriptTypeName)));
}

Array* Floats(std::vector<float> values)
{
    // The array is created at its final length first, since the copy writes through a raw pointer
    // and cannot grow it.
    Array* array = ArrayNew(ClassFromFullName("System.Single"), int64_t(values.size()));
    std::copy(values.begin(), values.end(), reinterpret_cast<float*>(ArrayElements(array)));
    return array;
}

std::vector<float> FloatsOf(Array* array)
{
    const float* samples = reinterpret_cast<const float*>(ArrayElements(array));
    // Returns a copy, so a later callback that rewrites the array does not change a result already
    // taken.
    return std::vector<float>(samples, samples + ArrayLength(array));
}
}

TEST(AudioScriptTests, TheShortOverloadsPassFullVolumeAndNoDelay)
{
    // Clears what an earlier test may have left, so the play count below starts from 0.
    Calls() = SourceCalls();
    auto* source = New<KemraEngine::AudioSource>();
    auto* clip = New<KemraEngine::AudioClip>();
    source->PlayOneShotAtFullVolume(clip);
    EXPECT_EQ(clip, Calls().clip);
    // Exact comparison is fine here: 1.0 and 0.5 are represented exactly and are passed through
    // without arithmetic.
    EXPECT_EQ(1.0f, Calls().volumeScale);
    source->PlayOneShot(clip, 0.5f);
    EXPECT_EQ(0.5f, Calls().volumeScale);
    // Capturing starts just before Play, so the count covers that call and not the one-shot calls
    // above.
    LogCapture log;
    source->Play();
    EXPECT_EQ(1, Calls().plays);
    EXPECT_EQ(0u, Calls().delay);
    EXPECT_EQ(0u, log.Count());
}

TEST(AudioScriptTests, ANonFinitePitchKeepsTheOldOne)
{
    Kemra::GameObject* speaker = CreateGameObject("Speaker", "Transform", "AudioSource");
    ::AudioSource* native = speaker->QueryComponent<::AudioSource>();
    auto* source = static_cast<KemraEngine::AudioSource*>(ScriptingObjectFromNative(native));
    ASSERT_NE(nullptr, source);
    source->set_pitch(1.5f);
    EXPECT_EQ(1.5f, source->get_pitch());
    for (float refused : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        // A fresh capture per value makes the expected count one message for NaN and one for
        // infinity, rather than a running total.
        LogCapture log;
        source->set_pitch(refused);
        EXPECT_EQ(1.5f, source->get_pitch());
        EXPECT_EQ(1u, log.Count());
    }
    DestroyObjectImmediate(speaker, false);
}

TEST(AudioScriptTests, TheSampleCallbacksRunWhenSetAndLeaveTheArrayOtherwise)
{
    auto* clip = New<KemraEngine::AudioClip>();
    Array* data = Floats({5.0f, 6.0f, 7.0f});
    // With no reader set, the call must return quietly and leave 5, 6, 7 as they were. The
    // position call below is likewise expected to do nothing.
    clip->InvokePCMReaderCallback_Internal(data);
    EXPECT_EQ((std::vector<float>{5.0f, 6.0f, 7.0f}), FloatsOf(data));
    clip->InvokePCMSetPositionCallback_Internal(12);

    Class* producer = ClassFromFullName(Producer::kScriptTypeName);
    // The target is null because the method is static. The lookup asks for one parameter, which is
    // the sample array here and the position for Seek.
    clip->pcmReaderCallback = DelegateNew(ClassFromFullName("KemraEngine.AudioClip/PCMReaderCallback"), nullptr,
        ClassGetMethod(producer, "Fill", 1, kLookupStaticOnly));
    clip->pcmSetPositionCallback = DelegateNew(ClassFromFullName("KemraEngine.AudioClip/PCMSetPositionCallback"),
        nullptr, ClassGetMethod(producer, "Seek", 1, kLookupStaticOnly));
    clip->InvokePCMReaderCallback_Internal(data);
    // Exact comparison holds because dividing 1 and 2 by 10 in float rounds to the same values as
    // the literals 0.1f and 0.2f.
    EXPECT_EQ((std::vector<float>{0.0f, 0.1f, 0.2f}), FloatsOf(data));
    clip->InvokePCMSetPositionCallback_Internal(12);
    EXPECT_EQ(12, Producer::lastPosition);
}

namespace
{
// A plug-in's sample producer and listeners: native functions.
struct NativeAudio
{
    static inline const float* samplesSeen = nullptr;
    static inline int32_t position = -1;
    static inline int changes = 0;
    static inline bool lastChange = false;
    // A native reader receives just a pointer to the samples and no length, so this one touches
    // the first element and nothing beyond it.
    static void Fill(float* samples)
    {
        samplesSeen = samples;
        samples[0] = 0.5f;
    }
    static void Seek(int32_t to) { position = to; }
    static void Changed(bool deviceWasChanged)
    {
        ++changes;
        lastChange = deviceWasChanged;
    }
};
}

TEST(AudioScriptTests, NativeCallbacksGetTheFirstSampleTheIntAndTheBool)
{
    auto* clip = New<KemraEngine::AudioClip>();
    Array* data = Floats({5.0f, 6.0f});
    clip->pcmReaderCallback =
        DelegateNewNative(ClassFromFullName("KemraEngine.AudioClip/PCMReaderCallback"), &NativeAudio::Fill);
    clip->pcmSetPositionCallback =
        DelegateNewNative(ClassFromFullName("KemraEngine.AudioClip/PCMSetPositionCallback"), &NativeAudio::Seek);
    ASSERT_NE(nullptr, clip->pcmReaderCallback);
    clip->InvokePCMReaderCallback_Internal(data);
    // The pointers must be identical: the callback gets the array's own storage, which is why its
    // 0.5 shows up in the array while the second sample stays 6.
    EXPECT_EQ(reinterpret_cast<float*>(ArrayElements(data)), NativeAudio::samplesSeen);
    EXPECT_EQ((std::vector<float>{0.5f, 6.0f}), FloatsOf(data));
    clip->InvokePCMSetPositionCallback_Internal(44100);
    EXPECT_EQ(44100, NativeAudio::position);

    // The same function combined twice: both links run.
    KemraEngine::AudioSettings::onAudioConfigurationChanged = DelegateCombine(
        DelegateNewNative(ClassFromFullName("KemraEngine.AudioSettings/AudioConfigurationChangeHandler"),
            &NativeAudio::Changed),
        DelegateNewNative(ClassFromFullName("KemraEngine.AudioSettings/AudioConfigurationChangeHandler"),
            &NativeAudio::Changed));
    KemraEngine::AudioSettings::InvokeOnAudioConfigurationChanged(true);
    // The counter starts at 0 and each of the two links adds one, so a combine that dropped the
    // duplicate would give 1.
    EXPECT_EQ(2, NativeAudio::changes);
    EXPECT_TRUE(NativeAudio::lastChange);
    // The event is a static field and outlives the test, so it is emptied to keep the native
    // listeners from being called by a later raise.
    KemraEngine::AudioSettings::onAudioConfigurationChanged = nullptr;
}
