#include "Runtime/Audio/AudioScriptBuffers.h"

#include <algorithm>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptingHooks.h"

namespace
{
ScriptingArrayPtr NewFloatArray(int count, ScriptingGCHandle* handle)
{
    const AudioScriptingHooks& hooks = GetAudioScriptingHooks();
    if (handle != nullptr)
        *handle = 0;
    return hooks.newFloatArray != nullptr && count > 0 ? hooks.newFloatArray(count, handle) : nullptr;
}

// The floats of the kit's usual block, which every filter unit is handed:
// its buffer length times its output channel count (the mix the units
// process); 0 without a kit. The kit's maximum input channel count (8) is
// not used: an array of that size would fit no block, and every block would
// allocate.
int KitBlockFloatCount()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return 0;
    FMOD::System* system = manager->GetFMODSystem();
    unsigned int bufferLength = 0;
    int outputChannels = 0;
    if (system->getDSPBufferSize(&bufferLength, nullptr) != FMOD_OK ||
        system->getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr) != FMOD_OK)
        return 0;
    return int(bufferLength) * std::max(outputChannels, 0);
}
}

AudioScriptBuffers::AudioScriptBuffers()
{
    Allocate();
}

AudioScriptBuffers::~AudioScriptBuffers()
{
    FreeArrays();
}

void AudioScriptBuffers::FreeArrays()
{
    const AudioScriptingHooks& hooks = GetAudioScriptingHooks();
    if (hooks.freeGCHandle != nullptr)
    {
        hooks.freeGCHandle(m_ClipReaderHandle);
        hooks.freeGCHandle(m_FilterHandle);
    }
    m_ClipReaderArray = nullptr;
    m_ClipReaderHandle = 0;
    m_ClipReaderLength = 0;
    m_FilterArray = nullptr;
    m_FilterHandle = 0;
    m_FilterLength = 0;
}

void AudioScriptBuffers::Allocate()
{
    const int filterLength = KitBlockFloatCount();
    if (filterLength == 0)
        return;
    MutexAutoLock filterLock(m_FilterMutex);
    MutexAutoLock clipReaderLock(m_ClipReaderMutex);
    FreeArrays();
    m_ClipReaderArray = NewFloatArray(kClipReaderLength, &m_ClipReaderHandle);
    m_ClipReaderLength = m_ClipReaderArray != nullptr ? kClipReaderLength : 0;
    m_FilterArray = NewFloatArray(filterLength, &m_FilterHandle);
    m_FilterLength = m_FilterArray != nullptr ? filterLength : 0;
}

ScriptingArrayPtr AudioScriptBuffers::GetFilterArray(int count) const
{
    if (m_FilterArray != nullptr && m_FilterLength == count)
        return m_FilterArray;
    return NewFloatArray(count, nullptr);
}

ScriptingArrayPtr AudioScriptBuffers::GetClipReaderArray(int count) const
{
    if (m_ClipReaderArray != nullptr && m_ClipReaderLength == count)
        return m_ClipReaderArray;
    return NewFloatArray(count, nullptr);
}
