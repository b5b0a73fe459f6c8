#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/FMOD/FMODMemory.h"
#include "Platform/FMOD/FMODSystem.h"
#include "Platform/FMOD/SoundDecoder.h"

// The kit's inside: the records behind the public objects and the mixer.
// Private to Platform/FMOD.

class AudioOutput;
class WavCapture;

template<class T>
using KitVector = std::vector<T, KitAllocator<T, FMOD_MEMORY_NORMAL>>;
typedef std::vector<float, KitAllocator<float, FMOD_MEMORY_DSP_BUFFER>> MixBuffer;

namespace FMOD
{
class SystemImpl;

typedef std::vector<uint8_t, KitAllocator<uint8_t, FMOD_MEMORY_STREAM_FILE>> FileBytes;

struct SoundRecord : public Sound
{
    SystemImpl* system = nullptr;
    DecodedSound data;
    // The samples when they are shared with the other sounds made from the
    // same bytes (data.samples is then empty); never written once shared.
    std::shared_ptr<const SampleBuffer> sharedSamples;
    const float* Samples() const { return sharedSamples != nullptr ? sharedSamples->data() : data.samples.data(); }
    FMOD_MODE mode = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    float defaultFrequency = 0.0f;
    float defaultVolume = 1.0f;
    float defaultPan = 0.0f;
    int defaultPriority = 128;
    void* userData = nullptr;
    // A non-blocking open decodes on its loader thread, which touches only
    // `data` and the loop and frequency fields, then publishes openState
    // (release); every other reader checks openState (acquire) first.
    std::atomic<FMOD_OPENSTATE> openState{FMOD_OPENSTATE_READY};
    std::atomic<bool> cancelLoad{false};
    std::thread loader;
    bool Ready() const { return openState.load(std::memory_order_acquire) == FMOD_OPENSTATE_READY; }
};

// Held by FMOD_Test_HoldLoads: loader threads wait before they decode.
bool WaitWhileLoadsHeld(const SoundRecord& sound);

enum class UnitKind
{
    kCustom,
    kGroupHead,
    kGroupMix,
    kSoundCard,
};

struct GroupRecord;

struct ConnectionRecord : public DSPConnection
{
    SystemImpl* system = nullptr;
    float mix = 1.0f;
};

struct GroupRecord;

struct DSPRecord : public DSP
{
    SystemImpl* system = nullptr;
    UnitKind kind = UnitKind::kCustom;
    FMOD_DSP_DESCRIPTION description{};
    FMOD_DSP_STATE state{};
    void* userData = nullptr;
    bool bypass = false;
    bool active = true;
    bool created = false;
    GroupRecord* group = nullptr;
    KitVector<DSPRecord*> inputs;
    // One per input, in the same order.
    KitVector<ConnectionRecord*> inputLinks;
    KitVector<DSPRecord*> outputs;
    MixBuffer in;
    MixBuffer out;
    uint64_t renderedTick = 0;
    FMOD_RESULT lastReadResult = FMOD_OK;
};

struct GroupRecord : public ChannelGroup
{
    SystemImpl* system = nullptr;
    char name[64] = {};
    GroupRecord* parent = nullptr;
    KitVector<GroupRecord*> children;
    DSPRecord* head = nullptr;
    DSPRecord* mix = nullptr;
    float volume = 1.0f;
    float pitch = 1.0f;
    float mixerVolume = 1.0f;
    bool paused = false;
    bool mute = false;
};

// One voice slot; its handle carries the slot index and a generation.
struct ChannelSlot
{
    uint32_t generation = 1;
    bool inUse = false;
    // Still sounding (or waiting for its start).
    bool playing = false;
    bool isVirtual = false;
    SoundRecord* sound = nullptr;
    DSPRecord* generator = nullptr;
    GroupRecord* group = nullptr;
    bool paused = false;
    bool mute = false;
    float volume = 1.0f;
    float frequency = 48000.0f;
    float pan = 0.0f;
    int priority = 128;
    FMOD_MODE mode = 0;
    int loopCount = -1;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    // Frames of the sound, 32.32 fixed point.
    uint64_t position = 0;
    uint32_t delayHi[FMOD_DELAYTYPE_MAX] = {};
    uint32_t delayLo[FMOD_DELAYTYPE_MAX] = {};
    FMOD_VECTOR position3D = {0, 0, 0};
    FMOD_VECTOR velocity3D = {0, 0, 0};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float panLevel = 1.0f;
    float spread = 0.0f;
    float dopplerLevel = 1.0f;
    // Published by update for the mixer.
    float gain3D = 1.0f;
    float pan3D = 0.0f;
    FMOD_REVERB_CHANNELPROPERTIES reverb{};
    void* userData = nullptr;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    uint64_t order = 0;
};

struct DriverRecord
{
    char name[256];
    FMOD_GUID guid;
    FMOD_SPEAKERMODE speakerMode;
};

class SystemImpl : public System
{
public:
    SystemImpl();
    ~SystemImpl();

    std::recursive_mutex& Lock() { return m_Lock; }

    // Channel handles.
    Channel* MakeHandle(int slot);
    ChannelSlot* Resolve(const Channel* channel);
    static SystemImpl* FromHandle(const Channel* channel);

    // Renders `frames` (at most the buffer length) interleaved frames.
    void RenderBlock(float* output, unsigned int frames);
    // The outputs' entry: renders and captures.
    void RenderForOutput(float* output, unsigned int frames);

    // Graph editing.
    ConnectionRecord* Connect(DSPRecord* output, DSPRecord* input);
    // The connection from `input` into `output`, or null.
    static ConnectionRecord* FindConnection(DSPRecord* output, DSPRecord* input);
    void Disconnect(DSPRecord* output, DSPRecord* input);
    void DisconnectAll(DSPRecord* unit, bool inputs, bool outputs);
    DSPRecord* NewUnit(UnitKind kind, const FMOD_DSP_DESCRIPTION* description);
    void DestroyUnit(DSPRecord* unit);
    GroupRecord* NewGroup(const char* name);
    void DestroyGroup(GroupRecord* group);
    void SetParent(GroupRecord* group, GroupRecord* parent);
    void StopChannel(ChannelSlot& slot);
    void ReleaseSound(SoundRecord* sound);
    FMOD_RESULT Play(SoundRecord* sound, DSPRecord* generator, bool paused, Channel** channel);
    // createSound with FMOD_NONBLOCKING from a file: the record at once, in
    // the loading state, decoded by its own loader thread.
    FMOD_RESULT OpenNonBlocking(const char* name, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo,
        FMOD_SOUND_TYPE hint, Sound** sound);
    static void SetDecodedDefaults(SoundRecord& record);
    // A sound made again from bytes decoded before (a scene loaded again, a
    // clip reloaded) shares the samples decoded then instead of decoding
    // them again. Kept: the last sounds decoded, up to kKeptDecodedBytes of
    // their bytes and samples, until the system closes.
    bool FindDecoded(const uint8_t* data, size_t size, FMOD_SOUND_TYPE hint, const RawSoundLayout* raw,
        SoundRecord& record);
    void KeepDecoded(const uint8_t* data, size_t size, FMOD_SOUND_TYPE hint, const RawSoundLayout* raw,
        SoundRecord& record);
    void ForgetDecoded();
    static constexpr size_t kKeptDecodedBytes = size_t(32) << 20;
    bool Failing(const char* call, FMOD_RESULT& result);

    int OutputChannels() const { return m_SpeakerMode == FMOD_SPEAKERMODE_MONO ? 1 : 2; }
    int SampleRate() const { return m_SampleRate; }
    bool Initialized() const { return m_Initialized; }
    void ResolveOutput();
    void EnumerateDrivers();

    // State, guarded by m_Lock.
    std::recursive_mutex m_Lock;
    int m_Slot = -1;
    bool m_Initialized = false;
    FMOD_OUTPUTTYPE m_OutputRequest = FMOD_OUTPUTTYPE_AUTODETECT;
    FMOD_OUTPUTTYPE m_Output = FMOD_OUTPUTTYPE_AUTODETECT;
    KitVector<DriverRecord> m_Drivers;
    bool m_DriversKnown = false;
    int m_Driver = 0;
    FMOD_SPEAKERMODE m_SpeakerMode = FMOD_SPEAKERMODE_STEREO;
    unsigned int m_BufferLength = 1024;
    int m_BufferCount = 4;
    int m_SampleRate = 48000;
    FMOD_SOUND_FORMAT m_Format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD_DSP_RESAMPLER m_Resampler = FMOD_DSP_RESAMPLER_LINEAR;
    int m_RealVoices = 32;
    int m_VirtualVoices = 0;
    unsigned int m_StreamBufferSize = 16384;
    int m_SessionCategory = 0;
    bool m_SessionForceSpeaker = false;
    bool m_SessionMixWithOthers = false;
    FMOD_FILE_OPENCALLBACK m_FileOpen = nullptr;
    FMOD_FILE_CLOSECALLBACK m_FileClose = nullptr;
    FMOD_FILE_READCALLBACK m_FileRead = nullptr;
    FMOD_FILE_SEEKCALLBACK m_FileSeek = nullptr;
    FMOD_SYSTEM_CALLBACK m_SystemCallback = nullptr;
    FMOD_3D_ROLLOFFCALLBACK m_RolloffCallback = nullptr;
    bool m_DeviceListChanged = false;
    float m_DopplerScale = 1.0f;
    float m_DistanceFactor = 1.0f;
    float m_RolloffScale = 1.0f;
    FMOD_VECTOR m_ListenerPosition = {0, 0, 0};
    FMOD_VECTOR m_ListenerVelocity = {0, 0, 0};
    FMOD_VECTOR m_ListenerForward = {0, 0, 1};
    FMOD_VECTOR m_ListenerUp = {0, 1, 0};
    void* m_UserData = nullptr;

    GroupRecord* m_Master = nullptr;
    DSPRecord* m_SoundCard = nullptr;
    KitVector<GroupRecord*> m_Groups;
    KitVector<DSPRecord*> m_Units;
    KitVector<SoundRecord*> m_Sounds;
    KitVector<ChannelSlot> m_Channels;
    KitVector<int> m_RealOrder;
    uint64_t m_PlayOrder = 0;
    uint64_t m_Tick = 0;
    // Written under the lock by the mixer; read unlocked through getDSPClock
    // by other threads, hence atomic.
    std::atomic<uint64_t> m_DSPClock{0};
    AudioOutput* m_Device = nullptr;
    WavCapture* m_Capture = nullptr;

    // Decoded sounds kept by the bytes they came from, oldest first; guarded
    // by m_DecodedLock (decoding runs unlocked on loading threads).
    struct KeptDecoded
    {
        FileBytes source;
        FMOD_SOUND_TYPE hint;
        bool raw;
        RawSoundLayout layout;
        DecodedSound shape; // all but the samples
        std::shared_ptr<const SampleBuffer> samples;
        size_t Bytes() const { return source.size() + samples->size() * sizeof(float); }
    };
    std::mutex m_DecodedLock;
    KitVector<KeptDecoded> m_Decoded;
    size_t m_DecodedBytes = 0;
};
}
