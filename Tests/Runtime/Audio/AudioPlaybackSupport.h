/*
 * Builds an audio manager, a time manager and short-lived clips and sources for playback tests,
 * and takes them all down again. SetUp registers the time manager before the audio manager loads.
 * MakeClip and Make record what they create in m_Clips and m_Objects, and TearDown empties those
 * lists, objects first. A test usually makes a clip and a source, calls Play, and then AudioUpdate
 * to move playback on by a frame.
 */
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Tests/Runtime/Audio/AudioTestSupport.h"
#include "Tests/Support/LogCapture.h"

// A running kit with its sound manager, a time manager, and helpers that
// make clips from the fixtures and sources on game objects.
class AudioPlaybackFixture : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        m_Time = static_cast<TimeManager*>(
            CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kTimeManager, m_Time);
        LoadManager();
        ASSERT_NE(nullptr, m_Manager->GetSoundManager());
    }
    void TearDown() override
    {
        // Destroyed newest first and ahead of the clips, since the sources on these objects may
        // still point at them. A test that destroys an object itself must erase it from m_Objects
        // beforehand, or it would be destroyed twice.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyGameObject(**it);
        m_Objects.clear();
        for (AudioClip* clip : m_Clips)
            DeleteObject(clip);
        m_Clips.clear();
        FMOD_Test_HoldLoads(false);
        AudioManagerFixture::TearDown();
        // The audio manager is gone by now. The slot is cleared before the delete so that the
        // context is not left with a dangling pointer.
        SetManagerInContext(kTimeManager, nullptr);
        DeleteObject(m_Time);
    }

    SoundManager& Sounds() { return *m_Manager->GetSoundManager(); }
    FMOD::System* Kit() { return m_Manager->GetFMODSystem(); }

    static StreamedResource Fixture(const char* name)
    {
        StreamedResource resource;
        resource.m_Source = (std::string("fixtures/") + name).c_str();
        struct stat info;
        // A fixture that cannot be found gives size 0 and no failure here, so a wrong working
        // directory shows up later, in the test that uses the clip.
        resource.m_Size = stat(resource.m_Source.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
        return resource;
    }

    // A clip over a fixture, loaded as a stored clip without the threaded phase.
    AudioClip& MakeClip(const char* name, int loadType = SampleClip::kDecompressOnLoad, bool background = false,
        int compression = 0, int frequency = 48000, int channels = 1, float length = 0.5f)
    {
        AudioClip* clip = static_cast<AudioClip*>(
            CreateObjectFromClassID(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetFormat(frequency, channels, 16, length);
        clip->SetLoadSettings(loadType, true, background, compression, false);
        clip->SetResource(Fixture(name));
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Clips.push_back(clip);
        return *clip;
    }

    // A game object with a source (and, when asked, a listener) at `position`.
    Kemra::GameObject& Make(const char* name, bool source, bool listener, const Vector3f& position = Vector3f::zero)
    {
        // The last branch is also taken when neither flag is set, so the object has at least a
        // source or a listener.
        Kemra::GameObject* object = nullptr;
        if (source && listener)
            object = CreateGameObject(name, "Transform", "AudioSource", "AudioListener");
        else if (source)
            object = CreateGameObject(name, "Transform", "AudioSource");
        else
            object = CreateGameObject(name, "Transform", "AudioListener");
        object->GetTransformComponent()->SetPosition(position);
        m_Objects.push_back(object);
        return *object;
    }

    // The clip may be null, for tests of a source's settings alone. The source goes with its game
    // object in TearDown.
    AudioSource& MakeSource(AudioClip* clip, const Vector3f& position = Vector3f::zero)
    {
        AudioSource& source = *Make("source", true, false, position).QueryComponent<AudioSource>();
        source.SetAudioClip(clip);
        return source;
    }

    // One audio frame: the module's order (manager, then sounds).
    void AudioUpdate()
    {
        // A channel started by Play stays paused until this update.
        m_Manager->Update();
        Sounds().Update();
    }

    TimeManager* m_Time = nullptr;
    std::vector<Kemra::GameObject*> m_Objects;
    std::vector<AudioClip*> m_Clips;
};
