/*
 * Sets up, runs and tears down audio systems, and turns channel handles back into their slots.
 * Settings such as the output, speaker mode and buffer size are recorded first, and init then
 * builds the sound card and master group, the channel slots and the output device from them. Sound
 * is pulled through RenderForOutput, by the device or by mixManual, while update computes 3D gain
 * and pan and reports ended channels on the caller's thread. Most methods hold the system's
 * recursive lock and may return a failure planted by the test hooks at the end, which have a lock
 * of their own.
 */
#include "Platform/FMOD/FMODSystem.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <openssl/sha.h>

#include "Platform/FMOD/AudioOutput.h"
#include "Platform/FMOD/FMODMixer.h"
#include "Platform/FMOD/FMODTesting.h"

namespace FMOD
{
namespace
{
// A system's index plus one goes into the top 16 bits of its channel handles, so this limit also
// bounds what FromHandle accepts.
constexpr int kMaxSystems = 16;
// Atomic because FromHandle reads an entry without s_SystemsLock. System_Create and release write
// entries with that lock held.
std::atomic<SystemImpl*> s_Systems[kMaxSystems];
std::mutex s_SystemsLock;

// Guards the planted failures and the manual driver settings. It is taken while a system's lock is
// already held, so code that holds it must not go on to take a system's lock.
std::mutex s_TestLock;
struct InjectedFailure
{
    FMOD_RESULT result;
    // Above zero, the number of calls still to fail; zero, the failure is used up; below zero, it
    // fails until cleared.
    int remaining;
};
// Null until a test plants the first failure, so the usual check in Failing ends at one pointer
// test.
std::map<std::string, InjectedFailure>* s_Failures = nullptr;
int s_ManualDriverCount = 0;
FMOD_SPEAKERMODE s_ManualDriverSpeakerMode = FMOD_SPEAKERMODE_STEREO;

// Recursive, because a method that holds the lock may call another that takes it, as mixManual
// does with RenderForOutput, and because callbacks run from update with it held.
typedef std::lock_guard<std::recursive_mutex> KitLock;

bool EnvironmentIs(const char* name, const char* value)
{
    const char* text = std::getenv(name);
    return text != nullptr && std::strcmp(text, value) == 0;
}

// A variable that is set but empty counts as no display.
bool HasDisplay()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != 0) || (wayland != nullptr && *wayland != 0);
}

// A driver's GUID: the first 16 bytes of the SHA-1 of its name.
FMOD_GUID GuidOfName(const char* name)
{
    // Equal names give equal GUIDs, so a driver keeps its GUID across enumerations even when its
    // index changes.
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(name), std::strlen(name), digest);
    FMOD_GUID guid;
    std::memcpy(&guid, digest, sizeof(guid));
    return guid;
}

// Cuts the name to fit and always ends it with a zero when there is room for one: "Manual output
// 0" into 8 bytes becomes "Manual " with its trailing space. A null buffer or a capacity below 1
// is left alone.
void CopyName(char* out, int capacity, const char* name)
{
    if (out == nullptr || capacity <= 0)
        return;
    std::strncpy(out, name, size_t(capacity) - 1);
    // strncpy writes no terminator when the name fills the space it was given.
    out[capacity - 1] = 0;
}
}

SystemImpl::SystemImpl()
{
    // Taken back in the destructor, which also runs when System_Create finds no free entry.
    KitAddSystemReference(1);
}

SystemImpl::~SystemImpl()
{
    KitAddSystemReference(-1);
}

// Packs a channel into a pointer-sized number that is never dereferenced: system index plus one
// from bit 48, the low 24 bits of the generation from bit 24, slot index plus one below. System 0,
// slot 2, generation 5 gives 0x0001000005000003. The added ones keep a valid handle from being
// null. It needs 64-bit pointers.
Channel* SystemImpl::MakeHandle(int slot)
{
    const uint64_t value = uint64_t(m_Slot + 1) << 48 |
                           uint64_t(m_Channels[size_t(slot)].generation & 0xffffffu) << 24 | uint64_t(slot + 1);
    return reinterpret_cast<Channel*>(uintptr_t(value));
}

// Finds the owning system from the top bits alone, before any lock is held, since the lock belongs
// to the system being looked up. A null handle gives index -1 and so null, as does an entry whose
// system has been released.
SystemImpl* SystemImpl::FromHandle(const Channel* channel)
{
    const uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(channel));
    const int slot = int(value >> 48) - 1;
    if (slot < 0 || slot >= kMaxSystems)
        return nullptr;
    return s_Systems[slot].load();
}

// Gives the slot only while the handle's generation matches the slot's. update raises the
// generation when it frees a slot, so a handle with generation 5 finds nothing once the slot is at
// 6, even if another sound plays there. The slot belongs to m_Channels, so use it under the
// system's lock.
ChannelSlot* SystemImpl::Resolve(const Channel* channel)
{
    const uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(channel));
    const int64_t index = int64_t(value & 0xffffffu) - 1;
    const uint32_t generation = uint32_t(value >> 24) & 0xffffffu;
    if (index < 0 || size_t(index) >= m_Channels.size())
        return nullptr;
    ChannelSlot& slot = m_Channels[size_t(index)];
    if (!slot.inUse || (slot.generation & 0xffffffu) != generation)
        return nullptr;
    return &slot;
}

// Tells whether a test wants this call to fail, and uses up one failure if so. With a count of 2
// the first two calls fail and the third goes through. `result` is written only when the answer is
// true.
bool SystemImpl::Failing(const char* call, FMOD_RESULT& result)
{
    std::lock_guard<std::mutex> lock(s_TestLock);
    if (s_Failures == nullptr)
        return false;
    auto found = s_Failures->find(call);
    if (found == s_Failures->end() || found->second.remaining == 0)
        return false;
    result = found->second.result;
    // A negative count is not lowered, so it never runs out.
    if (found->second.remaining > 0)
        --found->second.remaining;
    return true;
}

// Turns the requested output into a concrete one. A no-sound request still gets a manual or null
// output, so the mix can be driven without a device. For autodetect the environment variable goes
// first, then the presence of a display; an explicit request is taken as it is.
void SystemImpl::ResolveOutput()
{
    FMOD_OUTPUTTYPE output = m_OutputRequest;
    if (output == FMOD_OUTPUTTYPE_NOSOUND)
        output = EnvironmentIs("KEMRA_AUDIO_OUTPUT", "manual") ? FMOD_OUTPUTTYPE_MANUAL : FMOD_OUTPUTTYPE_NULLSINK;
    else if (output == FMOD_OUTPUTTYPE_AUTODETECT)
    {
        if (EnvironmentIs("KEMRA_AUDIO_OUTPUT", "manual"))
            output = FMOD_OUTPUTTYPE_MANUAL;
        else if (EnvironmentIs("KEMRA_AUDIO_OUTPUT", "null"))
            output = FMOD_OUTPUTTYPE_NULLSINK;
        else if (EnvironmentIs("KEMRA_AUDIO_OUTPUT", "sdl") || HasDisplay())
            output = FMOD_OUTPUTTYPE_SDL;
        else
            output = FMOD_OUTPUTTYPE_NULLSINK;
    }
    // The driver list was built for the former output and has to be read again.
    if (output != m_Output)
        m_DriversKnown = false;
    m_Output = output;
}

// Fills the driver list once and keeps it until m_DriversKnown is cleared. A no-sound request and
// the null output both leave it empty, which callers must expect.
void SystemImpl::EnumerateDrivers()
{
    // Comes before the test of m_DriversKnown because a change of output clears that flag.
    ResolveOutput();
    if (m_DriversKnown)
        return;
    m_Drivers.clear();
    if (m_OutputRequest != FMOD_OUTPUTTYPE_NOSOUND && m_Output == FMOD_OUTPUTTYPE_SDL)
    {
        const int count = GetSdlPlaybackDeviceCount();
        for (int n = 0; n < count; ++n)
        {
            DriverRecord driver;
            CopyName(driver.name, int(sizeof(driver.name)), GetSdlPlaybackDeviceName(n));
            driver.guid = GuidOfName(driver.name);
            driver.speakerMode = FMOD_SPEAKERMODE_STEREO;
            m_Drivers.push_back(driver);
        }
    }
    else if (m_OutputRequest != FMOD_OUTPUTTYPE_NOSOUND && m_Output == FMOD_OUTPUTTYPE_MANUAL)
    {
        std::lock_guard<std::mutex> lock(s_TestLock);
        for (int n = 0; n < s_ManualDriverCount; ++n)
        {
            DriverRecord driver;
            std::snprintf(driver.name, sizeof(driver.name), "Manual output %d", n);
            driver.guid = GuidOfName(driver.name);
            driver.speakerMode = s_ManualDriverSpeakerMode;
            m_Drivers.push_back(driver);
        }
    }
    m_DriversKnown = true;
}

// The caller's pointer is null on every failure after the argument check. When all 16 entries are
// taken, the new system is destroyed again and the answer is FMOD_ERR_MEMORY.
FMOD_RESULT System_Create(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = nullptr;
    SystemImpl* impl = KitNew<SystemImpl>(FMOD_MEMORY_NORMAL);
    if (impl == nullptr)
        return FMOD_ERR_MEMORY;
    std::lock_guard<std::mutex> lock(s_SystemsLock);
    for (int n = 0; n < kMaxSystems; ++n)
    {
        if (s_Systems[n].load() == nullptr)
        {
            // Set before the system is published, since MakeHandle and release both rely on it.
            impl->m_Slot = n;
            s_Systems[n].store(impl);
            *system = impl;
            return FMOD_OK;
        }
    }
    KitDelete(impl, FMOD_MEMORY_NORMAL);
    return FMOD_ERR_MEMORY;
}

FMOD_RESULT Debug_SetLevel(unsigned int)
{
    return FMOD_ERR_UNSUPPORTED;
}

// Declares `self` and a lock that lasts to the end of the method.
#define KIT_SELF SystemImpl& self = static_cast<SystemImpl&>(*this); KitLock lock(self.m_Lock)
// Also asks for a planted failure, before the method has changed anything. It expands to several
// statements, so it belongs at the top of a method body and not under an unbraced if.
#define KIT_CALL(name)                          \
    KIT_SELF;                                   \
    {                                           \
        FMOD_RESULT injected;                   \
        if (self.Failing(name, injected))       \
            return injected;                    \
    }

// Closes first, while the system can still be found, then empties its table entry so that
// FromHandle answers null for its channels, and frees the object last. The pointer is dead
// afterwards.
FMOD_RESULT System::release()
{
    SystemImpl* self = static_cast<SystemImpl*>(this);
    close();
    {
        std::lock_guard<std::mutex> lock(s_SystemsLock);
        s_Systems[self->m_Slot].store(nullptr);
    }
    KitDelete(self, FMOD_MEMORY_NORMAL);
    return FMOD_OK;
}

// The asynchronous callbacks and the block alignment are accepted and ignored; only the four plain
// callbacks are kept.
FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
    FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek, FMOD_FILE_ASYNCREADCALLBACK,
    FMOD_FILE_ASYNCCANCELCALLBACK, int)
{
    KIT_CALL("setFileSystem");
    self.m_FileOpen = useropen;
    self.m_FileClose = userclose;
    self.m_FileRead = userread;
    self.m_FileSeek = userseek;
    return FMOD_OK;
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    KIT_CALL("setOutput");
    if (self.m_Initialized)
        return FMOD_ERR_INITIALIZED;
    switch (output)
    {
        case FMOD_OUTPUTTYPE_AUTODETECT:
        case FMOD_OUTPUTTYPE_NOSOUND:
        case FMOD_OUTPUTTYPE_SDL:
        case FMOD_OUTPUTTYPE_NULLSINK:
        case FMOD_OUTPUTTYPE_MANUAL: break;
        default: return FMOD_ERR_INVALID_PARAM;
    }
    self.m_OutputRequest = output;
    // The list and the chosen index both belong to the former output, so the choice falls back to
    // driver 0.
    self.m_DriversKnown = false;
    self.m_Driver = 0;
    return FMOD_OK;
}

// Resolves the request first, so the caller sees the concrete output even before init, not
// autodetect or no sound.
FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output)
{
    KIT_SELF;
    self.ResolveOutput();
    if (output != nullptr)
        *output = self.m_Output;
    return FMOD_OK;
}

FMOD_RESULT System::getNumDrivers(int* numdrivers)
{
    KIT_CALL("getNumDrivers");
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    self.EnumerateDrivers();
    *numdrivers = int(self.m_Drivers.size());
    return FMOD_OK;
}

FMOD_RESULT System::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    KIT_CALL("getDriverInfo");
    self.EnumerateDrivers();
    if (id < 0 || size_t(id) >= self.m_Drivers.size())
        return FMOD_ERR_INVALID_PARAM;
    CopyName(name, namelen, self.m_Drivers[size_t(id)].name);
    if (guid != nullptr)
        *guid = self.m_Drivers[size_t(id)].guid;
    return FMOD_OK;
}

FMOD_RESULT System::getDriverCaps(int id, FMOD_CAPS* caps, int* controlpaneloutputrate,
    FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    KIT_CALL("getDriverCaps");
    self.EnumerateDrivers();
    FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_STEREO;
    // With no drivers at all, any id is accepted and described as stereo at 48000 Hz, so a caller
    // on the null output still gets usable values.
    if (!self.m_Drivers.empty())
    {
        if (id < 0 || size_t(id) >= self.m_Drivers.size())
            return FMOD_ERR_INVALID_PARAM;
        mode = self.m_Drivers[size_t(id)].speakerMode;
    }
    if (caps != nullptr)
        *caps = FMOD_CAPS_NONE;
    if (controlpaneloutputrate != nullptr)
        *controlpaneloutputrate = 48000;
    if (controlpanelspeakermode != nullptr)
        *controlpanelspeakermode = mode;
    return FMOD_OK;
}

// Driver 0 is accepted even when the list is empty, as it stands for the default choice; any other
// index must exist. Before init the index is only recorded, and init opens the device with it.
FMOD_RESULT System::setDriver(int driver)
{
    KIT_CALL("setDriver");
    self.EnumerateDrivers();
    if (driver < 0 || (driver > 0 && size_t(driver) >= self.m_Drivers.size()))
        return FMOD_ERR_INVALID_PARAM;
    // Choosing the current driver again must not interrupt a running output.
    if (driver == self.m_Driver)
        return FMOD_OK;
    self.m_Driver = driver;
    // A running output moves to the new device.
    if (self.m_Initialized && self.m_Device != nullptr)
    {
        self.m_Device->Stop();
        KitDelete(self.m_Device, FMOD_MEMORY_NORMAL);
        self.m_Device = CreateAudioOutput(self.m_Output, self, driver);
        if (self.m_Device != nullptr && !self.m_Device->Start())
            return FMOD_ERR_OUTPUT_INIT;
    }
    return FMOD_OK;
}

FMOD_RESULT System::getDriver(int* driver)
{
    KIT_CALL("getDriver");
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *driver = self.m_Driver;
    return FMOD_OK;
}

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    KIT_CALL("setSpeakerMode");
    if (self.m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (speakermode != FMOD_SPEAKERMODE_MONO && speakermode != FMOD_SPEAKERMODE_STEREO &&
        speakermode != FMOD_SPEAKERMODE_SRS5_1_MATRIX)
        return FMOD_ERR_INVALID_SPEAKER;
    self.m_SpeakerMode = speakermode;
    return FMOD_OK;
}

FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode)
{
    KIT_SELF;
    if (speakermode != nullptr)
        *speakermode = self.m_SpeakerMode;
    return FMOD_OK;
}

FMOD_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    KIT_CALL("setDSPBufferSize");
    if (self.m_Initialized)
        return FMOD_ERR_INITIALIZED;
    // Zero has to be refused: mixManual takes blocks of this length and would never finish with
    // empty ones.
    if (bufferlength == 0 || bufferlength > 8192 || numbuffers < 1)
        return FMOD_ERR_INVALID_PARAM;
    self.m_BufferLength = bufferlength;
    self.m_BufferCount = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    KIT_CALL("getDSPBufferSize");
    if (bufferlength != nullptr)
        *bufferlength = self.m_BufferLength;
    if (numbuffers != nullptr)
        *numbuffers = self.m_BufferCount;
    return FMOD_OK;
}

// Only the rate is range checked. The two unnamed counts are ignored, since the output channel
// count comes from OutputChannels.
FMOD_RESULT System::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int, int,
    FMOD_DSP_RESAMPLER resamplemethod)
{
    KIT_CALL("setSoftwareFormat");
    if (self.m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (samplerate < 8000 || samplerate > 96000)
        return FMOD_ERR_INVALID_PARAM;
    self.m_SampleRate = samplerate;
    self.m_Format = format;
    self.m_Resampler = resamplemethod;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
    int* maxinputchannels, FMOD_DSP_RESAMPLER* resamplemethod, int* bits)
{
    KIT_CALL("getSoftwareFormat");
    if (samplerate != nullptr)
        *samplerate = self.m_SampleRate;
    if (format != nullptr)
        *format = self.m_Format;
    if (numoutputchannels != nullptr)
        *numoutputchannels = self.OutputChannels();
    if (maxinputchannels != nullptr)
        *maxinputchannels = 8;
    if (resamplemethod != nullptr)
        *resamplemethod = self.m_Resampler;
    if (bits != nullptr)
        *bits = 32;
    return FMOD_OK;
}

// Sets the number of real voices, where zero is allowed. It is separate from the number of channel
// slots, which init receives as maxchannels.
FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels)
{
    KIT_CALL("setSoftwareChannels");
    if (self.m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (numsoftwarechannels < 0 || numsoftwarechannels > 4096)
        return FMOD_ERR_INVALID_PARAM;
    self.m_RealVoices = numsoftwarechannels;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareChannels(int* numsoftwarechannels)
{
    KIT_SELF;
    if (numsoftwarechannels != nullptr)
        *numsoftwarechannels = self.m_RealVoices;
    return FMOD_OK;
}

// Unlike the mixer settings above, this may change after init. The unit is ignored and the number
// is stored as given.
FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT)
{
    KIT_CALL("setStreamBufferSize");
    if (filebuffersize == 0)
        return FMOD_ERR_INVALID_PARAM;
    self.m_StreamBufferSize = filebuffersize;
    return FMOD_OK;
}

// The options are only recorded here; FMOD_Test_GetAudioSessionOptions reads them back.
FMOD_RESULT System::setAudioSessionOptions(int category, bool forceSpeakerOutput, bool mixWithOthers)
{
    KIT_SELF;
    self.m_SessionCategory = category;
    self.m_SessionForceSpeaker = forceSpeakerOutput;
    self.m_SessionMixWithOthers = mixWithOthers;
    return FMOD_OK;
}

// Builds everything the mixer needs before the device starts, because the device may ask for a
// block as soon as it runs.
FMOD_RESULT System::init(int maxchannels, FMOD_INITFLAGS, void*)
{
    KIT_CALL("init");
    if (self.m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (maxchannels < 1 || maxchannels > 4096)
        return FMOD_ERR_INVALID_PARAM;
    self.EnumerateDrivers();
    self.m_VirtualVoices = maxchannels;
    // The table gets its full size here and does not grow while channels play; its size is also
    // the upper bound that Resolve checks.
    self.m_Channels.assign(size_t(maxchannels), ChannelSlot());
    // Room for every channel up front, so that filling the list to that size does not allocate.
    self.m_RealOrder.reserve(size_t(maxchannels));
    self.m_SoundCard = self.NewUnit(UnitKind::kSoundCard, nullptr);
    self.m_Master = self.NewGroup("master");
    if (self.m_SoundCard == nullptr || self.m_Master == nullptr)
        return FMOD_ERR_MEMORY;
    self.Connect(self.m_SoundCard, self.m_Master->head);
    self.m_DSPClock.store(0);
    // Has to be true before the device starts, as RenderForOutput gives silence while it is false.
    self.m_Initialized = true;

    // An empty variable counts as no capture. The capture is made after the rate and speaker mode
    // are fixed, since it is opened with both.
    if (const char* capture = std::getenv("KEMRA_AUDIO_CAPTURE"))
        if (*capture != 0)
            self.m_Capture = KitNew<WavCapture>(FMOD_MEMORY_NORMAL, capture, self.m_SampleRate,
                self.OutputChannels());
    self.m_Device = CreateAudioOutput(self.m_Output, self, self.m_Driver);
    // Having no device is not an error; only a device that will not start makes init fail.
    if (self.m_Device != nullptr && !self.m_Device->Start())
    {
        close();
        return FMOD_ERR_OUTPUT_INIT;
    }
    return FMOD_OK;
}

// Needs no earlier init and may be called twice: the second call finds no device and empty lists.
FMOD_RESULT System::close()
{
    SystemImpl& self = static_cast<SystemImpl&>(*this);
    // The device's thread takes the lock to render: stop it unlocked.
    AudioOutput* device = nullptr;
    {
        KitLock lock(self.m_Lock);
        device = self.m_Device;
        // Taken out of the system under the lock, so that another close finds null and does not
        // stop the same device again.
        self.m_Device = nullptr;
    }
    if (device != nullptr)
    {
        device->Stop();
        KitDelete(device, FMOD_MEMORY_NORMAL);
    }
    KitLock lock(self.m_Lock);
    KitDelete(self.m_Capture, FMOD_MEMORY_NORMAL);
    self.m_Capture = nullptr;
    // ReleaseSound, like the two destroy calls below, has to take its record off the list, or the
    // loop would not end. Sounds go before the groups and units they play through.
    while (!self.m_Sounds.empty())
        self.ReleaseSound(self.m_Sounds.back());
    self.ForgetDecoded();
    while (!self.m_Groups.empty())
        self.DestroyGroup(self.m_Groups.back());
    while (!self.m_Units.empty())
        self.DestroyUnit(self.m_Units.back());
    self.m_Master = nullptr;
    self.m_SoundCard = nullptr;
    self.m_Channels.clear();
    self.m_Initialized = false;
    return FMOD_OK;
}

// Works in three passes: 3D gain and pan for playing channels, then channel ends, then a changed
// device list. It has to be called regularly, because ended channels keep their slots until it
// runs.
FMOD_RESULT System::update()
{
    KIT_CALL("update");
    if (!self.m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    const FMOD_VECTOR& up = self.m_ListenerUp;
    const FMOD_VECTOR& forward = self.m_ListenerForward;
    // The cross product of up and forward. Up (0, 1, 0) and forward (0, 0, 1) give right (1, 0,
    // 0). The listener's vectors need not have length 1, so the result's length is divided out
    // below.
    FMOD_VECTOR right = {up.y * forward.z - up.z * forward.y, up.z * forward.x - up.x * forward.z,
        up.x * forward.y - up.y * forward.x};
    const float rightLength = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
    for (size_t n = 0; n < self.m_Channels.size(); ++n)
    {
        ChannelSlot& slot = self.m_Channels[n];
        if (!slot.inUse || !slot.playing || (slot.mode & FMOD_3D) == 0)
            continue;
        const float dx = slot.position3D.x - self.m_ListenerPosition.x;
        const float dy = slot.position3D.y - self.m_ListenerPosition.y;
        const float dz = slot.position3D.z - self.m_ListenerPosition.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        float gain;
        if (self.m_RolloffCallback != nullptr)
            gain = self.m_RolloffCallback(reinterpret_cast<FMOD_CHANNEL*>(self.MakeHandle(int(n))), distance);
        else
        {
            // Gain is 1 up to the minimum distance and stops falling at the maximum. With minimum
            // 1, maximum 100 and scale 1, distance 5 gives 1 / (1 + 4) = 0.2, and anything past
            // 100 stays at 0.01. The small floor avoids dividing by zero when the minimum distance
            // is 0.
            const float d = std::min(std::max(distance, slot.minDistance), slot.maxDistance);
            gain = slot.minDistance / std::max(slot.minDistance + self.m_RolloffScale * (d - slot.minDistance), 1e-6f);
        }
        // A rolloff callback may return infinity or NaN, which would otherwise spread through the
        // mix.
        slot.gain3D = std::isfinite(gain) ? gain : 1.0f;
        // The cosine of the angle between the source and the right vector: a source at (3, 0, 4)
        // from the listener, with right (1, 0, 0), gives 3 / 5 = 0.6. A source at the listener, or
        // up parallel to forward, has no direction and stays in the centre. The clamp takes off
        // rounding errors.
        slot.pan3D = distance > 1e-6f && rightLength > 1e-6f
                         ? std::clamp((dx * right.x + dy * right.y + dz * right.z) / (distance * rightLength), -1.0f, 1.0f)
                         : 0.0f;
    }
    // Ends are reported here, on the caller's thread, and the slot is freed
    // only after its callback has read it.
    for (size_t n = 0; n < self.m_Channels.size(); ++n)
    {
        ChannelSlot& slot = self.m_Channels[n];
        if (!slot.inUse || slot.playing)
            continue;
        if (slot.callback != nullptr)
            slot.callback(reinterpret_cast<FMOD_CHANNEL*>(self.MakeHandle(int(n))), FMOD_CHANNEL_CALLBACKTYPE_END,
                nullptr, nullptr);
        // The callback may have called back into the kit, so the slot's state is tested again
        // before it is freed.
        ChannelSlot& after = self.m_Channels[n];
        if (after.inUse && !after.playing)
        {
            // Carried across the reset, which would otherwise put the generation back to its
            // initial value and could let old handles match again.
            const uint32_t generation = after.generation + 1;
            after = ChannelSlot();
            after.generation = generation;
        }
    }
    if (self.m_DeviceListChanged)
    {
        // Cleared before the callback, so a change signalled during it is kept for the next
        // update. The driver list is dropped first too, so the callback can ask for the new one.
        self.m_DeviceListChanged = false;
        self.m_DriversKnown = false;
        if (self.m_SystemCallback != nullptr)
            self.m_SystemCallback(reinterpret_cast<FMOD_SYSTEM*>(this), FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED,
                nullptr, nullptr);
    }
    return FMOD_OK;
}

FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    KIT_CALL("setCallback");
    self.m_SystemCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    KIT_CALL("set3DRolloffCallback");
    self.m_RolloffCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    KIT_CALL("set3DSettings");
    // Written as negated comparisons so that NaN, which fails every comparison, is refused as
    // well.
    if (!(dopplerscale >= 0.0f) || !(distancefactor > 0.0f) || !(rolloffscale >= 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    self.m_DopplerScale = dopplerscale;
    self.m_DistanceFactor = distancefactor;
    self.m_RolloffScale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    KIT_SELF;
    if (dopplerscale != nullptr)
        *dopplerscale = self.m_DopplerScale;
    if (distancefactor != nullptr)
        *distancefactor = self.m_DistanceFactor;
    if (rolloffscale != nullptr)
        *rolloffscale = self.m_RolloffScale;
    return FMOD_OK;
}

// There is one listener, index 0. A null vector leaves the stored value as it was. Channels take
// up the change at the next update.
FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
    const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    KIT_CALL("set3DListenerAttributes");
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    if (pos != nullptr)
        self.m_ListenerPosition = *pos;
    if (vel != nullptr)
        self.m_ListenerVelocity = *vel;
    if (forward != nullptr)
        self.m_ListenerForward = *forward;
    if (up != nullptr)
        self.m_ListenerUp = *up;
    return FMOD_OK;
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
    FMOD_VECTOR* up)
{
    KIT_SELF;
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    if (pos != nullptr)
        *pos = self.m_ListenerPosition;
    if (vel != nullptr)
        *vel = self.m_ListenerVelocity;
    if (forward != nullptr)
        *forward = self.m_ListenerForward;
    if (up != nullptr)
        *up = self.m_ListenerUp;
    return FMOD_OK;
}

// Before init and after close the caller gets null together with FMOD_ERR_UNINITIALIZED.
FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    KIT_CALL("getMasterChannelGroup");
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = self.m_Master;
    return self.m_Master != nullptr ? FMOD_OK : FMOD_ERR_UNINITIALIZED;
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    KIT_CALL("createChannelGroup");
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = nullptr;
    if (!self.m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    GroupRecord* group = self.NewGroup(name != nullptr ? name : "");
    if (group == nullptr)
        return FMOD_ERR_MEMORY;
    // A new group starts directly below the master, so it is heard even if the caller never places
    // it.
    self.SetParent(group, self.m_Master);
    *channelgroup = group;
    return FMOD_OK;
}

FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    KIT_CALL("createDSP");
    if (description == nullptr || dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (!self.m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    DSPRecord* unit = self.NewUnit(UnitKind::kCustom, description);
    if (unit == nullptr)
        return FMOD_ERR_MEMORY;
    if (unit->description.create != nullptr)
    {
        // Runs with the system's lock held. If it fails, the unit is destroyed, its result is
        // passed on and the caller's pointer stays null.
        const FMOD_RESULT result = unit->description.create(&unit->state);
        if (result != FMOD_OK)
        {
            self.DestroyUnit(unit);
            return result;
        }
    }
    // Set only once the create callback has succeeded or there was none, so a unit destroyed above
    // still has it false.
    unit->created = true;
    *dsp = unit;
    return FMOD_OK;
}

FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE, DSP** dsp)
{
    KIT_CALL("createDSPByType");
    if (dsp != nullptr)
        *dsp = nullptr;
    return FMOD_ERR_UNSUPPORTED;
}

// Takes no system lock, so a caller does not wait for a block being rendered. The atomic load
// gives both halves from one value: 0x100000005 becomes hi 1 and lo 5. Relaxed order is enough
// because no other data is read along with it.
FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    SystemImpl& self = static_cast<SystemImpl&>(*this);
    FMOD_RESULT injected;
    if (self.Failing("getDSPClock", injected))
        return injected;
    const uint64_t clock = self.m_DSPClock.load(std::memory_order_relaxed);
    if (hi != nullptr)
        *hi = unsigned(clock >> 32);
    if (lo != nullptr)
        *lo = unsigned(clock);
    return FMOD_OK;
}

FMOD_RESULT System::playSound(FMOD_CHANNELINDEX, Sound* sound, bool paused, Channel** channel)
{
    KIT_CALL("playSound");
    SoundRecord* record = static_cast<SoundRecord*>(sound);
    // The pointer is looked up among the live sounds before it is used, so a sound already
    // released gives an error rather than a read of freed memory.
    if (record == nullptr || std::find(self.m_Sounds.begin(), self.m_Sounds.end(), record) == self.m_Sounds.end())
        return FMOD_ERR_INVALID_HANDLE;
    if (!record->Ready())
    {
        if (channel != nullptr)
            *channel = nullptr;
        return FMOD_ERR_NOTREADY;
    }
    return self.Play(record, nullptr, paused, channel);
}

// As with sounds, the unit must be on the system's list. Play receives either a sound or a unit,
// and null for the other.
FMOD_RESULT System::playDSP(FMOD_CHANNELINDEX, DSP* dsp, bool paused, Channel** channel)
{
    KIT_CALL("playDSP");
    DSPRecord* unit = static_cast<DSPRecord*>(dsp);
    if (unit == nullptr || std::find(self.m_Units.begin(), self.m_Units.end(), unit) == self.m_Units.end())
        return FMOD_ERR_INVALID_HANDLE;
    return self.Play(nullptr, unit, paused, channel);
}

// Renders on the caller's thread and only for the manual output. `output` needs room for frames
// times output channels floats.
FMOD_RESULT System::mixManual(float* output, unsigned int frames)
{
    KIT_SELF;
    if (!self.m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (self.m_Output != FMOD_OUTPUTTYPE_MANUAL || output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const int channels = self.OutputChannels();
    while (frames > 0)
    {
        // No block exceeds the buffer length: 2500 frames with a length of 1024 are rendered as
        // 1024, 1024 and 452.
        const unsigned int block = std::min(frames, self.m_BufferLength);
        self.RenderForOutput(output, block);
        output += size_t(block) * size_t(channels);
        frames -= block;
    }
    return FMOD_OK;
}

// The way into the mixer for both the device and mixManual. The lock keeps the graph from changing
// during a block, so a long call elsewhere under the lock delays the sound.
void SystemImpl::RenderForOutput(float* output, unsigned int frames)
{
    KitLock lock(m_Lock);
    if (!m_Initialized)
    {
        // The buffer must still be filled, or the output would play whatever it held before.
        std::memset(output, 0, size_t(frames) * size_t(OutputChannels()) * sizeof(float));
        return;
    }
    RenderBlock(output, frames);
    // Written after rendering, so the capture gets the same samples as the output. The silence
    // above is not captured.
    if (WavCapture* capture = m_Capture)
        capture->Write(output, frames);
}

FMOD_RESULT System::setUserData(void* userdata)
{
    KIT_SELF;
    self.m_UserData = userdata;
    return FMOD_OK;
}

FMOD_RESULT System::getUserData(void** userdata)
{
    KIT_SELF;
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = self.m_UserData;
    return FMOD_OK;
}
}

// Makes the named call return `result` the next `times` times, or until cleared if `times` is
// negative. A second plan for the same name replaces the first. The name must match the text given
// to KIT_CALL or Failing; calls that use only KIT_SELF cannot be made to fail.
void FMOD_Test_SetFailure(const char* call, FMOD_RESULT result, int times)
{
    std::lock_guard<std::mutex> lock(FMOD::s_TestLock);
    if (FMOD::s_Failures == nullptr)
        FMOD::s_Failures = new std::map<std::string, FMOD::InjectedFailure>();
    (*FMOD::s_Failures)[call] = FMOD::InjectedFailure{result, times};
}

namespace FMOD
{
namespace
{
std::mutex s_HoldLock;
std::condition_variable s_HoldChanged;
bool s_HoldLoads = false;
}

// Blocks while a test holds loads back. False means the load was cancelled and should not go on,
// whether or not it had to wait.
bool WaitWhileLoadsHeld(const SoundRecord& sound)
{
    std::unique_lock<std::mutex> lock(s_HoldLock);
    s_HoldChanged.wait(lock, [&sound]() { return !s_HoldLoads || sound.cancelLoad.load(); });
    return !sound.cancelLoad.load();
}
}

void FMOD_Test_HoldLoads(bool hold)
{
    {
        // Changed under the lock, so a loader cannot test the old value and then sleep through the
        // notification.
        std::lock_guard<std::mutex> lock(FMOD::s_HoldLock);
        FMOD::s_HoldLoads = hold;
    }
    // Every held loader has to wake, not just one, and they are notified after the lock is
    // released so that they can take it at once.
    FMOD::s_HoldChanged.notify_all();
}

bool FMOD_Test_WaitForLoad(FMOD::Sound* sound)
{
    FMOD::SoundRecord* record = static_cast<FMOD::SoundRecord*>(sound);
    // A thread can be joined only once; a later call skips this and just reports the state.
    if (record->loader.joinable())
        record->loader.join();
    return record->Ready();
}

const float* FMOD_Test_GetSamples(FMOD::Sound* sound)
{
    return static_cast<FMOD::SoundRecord*>(sound)->Samples();
}

size_t FMOD_Test_GetKeptDecodedCount(FMOD::System* system)
{
    FMOD::SystemImpl* self = static_cast<FMOD::SystemImpl*>(system);
    // The kept decoded sounds have a lock of their own, apart from the system's.
    std::lock_guard<std::mutex> lock(self->m_DecodedLock);
    return self->m_Decoded.size();
}

void FMOD_Test_ClearFailures()
{
    std::lock_guard<std::mutex> lock(FMOD::s_TestLock);
    delete FMOD::s_Failures;
    FMOD::s_Failures = nullptr;
}

// Read when drivers are next enumerated. A list already read stays until setOutput, a change of
// output or a signalled device change drops it.
void FMOD_Test_SetManualDrivers(int count, FMOD_SPEAKERMODE speakermode)
{
    std::lock_guard<std::mutex> lock(FMOD::s_TestLock);
    FMOD::s_ManualDriverCount = count;
    FMOD::s_ManualDriverSpeakerMode = speakermode;
}

// Only raises the flag; the list is dropped and the callback made in the next update, on the
// thread that calls it.
void FMOD_Test_SignalDeviceListChanged(FMOD::System* system)
{
    FMOD::SystemImpl& self = static_cast<FMOD::SystemImpl&>(*system);
    std::lock_guard<std::recursive_mutex> lock(self.m_Lock);
    self.m_DeviceListChanged = true;
}

// All three pointers must be valid, as they are written without a test.
void FMOD_Test_GetAudioSessionOptions(FMOD::System* system, int* category, bool* forceSpeaker, bool* mixWithOthers)
{
    FMOD::SystemImpl& self = static_cast<FMOD::SystemImpl&>(*system);
    std::lock_guard<std::recursive_mutex> lock(self.m_Lock);
    *category = self.m_SessionCategory;
    *forceSpeaker = self.m_SessionForceSpeaker;
    *mixWithOthers = self.m_SessionMixWithOthers;
}

FMOD_RESULT FMOD_Test_GetLastReadResult(FMOD::DSP* dsp)
{
    FMOD::DSPRecord* unit = static_cast<FMOD::DSPRecord*>(dsp);
    // Rendering holds the same lock, so the result is not read in the middle of a block.
    std::lock_guard<std::recursive_mutex> lock(unit->system->m_Lock);
    return unit->lastReadResult;
}
