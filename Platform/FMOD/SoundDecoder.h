#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/FMOD/FMODMemory.h"
#include "Platform/FMOD/FMODTypes.h"

typedef std::vector<float, KitAllocator<float, FMOD_MEMORY_SAMPLEDATA>> SampleBuffer;

// A whole sound decoded into interleaved floats.
struct DecodedSound
{
    SampleBuffer samples;
    int channels = 0;
    int frequency = 0;
    uint32_t frames = 0;
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
};

// How raw (headerless) bytes are laid out, for FMOD_OPENRAW.
struct RawSoundLayout
{
    int channels;
    int frequency;
    FMOD_SOUND_FORMAT format;
};

// Decodes WAV (PCM 8, 16, 24, 32 bits and float), Ogg Vorbis and AAC in ADTS
// frames from `data`, which is only borrowed for the call. `hint` names the
// container; FMOD_SOUND_TYPE_UNKNOWN probes the bytes, and a hint the kit has
// no decoder for answers FMOD_ERR_FORMAT. Damaged or unknown data answers
// FMOD_ERR_FORMAT and leaves `out` empty; a sound of more than
// kMaxDecodedSamples samples (all channels), or with more than
// kMaxDecodedChannels channels, is refused the same way.
FMOD_RESULT DecodeSound(const uint8_t* data, size_t size, FMOD_SOUND_TYPE hint, const RawSoundLayout* raw,
    DecodedSound& out);

// False for a container hint the kit has no decoder for (DecodeSound then
// answers FMOD_ERR_FORMAT whatever the bytes): a caller need not read them.
bool HasDecoderForHint(FMOD_SOUND_TYPE hint);

// 64 Mi floats: ten minutes of 48 kHz stereo fit, a hostile file cannot ask for more.
constexpr size_t kMaxDecodedSamples = size_t(64) << 20;
constexpr int kMaxDecodedChannels = 8;
