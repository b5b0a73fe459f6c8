/*
 * Builds 16-bit PCM WAV data in memory and gives FMOD tests a system whose output they pull by
 * hand. SetUp creates the system and picks the manual output but does not initialise it, so a test
 * can still change settings before it calls Init. From there, bytes from MakeWav go through
 * CreateFromMemory, and Render mixes the next block.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/FMOD/fmod.hpp"
#include "Platform/FMOD/FMODTesting.h"

// A WAV file in memory: `channels` interleaved samples per frame.
inline std::string MakeWav(const std::vector<int16_t>& samples, int channels, int rate)
{
    auto le32 = [](std::string& s, uint32_t v) { for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i))); };
    auto le16 = [](std::string& s, uint16_t v) { s.push_back(char(v)); s.push_back(char(v >> 8)); };
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes of "WAVE", 24 of format chunk and 8
    // of data header make 36. Four samples give 36 + 8 = 44, in a file of 52 bytes.
    le32(out, uint32_t(36 + samples.size() * 2));
    out += "WAVEfmt ";
    le32(out, 16);
    le16(out, 1);
    le16(out, uint16_t(channels));
    le32(out, uint32_t(rate));
    le32(out, uint32_t(rate * channels * 2));
    le16(out, uint16_t(channels * 2));
    le16(out, 16);
    out += "data";
    le32(out, uint32_t(samples.size() * 2));
    for (int16_t v : samples)
        le16(out, uint16_t(v));
    return out;
}

// 0, 1, 2, ... as 16-bit samples.
inline std::vector<int16_t> Ramp(int frames, int step = 1)
{
    std::vector<int16_t> ramp(static_cast<size_t>(frames));
    // Keep (frames - 1) * step at 32767 or below, or the cast to 16 bits breaks the rising order.
    for (int i = 0; i < frames; ++i)
        ramp[size_t(i)] = int16_t(i * step);
    return ramp;
}

// A kit on the manual output: no thread, the test renders.
class ManualKit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FMOD_Test_ClearFailures();
        ASSERT_EQ(FMOD_OK, FMOD::System_Create(&m_System));
        ASSERT_EQ(FMOD_OK, m_System->setOutput(FMOD_OUTPUTTYPE_MANUAL));
    }

    void TearDown() override
    {
        // Null when creation failed, since TearDown still runs after a fatal failure in SetUp.
        if (m_System != nullptr)
            m_System->release();
        FMOD_Test_ClearFailures();
    }

    void Init(int virtualVoices = 64)
    {
        // A failed ASSERT returns from Init only; the test body goes on.
        ASSERT_EQ(FMOD_OK, m_System->init(virtualVoices, FMOD_INIT_NORMAL, nullptr));
    }

    FMOD::Sound* CreateFromMemory(const std::string& bytes, FMOD_MODE mode = FMOD_DEFAULT)
    {
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        info.length = unsigned(bytes.size());
        FMOD::Sound* sound = nullptr;
        // EXPECT lets the helper return, so the caller may get null after a failure.
        EXPECT_EQ(FMOD_OK, m_System->createSound(bytes.data(), mode | FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info, &sound));
        return sound;
    }

    std::vector<float> Render(unsigned int frames)
    {
        int channels = 0;
        m_System->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
        // The fill value lies far outside the normal sample range, so a sample the mixer did not
        // write stands out.
        std::vector<float> out(size_t(frames) * size_t(channels), -99.0f);
        EXPECT_EQ(FMOD_OK, m_System->mixManual(out.data(), frames));
        return out;
    }

    FMOD::System* m_System = nullptr;
};
