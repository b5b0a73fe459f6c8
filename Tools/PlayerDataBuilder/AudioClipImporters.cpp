/*
 * Turns a sound file into an AudioClip. The three exported importers differ only in the decoder
 * type and the compression number they pass to ImportAudioClip, which decodes the bytes to learn
 * the format, makes the clip, and stores the file undecoded in the resource file with the clip
 * pointing at it.
 */
#include "Tools/PlayerDataBuilder/AudioClipImporters.h"

#include "Platform/FMOD/SoundDecoder.h"
#include "Runtime/Audio/AudioClip.h"

namespace
{
// ".wav", ".ogg", ".aac": an audio clip whose bytes, the whole file, lie in
// the scene's resource file. The format comes from decoding the file once,
// which also refuses damaged sounds at build time.
bool ImportAudioClip(const AssetImportSource& source, std::string& error, FMOD_SOUND_TYPE type, int compression)
{
    if (!source.appendResource)
    {
        error = "an audio clip needs a resource file";
        return false;
    }
    DecodedSound decoded;
    // A frequency of 0 or less is refused as well, since the clip's length is divided by it below.
    if (DecodeSound(reinterpret_cast<const uint8_t*>(source.bytes.data()), source.bytes.size(), type, nullptr,
            decoded) != FMOD_OK || decoded.frequency <= 0)
    {
        error = "not a sound this build can decode";
        return false;
    }
    AudioClip* clip = static_cast<AudioClip*>(source.create(AudioClip::kClassID));
    if (clip == nullptr)
    {
        error = "no audio clip could be made";
        return false;
    }
    // A format not listed here, 16-bit PCM among them, counts as 16 bits.
    const int bits = decoded.format == FMOD_SOUND_FORMAT_PCM8 ? 8
                     : decoded.format == FMOD_SOUND_FORMAT_PCM24 ? 24
                     : decoded.format == FMOD_SOUND_FORMAT_PCM32 || decoded.format == FMOD_SOUND_FORMAT_PCMFLOAT ? 32
                                                                                                                  : 16;
    // The length is in seconds: 88200 frames at 44100 Hz give 2.0.
    clip->SetFormat(decoded.frequency, decoded.channels, bits, float(decoded.frames) / float(decoded.frequency));
    clip->SetLoadSettings(SampleClip::kDecompressOnLoad, true, false, compression, false);
    StreamedResource resource;
    std::string file;
    // Appending comes after decoding and creating have succeeded, so a refused sound adds nothing
    // to the resource file.
    source.appendResource(source.bytes, file, resource.m_Offset);
    resource.m_Source = file.c_str();
    resource.m_Size = source.bytes.size();
    clip->SetResource(resource);
    clip->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}
}

bool ImportWavClip(const AssetImportSource& source, std::string& error)
{
    return ImportAudioClip(source, error, FMOD_SOUND_TYPE_WAV, 0);
}

bool ImportOggClip(const AssetImportSource& source, std::string& error)
{
    return ImportAudioClip(source, error, FMOD_SOUND_TYPE_OGGVORBIS, 1);
}

bool ImportAacClip(const AssetImportSource& source, std::string& error)
{
    return ImportAudioClip(source, error, FMOD_SOUND_TYPE_AAC, 7);
}
