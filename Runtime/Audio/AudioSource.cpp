#include "Runtime/Audio/AudioSource.h"

AudioSource::AudioSource(MemoryLabel label) : AudioBehaviour(label), m_PlayingNode(this), m_HasScheduledStart(false)
{
    m_ScheduledNode.SetData(this);
}

AudioSource::~AudioSource()
{
    m_PlayingNode.RemoveFromList();
    m_ScheduledNode.RemoveFromList();
}

void AudioSource::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemovePlayingSource(m_PlayingNode, m_ScheduledNode);
}

bool AudioSource::ApplyScheduledStart(uint64_t)
{
    // No main channel until sources play clips.
    return false;
}
