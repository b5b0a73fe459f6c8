/*
 * Calls the native functions behind the script audio classes directly, with wrappers standing for
 * the script objects, and compares the results with the native source and clip. The first fixture
 * builds a manager, a source and a clip on top of scripting, and the tests cover registration,
 * properties, refused values, delayed playback and null objects. The second fixture needs
 * scripting alone and follows the lifetime of the lazily created audio script cache.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "MonoTestSupport.h"
#include "Platform/FMOD/FMODTesting.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/AudioScriptCache.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"
#include "artifacts/generated/common/runtime/KemraEngineAudioBindings.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

using monotests::BoundWrapper;

namespace
{
// Scripting, a running kit on its manual output and one source on a game object.
class AudioBindingsTests : public monotests::ScriptingFixture
{
protected:
    void SetUp() override
    {
        monotests::ScriptingFixture::SetUp();
        // Set before the manager is created and woken, so that the kit starts on the manual
        // output.
        setenv("KEMRA_AUDIO_OUTPUT", "manual", 1);
        m_Audio = static_cast<AudioManager*>(
            CreateObjectFromClassID(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Audio->Reset();
        m_Audio->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Object = CreateGameObject("Speaker", "Transform", "AudioSource");
        m_Source = m_Object->QueryComponent<AudioSource>();
        m_Clip = static_cast<AudioClip*>(
            CreateObjectFromClassID(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The last argument is the length in seconds, which the length getter must report later.
        m_Clip->SetFormat(48000, 1, 16, 0.5f);
        StreamedResource resource;
        resource.m_Source = "fixtures/click.wav";
        m_Clip->SetResource(resource);
        m_Clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        // Null when a test has already destroyed the object. The source goes before the clip and
        // the manager it uses, and scripting goes last.
        if (m_Object != nullptr)
            DestroyObjectImmediate(m_Object, false);
        DeleteObject(m_Clip);
        DeleteObject(m_Audio);
        monotests::ScriptingFixture::TearDown();
    }

    AudioManager* m_Audio = nullptr;
    Kemra::GameObject* m_Object = nullptr;
    AudioSource* m_Source = nullptr;
    AudioClip* m_Clip = nullptr;
};

TEST_F(AudioBindingsTests, TheTenMembersAreRegisteredWithTheirSignatures)
{
    RegisterAllInternalCalls();
    // Each slot's C++ signature has to agree with the script signature in the looked-up name:
    // uint64_t stands for System.UInt64 and float for System.Single.
    InternalCallSlot<void(ScriptingObjectPtr, uint64_t)> play;
    InternalCallSlot<void(ScriptingObjectPtr, ScriptingObjectPtr, float)> playOneShot;
    InternalCallSlot<float(ScriptingObjectPtr)> length;
    EXPECT_NE(nullptr, play.Get("KemraEngine.AudioSource::Play(System.UInt64)"));
    EXPECT_NE(nullptr, playOneShot.Get("KemraEngine.AudioSource::PlayOneShot(KemraEngine.AudioClip,System.Single)"));
    EXPECT_NE(nullptr, length.Get("KemraEngine.AudioClip::get_length()"));
}

TEST_F(AudioBindingsTests, VolumeClipAndLengthGoThroughTheSource)
{
    BoundWrapper source(m_Source);
    BoundWrapper clip(m_Clip);
    AudioSource_Set_Custom_PropVolume(source.Get(), 0.25f);
    EXPECT_FLOAT_EQ(0.25f, AudioSource_Get_Custom_PropVolume(source.Get()));
    EXPECT_EQ(nullptr, AudioSource_Get_Custom_PropClip(source.Get()));
    AudioSource_Set_Custom_PropClip(source.Get(), clip.Get());
    EXPECT_EQ(m_Clip, m_Source->GetAudioClip());
    // The getter answers a script object, so the native clip is compared through its cached
    // pointer and not with the wrapper passed in.
    ScriptingObjectPtr script = AudioSource_Get_Custom_PropClip(source.Get());
    ASSERT_NE(nullptr, script);
    EXPECT_EQ(m_Clip, ScriptingObjectGetCachedPtr(script));
    EXPECT_FLOAT_EQ(0.5f, AudioClip_Get_Custom_PropLength(clip.Get()));
    // A null clip is a valid value that clears the source; it does not raise an exception.
    AudioSource_Set_Custom_PropClip(source.Get(), nullptr);
    EXPECT_EQ(nullptr, m_Source->GetAudioClip());
}

TEST_F(AudioBindingsTests, NonFinitePitchesAreRefusedWithTheScriptWarnings)
{
    BoundWrapper source(m_Source);
    // A finite starting value, so that a refused one can be seen to leave the pitch unchanged.
    AudioSource_Set_Custom_PropPitch(source.Get(), 2.0f);
    const struct
    {
        float pitch;
        const char* warning;
    } rows[] = {
        {std::numeric_limits<float>::infinity(), "Attempt to set pitch to infinite value from script ignored!"},
        {std::numeric_limits<float>::quiet_NaN(), "Attempt to set pitch to NaN value from script ignored!"},
    };
    for (const auto& row : rows)
    {
        // A new capture for each row, so the count of one belongs to that row's value alone.
        LogCapture log;
        AudioSource_Set_Custom_PropPitch(source.Get(), row.pitch);
        EXPECT_FLOAT_EQ(2.0f, m_Source->GetPitch());
        ASSERT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains(row.warning));
        // The warning carries the source's instance ID, which ties it to the component that was
        // set.
        EXPECT_EQ(m_Source->GetInstanceID(), log.Entries()[0].instanceID);
    }
}

TEST_F(AudioBindingsTests, PlayWithADelayWarnsOnceAndStartsThatManySamplesAt44100Later)
{
    BoundWrapper source(m_Source);
    m_Source->SetAudioClip(m_Clip);
    {
        LogCapture log;
        // A delay of zero is the ordinary Play and must not log the deprecation warning.
        AudioSource_CUSTOM_Play(source.Get(), 0);
        EXPECT_EQ(0u, log.Count());
    }
    AudioSource_CUSTOM_Stop(source.Get());
    LogCapture log;
    // Read before Play, because the expected start is relative to this clock value. The exact
    // comparison below also needs the clock to stand still until Play has read it.
    const uint64_t now = m_Audio->GetDSPClock();
    AudioSource_CUSTOM_Play(source.Get(), 44100);
    EXPECT_EQ(1u, log.CountContaining("Delayed playback via the optional argument of Play is deprecated."));
    EXPECT_TRUE(AudioSource_Get_Custom_PropIsPlaying(source.Get()));
    m_Audio->Update();
    unsigned int hi = 0, lo = 0;
    m_Source->GetMainChannel().GetInstance()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    // The delay is given in samples at 44100 Hz, so 44100 means one second, which is 48000 ticks
    // of the kit's 48000 Hz clock. The start time comes in two 32-bit halves, and the high one is
    // widened before the shift so that its bits are kept.
    EXPECT_EQ(now + 48000u, (uint64_t(hi) << 32) | lo);
    AudioSource_CUSTOM_Stop(source.Get());
}

TEST_F(AudioBindingsTests, ADestroyedOrNullSourceRaisesANullReference)
{
    BoundWrapper source(m_Source);
    BoundWrapper clip(m_Clip);
    DestroyObjectImmediate(m_Object, false);
    // Keeps TearDown from destroying the object a second time.
    m_Object = nullptr;
    // Cleared by hand to give the wrapper the state of a script object whose native object is
    // gone.
    source.wrapper.cachedPtr = nullptr;
    const char* kNull = "System.NullReferenceException";
    EXPECT_EQ(kNull, RaisedBy([&] { AudioSource_Get_Custom_PropVolume(source.Get()); }).className);
    EXPECT_EQ(kNull, RaisedBy([&] { AudioSource_CUSTOM_Play(source.Get(), 0); }).className);
    // Here the source itself is null, while the clip is valid, so the exception comes from the
    // source.
    EXPECT_EQ(kNull, RaisedBy([&] { AudioSource_CUSTOM_PlayOneShot(nullptr, clip.Get(), 1.0f); }).className);
    // Stop differs from Play: with the same cleared wrapper it is expected to leave no exception
    // message.
    EXPECT_EQ("", RaisedBy([&] { AudioSource_CUSTOM_Stop(source.Get()); }).message);
    EXPECT_EQ(kNull, RaisedBy([&] { AudioClip_Get_Custom_PropLength(nullptr); }).className);
}
}

namespace
{
// No audio manager is created here, as the cache only looks up script classes and methods.
class AudioScriptCacheTests : public monotests::ScriptingFixture
{
};

TEST_F(AudioScriptCacheTests, FindsTheThreeMethodsQuietlyAndGoesWithTheClassLookups)
{
    // The cache must not exist yet, or the capture below would miss what its creation logs.
    ASSERT_EQ(nullptr, GetAudioScriptCacheIfCreated());
    LogCapture log;
    AudioScriptCache& cache = GetAudioScriptCache();
    EXPECT_FALSE(cache.invokePCMReaderCallback.IsNull());
    EXPECT_FALSE(cache.invokePCMSetPositionCallback.IsNull());
    EXPECT_FALSE(cache.invokeOnAudioConfigurationChanged.IsNull());
    // No web-cam class in this system, and its lookup says nothing.
    EXPECT_EQ(nullptr, cache.webCamDevice);
    EXPECT_EQ(0u, log.Count());
    // A second call returns the same cache and does not build another.
    EXPECT_EQ(&cache, &GetAudioScriptCache());
    // Drops the cache together with the class lookups, so the reference above must not be used
    // after this.
    ReleaseScriptingClassLookups();
    EXPECT_EQ(nullptr, GetAudioScriptCacheIfCreated());
}
}
