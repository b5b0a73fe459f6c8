/*
 * Gives a script component a DSP unit whose read callback passes mixer blocks to the scripting
 * hook, with WriteOutput as the way back for the script's samples. The constructor tries to make
 * the unit, and GetOrCreateDSP tries again if audio was not ready then. A unit ends through
 * Release, which calls the kit, or through ForgetDSP, which does not; both keep the process-wide
 * unit count in step with m_DSP.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptingHooks.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/FMODErrorLogging.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/Behaviour.h"

namespace
{
const char* const kFilterFile = "Runtime/Audio/AudioCustomFilter";
std::atomic<size_t> s_UnitCount{0};
}

AudioCustomFilter::AudioCustomFilter(Behaviour* owner) : m_Owner(owner)
{
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Release();
}

void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManagerPtr();
    // With no usable kit this returns quietly and m_DSP stays null, so a later GetOrCreateDSP can
    // try again.
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return;
    if (m_DSP != nullptr)
        return;
    // The holder is made here, on the main thread, before any callback of
    // the mixer thread looks for it.
    manager->GetScriptBufferHolder();
    // Everything zero (any channel count) but the read callback and the filter
    // itself as the unit's user data.
    FMOD_DSP_DESCRIPTION dspdesc{};
    dspdesc.read = &AudioCustomFilter::ReadCallback;
    dspdesc.userdata = this;
    if (!CheckFMODCall(manager->GetFMODSystem()->createDSP(&dspdesc, &m_DSP), kFilterFile, __LINE__,
            "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)"))
    {
        // A null m_DSP is how the other methods know there is no unit, so a failed creation must
        // leave it null and uncounted.
        m_DSP = nullptr;
        return;
    }
    s_UnitCount.fetch_add(1, std::memory_order_relaxed);
    m_DSP->setBypass(true);
}

FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

void AudioCustomFilter::Release()
{
    if (m_DSP == nullptr)
        return;
    // A generator's channel plays this unit: it stops before the unit goes.
    if (m_PlayingSource != nullptr)
    {
        AudioSource* source = m_PlayingSource;
        // Cleared before Stop, so code that Stop reaches finds no playing source recorded on this
        // filter.
        m_PlayingSource = nullptr;
        source->Stop(true);
    }
    CheckFMODCall(m_DSP->release(), kFilterFile, __LINE__, "m_DSP->release()");
    m_DSP = nullptr;
    s_UnitCount.fetch_sub(1, std::memory_order_relaxed);
}

void AudioCustomFilter::ForgetDSP()
{
    // Counted down only when a unit was held: a second call would otherwise wrap the unsigned
    // count below zero.
    if (m_DSP != nullptr)
        s_UnitCount.fetch_sub(1, std::memory_order_relaxed);
    m_DSP = nullptr;
    m_PlayingSource = nullptr;
    m_Listener = nullptr;
}

size_t AudioCustomFilter::GetUnitCount()
{
    return s_UnitCount.load(std::memory_order_relaxed);
}

void AudioCustomFilter::WriteOutput(const float* samples, const AudioFilterBlock& block)
{
    if (block.inChannels == block.outChannels)
    {
        std::memcpy(block.out, samples, size_t(block.length) * size_t(block.outChannels) * sizeof(float));
        return;
    }
    const int common = std::min(block.inChannels, block.outChannels);
    if (!m_ChannelMismatchLogged)
    {
        m_ChannelMismatchLogged = true;
        LogWarning(FormatString("OnAudioFilterRead got %d input channels for %d output channels: only the first %d "
                                "channels of each frame reach the output.",
            block.inChannels, block.outChannels, common));
    }
    // Both buffers are interleaved, each with its own stride. With 1 channel in and 2 out, common
    // is 1: frame 3 reads samples[3] and writes out[6], while out[7] keeps what it held.
    for (unsigned int frame = 0; frame < block.length; ++frame)
        for (int c = 0; c < common; ++c)
            block.out[size_t(frame) * size_t(block.outChannels) + size_t(c)] =
                samples[size_t(frame) * size_t(block.inChannels) + size_t(c)];
}

FMOD_RESULT AudioCustomFilter::ReadCallback(FMOD_DSP_STATE* state, float* inBuffer, float* outBuffer,
    unsigned int length, int inChannels, int outChannels)
{
    if (state == nullptr || state->instance == nullptr)
        return FMOD_OK;
    void* userData = nullptr;
    // The callback is static, so the filter is recovered from the user data that Init put in the
    // unit's description.
    reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&userData);
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    // A disabled component's block passes untouched.
    if (filter == nullptr || filter->m_Owner == nullptr || !filter->m_Owner->GetEnabled())
        return FMOD_OK;
    const AudioScriptingHooks& hooks = GetAudioScriptingHooks();
    if (hooks.runCustomFilter == nullptr)
        return FMOD_OK;
    // True for exactly the length of the hook call, so code running under it can ask IsInCallback.
    filter->m_InCallback = true;
    const AudioFilterBlock block = {inBuffer, outBuffer, length, inChannels, outChannels};
    hooks.runCustomFilter(*filter, block);
    filter->m_InCallback = false;
    return FMOD_OK;
}
