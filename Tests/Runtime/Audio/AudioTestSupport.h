#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/FMOD/FMODTesting.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/Object.h"
#include "Tests/Support/ObjectModelStartup.h"

// The object model, with the kit on its manual output: no thread, no
// drivers unless a test asks for them.
class AudioStartup : public testing::Environment
{
public:
    void SetUp() override
    {
        setenv("KEMRA_AUDIO_OUTPUT", "manual", 1);
        unsetenv("KEMRA_AUDIO_CAPTURE");
        StartObjectModel();
    }
    void TearDown() override { StopObjectModel(); }
};

// A loaded audio manager: defaults, then the test's settings, the
// consistency check and the after-load step that starts the kit.
class AudioManagerFixture : public testing::Test
{
protected:
    void TearDown() override
    {
        DestroyManager();
        FMOD_Test_ClearFailures();
        FMOD_Test_SetManualDrivers(0, FMOD_SPEAKERMODE_STEREO);
    }

    AudioManager& NewManager()
    {
        m_Manager = static_cast<AudioManager*>(
            CreateObjectFromClassID(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        return *m_Manager;
    }

    AudioManager& LoadManager()
    {
        AudioManager& manager = m_Manager != nullptr ? *m_Manager : NewManager();
        manager.CheckConsistency();
        manager.AwakeFromLoad(kDefaultAwakeFromLoad);
        return manager;
    }

    void DestroyManager()
    {
        if (m_Manager != nullptr)
            DeleteObject(m_Manager);
        m_Manager = nullptr;
    }

    // Renders through the manual output.
    std::vector<float> Render(unsigned int frames)
    {
        int channels = 0;
        m_Manager->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
        std::vector<float> out(size_t(frames) * size_t(channels));
        EXPECT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->mixManual(out.data(), frames));
        return out;
    }

    AudioManager* m_Manager = nullptr;
};
