#pragma once

#include <cstdint>
#include <cstdio>

#include "Platform/FMOD/FMODTypes.h"

namespace FMOD
{
class SystemImpl;
}

// Where the mixer's blocks go: an SDL2 playback device or the null sink's
// thread. Each pulls blocks through SystemImpl::RenderForOutput.
class AudioOutput
{
public:
    virtual ~AudioOutput() {}
    // False when the device cannot be opened (the kit answers FMOD_ERR_OUTPUT_INIT).
    virtual bool Start() = 0;
    // Joins the device's thread; no block is rendered afterwards.
    virtual void Stop() = 0;
};

// Null for the manual output, which has no device.
AudioOutput* CreateAudioOutput(FMOD_OUTPUTTYPE type, FMOD::SystemImpl& system, int driver);

// The SDL playback devices, for the driver list. Initialises SDL's audio
// subsystem on first use; 0 when it cannot.
int GetSdlPlaybackDeviceCount();
const char* GetSdlPlaybackDeviceName(int index);

// Writes rendered float frames as a 16-bit PCM WAV file; the header's sizes
// are written when it closes.
// Thread safety: one thread at a time (the output's).
class WavCapture
{
public:
    WavCapture(const char* path, int sampleRate, int channels);
    ~WavCapture();
    bool IsOpen() const { return m_File != nullptr; }
    void Write(const float* frames, unsigned int count);

private:
    void WriteHeader();
    FILE* m_File;
    int m_SampleRate;
    int m_Channels;
    uint64_t m_Frames;
};
