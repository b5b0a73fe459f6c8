// Custom script filters over the real audio manager, the kit on its manual
// output: blocks are rendered (or handed to the filter's read callback) on
// the test's thread, which then stands in for the mixer thread.
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioScriptBuffers.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Runtime/Mono/ScriptComponentProbes.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"

using scriptloop::ScriptPlayerLoopFixture;
using scriptprobes::HalfGainFilter;

namespace
{
class AudioFilterTests : public ScriptPlayerLoopFixture
{
public:
    void SetUp() override
    {
        setenv("KEMRA_AUDIO_OUTPUT", "manual", 1);
        unsetenv("KEMRA_AUDIO_CAPTURE");
        ScriptPlayerLoopFixture::SetUp();
        m_Manager = static_cast<AudioManager*>(
            CreateObjectFromClassID(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        m_Manager->CheckConsistency();
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
        if (GetIAudio() == nullptr)
        {
            SetIAudio(&m_Module);
            m_ModuleInstalled = true;
        }
        HalfGainFilter::blocks = 0;
        HalfGainFilter::throwingBlocks = 0;
        HalfGainFilter::lastArray = nullptr;
    }
    void TearDown() override
    {
        // The game objects (and their filters) go before the kit does.
        ScriptPlayerLoopFixture::TearDown();
        DeleteObject(m_Manager);
        if (m_ModuleInstalled)
            SetIAudio(nullptr);
    }

    // A game object with the halving filter script, and its filter (enabled,
    // so its unit is not bypassed).
    AudioCustomFilter& FilterOn(Kemra::GameObject& gameObject)
    {
        m_Script = &AddScript(gameObject, "HalfGainFilter");
        AudioCustomFilter* filter = m_Script->GetAudioCustomFilter();
        EXPECT_NE(nullptr, filter);
        EXPECT_NE(nullptr, filter->GetDSP());
        return *filter;
    }

    // One block straight through the filter's read callback, as the kit calls it.
    static void Read(AudioCustomFilter& filter, const std::vector<float>& in, std::vector<float>& out,
        unsigned int length, int inChannels, int outChannels)
    {
        FMOD_DSP_STATE state{};
        state.instance = reinterpret_cast<FMOD_DSP*>(filter.GetDSP());
        EXPECT_EQ(FMOD_OK, AudioCustomFilter::ReadCallback(&state, const_cast<float*>(in.data()), out.data(), length,
                               inChannels, outChannels));
    }

    static std::vector<float> Ramp(size_t count)
    {
        std::vector<float> samples(count);
        for (size_t i = 0; i < count; ++i)
            samples[i] = float(i % 100) / 100.0f;
        return samples;
    }

    AudioModule m_Module;
    bool m_ModuleInstalled = false;
    AudioManager* m_Manager = nullptr;
    MonoBehaviour* m_Script = nullptr;
};

TEST_F(AudioFilterTests, TheHolderIsSizedForTheKitsBlock)
{
    // The kit's default block: 1024 stereo frames.
    AudioScriptBuffers& holder = *m_Manager->GetScriptBufferHolder();
    EXPECT_EQ(1024 * 2, holder.GetFilterLength());
    EXPECT_EQ(AudioScriptBuffers::kClipReaderLength, holder.GetClipReaderLength());
    // A request of the held length answers the held array; any other a new one.
    MutexAutoLock lock(holder.m_FilterMutex);
    ScriptingArrayPtr held = holder.GetFilterArray(holder.GetFilterLength());
    EXPECT_EQ(held, holder.GetFilterArray(holder.GetFilterLength()));
    EXPECT_NE(held, holder.GetFilterArray(512));
}

// Rows: frames, channels. The script gets frames x channels floats and the
// channel count, and its halving reaches the output.
TEST_F(AudioFilterTests, ABlockReachesTheScriptAndItsAnswerTheOutput)
{
    AudioCustomFilter& filter = FilterOn(NewGameObject("Filter"));
    struct Row
    {
        unsigned int frames;
        int channels;
    };
    for (const Row& row : {Row{1024, 1}, Row{1024, 2}, Row{512, 2}})
    {
        const size_t count = size_t(row.frames) * size_t(row.channels);
        const std::vector<float> in = Ramp(count);
        std::vector<float> out(count, 9.0f);
        Read(filter, in, out, row.frames, row.channels, row.channels);
        EXPECT_EQ(int(count), HalfGainFilter::lastLength.load()) << row.frames << "x" << row.channels;
        EXPECT_EQ(row.channels, HalfGainFilter::lastChannels.load());
        for (size_t i = 0; i < count; ++i)
            ASSERT_FLOAT_EQ(in[i] * 0.5f, out[i]) << i;
    }
}

TEST_F(AudioFilterTests, AnOddSizedBlockGetsATemporaryArray)
{
    AudioCustomFilter& filter = FilterOn(NewGameObject("Filter"));
    AudioScriptBuffers& holder = *m_Manager->GetScriptBufferHolder();
    const int held = holder.GetFilterLength();
    ASSERT_GT(held, 0);
    std::vector<float> in = Ramp(size_t(held));
    std::vector<float> out(in.size());
    Read(filter, in, out, unsigned(held), 1, 1);
    const void* heldArray = HalfGainFilter::lastArray.load();
    Read(filter, in, out, unsigned(held), 1, 1);
    EXPECT_EQ(heldArray, HalfGainFilter::lastArray.load()) << "the held array serves every block of its size";
    Read(filter, in, out, 512, 1, 1);
    EXPECT_NE(heldArray, HalfGainFilter::lastArray.load());
    EXPECT_EQ(512, HalfGainFilter::lastLength.load());
}

TEST_F(AudioFilterTests, AThrowingScriptLeavesTheBlockAndTheNextIsProcessed)
{
    Kemra::GameObject& gameObject = NewGameObject("Filter");
    AudioCustomFilter& filter = FilterOn(gameObject);
    const std::vector<float> in = Ramp(2048);
    std::vector<float> out(2048, 9.0f);
    DispatchCapture log;
    HalfGainFilter::throwingBlocks = 1;
    Read(filter, in, out, 1024, 2, 2);
    for (float sample : out)
        ASSERT_EQ(9.0f, sample) << "the kit's output stays as it was";
    bool logged = false;
    for (const DispatchCapture::Entry& entry : log.Entries())
        logged |= entry.message.find("InvalidOperationException: filter failed") != std::string::npos &&
            entry.instanceID == m_Script->GetInstanceID();
    EXPECT_TRUE(logged) << "the exception is logged against the script component";

    Read(filter, in, out, 1024, 2, 2);
    EXPECT_EQ(2, HalfGainFilter::blocks.load());
    EXPECT_FLOAT_EQ(in[77] * 0.5f, out[77]);
}

TEST_F(AudioFilterTests, ADisabledComponentIsBypassedAndItsCallbackReturnsAtOnce)
{
    AudioCustomFilter& filter = FilterOn(NewGameObject("Filter"));
    bool bypass = true;
    filter.GetDSP()->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    m_Script->SetEnabled(false);
    filter.GetDSP()->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    const std::vector<float> in = Ramp(1024);
    std::vector<float> out(1024, 9.0f);
    Read(filter, in, out, 1024, 1, 1);
    EXPECT_EQ(0, HalfGainFilter::blocks.load());
    EXPECT_EQ(9.0f, out[5]);
}

// More input than output channels: only the output's channels of each frame
// are written (never past the kit's buffer), with one warning per filter.
TEST_F(AudioFilterTests, FewerOutputThanInputChannelsWriteOnlyTheOutput)
{
    AudioCustomFilter& filter = FilterOn(NewGameObject("Filter"));
    const std::vector<float> in = Ramp(2 * 256);
    std::vector<float> out(256, 9.0f);
    LogCapture log;
    Read(filter, in, out, 256, 2, 1);
    Read(filter, in, out, 256, 2, 1);
    for (size_t frame = 0; frame < 256; ++frame)
        ASSERT_FLOAT_EQ(in[2 * frame] * 0.5f, out[frame]) << frame;
    EXPECT_EQ(1u, log.CountContaining("OnAudioFilterRead got 2 input channels for 1 output channels"));
}

// The kit renders through the listener's chain: a whole stereo block of the
// kit's size reaches the script in the holder's own array.
TEST_F(AudioFilterTests, TheListenersChainRunsTheScriptOnEveryRenderedBlock)
{
    Kemra::GameObject& gameObject = NewGameObject("Ears");
    ASSERT_NE(nullptr, AddComponent(gameObject, AudioListener::kClassID, nullptr, nullptr));
    FilterOn(gameObject);
    static_cast<AudioListener*>(gameObject.QueryComponentByType(AudioListener::kClassID))->ApplyFilters();
    int channels = 0;
    m_Manager->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
    ASSERT_EQ(2, channels);
    std::vector<float> out(2048);
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->mixManual(out.data(), 1024));
    EXPECT_EQ(1, HalfGainFilter::blocks.load());
    EXPECT_EQ(2048, HalfGainFilter::lastLength.load());
    EXPECT_EQ(2, HalfGainFilter::lastChannels.load());
    MutexAutoLock lock(m_Manager->GetScriptBufferHolder()->m_FilterMutex);
    EXPECT_EQ(static_cast<const void*>(m_Manager->GetScriptBufferHolder()->GetFilterArray(2048)),
        HalfGainFilter::lastArray.load()) << "the held array, no temporary";
}

TEST_F(AudioFilterTests, ReleasingAGeneratorsFilterStopsItsSource)
{
    Kemra::GameObject& gameObject = NewGameObject("Generator");
    AudioSource* source = static_cast<AudioSource*>(AddComponent(gameObject, AudioSource::kClassID, nullptr, nullptr));
    ASSERT_NE(nullptr, source);
    AudioCustomFilter& filter = FilterOn(gameObject);
    source->Play();
    EXPECT_EQ(source, filter.GetPlayingSource());
    EXPECT_TRUE(source->IsPlaying());
    filter.Release();
    EXPECT_EQ(nullptr, filter.GetDSP());
    EXPECT_FALSE(source->IsPlaying());
}
}

namespace
{
// A kit restart takes every unit with it: the filter gets a new one with the
// bypass state it had, and the listener's chain runs it again.
TEST_F(AudioFilterTests, ARestartedKitKeepsTheFiltersBypassState)
{
    Kemra::GameObject& gameObject = NewGameObject("Ears");
    ASSERT_NE(nullptr, AddComponent(gameObject, AudioListener::kClassID, nullptr, nullptr));
    AudioCustomFilter& filter = FilterOn(gameObject);
    static_cast<AudioListener*>(gameObject.QueryComponentByType(AudioListener::kClassID))->ApplyFilters();
    m_Script->SetEnabled(false);
    m_Manager->ResetAudioSystem();
    ASSERT_NE(nullptr, filter.GetDSP());
    bool bypass = false;
    filter.GetDSP()->getBypass(&bypass);
    EXPECT_TRUE(bypass) << "disabled before the restart";

    m_Script->SetEnabled(true);
    m_Manager->ResetAudioSystem();
    filter.GetDSP()->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    std::vector<float> out(2048);
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->mixManual(out.data(), 1024));
    EXPECT_EQ(1, HalfGainFilter::blocks.load()) << "the new unit is in the listener's chain";
    EXPECT_EQ(2048, m_Manager->GetScriptBufferHolder()->GetFilterLength());
}
}
