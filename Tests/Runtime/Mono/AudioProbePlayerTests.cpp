// What a player hears from a script: the audio probe's Start plays the tone
// clip once at half volume on its source, and the null output's capture
// holds the clip's samples times 0.5 on both channels from where it starts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
struct Pcm16
{
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;  // interleaved
};

uint32_t Le32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[at + size_t(i)]);
    return value;
}

// The 16-bit PCM of a RIFF WAVE file, walking its chunks; empty when the
// file is missing or of another format.
Pcm16 ReadPcm16(const std::string& path)
{
    Pcm16 pcm;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return pcm;
    bool pcm16 = false;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr(at, 4);
        const size_t size = Le32(bytes, at + 4);
        const size_t body = at + 8;
        if (body + size > bytes.size())
            break;
        if (id == "fmt " && size >= 16)
        {
            pcm.channels = uint8_t(bytes[body + 2]) | (uint8_t(bytes[body + 3]) << 8);
            pcm.rate = int(Le32(bytes, body + 4));
            pcm16 = (uint8_t(bytes[body]) | (uint8_t(bytes[body + 1]) << 8)) == 1 && uint8_t(bytes[body + 14]) == 16;
        }
        else if (id == "data" && pcm16)
        {
            pcm.samples.resize(size / 2);
            std::memcpy(pcm.samples.data(), bytes.data() + body, pcm.samples.size() * 2);
        }
        at = body + size + (size & 1);
    }
    return pcm;
}

// The largest difference, in 16-bit steps, between the capture's channels
// from frame `start` on and the clip's samples scaled by `gain`.
double LargestError(const Pcm16& capture, const Pcm16& clip, size_t start, double gain)
{
    double largest = 0.0;
    const size_t frames = clip.samples.size() / size_t(clip.channels);
    for (size_t frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < capture.channels; ++channel)
        {
            const size_t at = (start + frame) * size_t(capture.channels) + size_t(channel);
            const double heard = at < capture.samples.size() ? capture.samples[at] : 0.0;
            const double expected = clip.samples[frame * size_t(clip.channels)] * gain;
            largest = std::fmax(largest, std::fabs(heard - expected));
        }
    return largest;
}
}

TEST(AudioProbePlayerTests, TheProbesOneShotIsHeardAtHalfTheClipsLevel)
{
    TemporaryFolder data;
    const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + data.Path() +
        "' --scene '" + KEMRA_AUDIO_PROBE_SCENE + "' --data '" + KEMRA_DATA_FOLDER + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    const std::string capturePath = data.Path() + "/capture.wav";
    const ProcessResult ran = RunProgram("KEMRA_AUDIO_OUTPUT=null KEMRA_AUDIO_CAPTURE='" + capturePath + "' " +
        std::string(KEMRA_TEST_PLAYER) + " -bundle '" + data.Path() + "' -batchmode -frames 30");
    EXPECT_EQ(0, ran.exitCode) << ran.output;
    EXPECT_NE(std::string::npos, ran.output.find("AudioProbe: playing 0.250 s")) << ran.output;

    const Pcm16 clip = ReadPcm16(std::string(KEMRA_DATA_FOLDER) + "/Checks/tone-440.wav");
    const Pcm16 capture = ReadPcm16(capturePath);
    ASSERT_EQ(1, clip.channels);
    ASSERT_EQ(2, capture.channels) << ran.output;
    ASSERT_EQ(clip.rate, capture.rate);
    // The one-shot starts where the capture first leaves silence; the clip's
    // own first sample is silent, so its start is a frame or two earlier.
    size_t firstSound = 0;
    while (firstSound < capture.samples.size() && capture.samples[firstSound] == 0)
        ++firstSound;
    ASSERT_LT(firstSound, capture.samples.size()) << "the capture is silent";
    const size_t firstFrame = firstSound / 2;
    size_t start = firstFrame;
    double best = LargestError(capture, clip, start, 0.5);
    for (size_t earlier = 1; earlier <= 2 && earlier <= firstFrame; ++earlier)
    {
        const double error = LargestError(capture, clip, firstFrame - earlier, 0.5);
        if (error < best)
        {
            best = error;
            start = firstFrame - earlier;
        }
    }
    EXPECT_LE(best, 1.0) << "the clip from frame " << start;
    // And no more of it: one shot, then silence.
    const size_t end = (start + clip.samples.size()) * 2;
    for (size_t at = end; at < capture.samples.size(); ++at)
        ASSERT_EQ(0, capture.samples[at]) << "after the one shot, at frame " << at / 2;
}
