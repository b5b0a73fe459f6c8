// The audio manager's start-up, output, shutdown and rebuild of the kit.
#include "Runtime/Audio/AudioManager.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioDSPContext.h"
#include "Runtime/Audio/AudioKitCallbacks.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioScriptBuffers.h"
#include "Runtime/Audio/AudioScriptingHooks.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/DSPEffectHolder.h"
#include "Runtime/Audio/FMODErrorLogging.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Player/Managers/PlayerSettings.h"

namespace
{
const char* const kManagerFile = "Runtime/Audio/AudioManager";
const char* const kGroupsMessage = "FMOD failed to setup channel groups ... ";
const char* const kDriverCapsMessage = "FMOD failed to get driver capabilities ... ";
const char* const kInitializeMessage = "FMOD failed to initialize ... ";

// The manager that the kit's callbacks reach.
AudioManager* CallbackManager()
{
    // Null before the manager exists, so callers check the result, as DeviceChangeCallback does.
    return GetAudioManagerPtr();
}

// The master DSP: advances the DSP clock and passes the mix through.
int MasterDSPProcess(DSPEffectState*, float* in, float* out, unsigned int length, int, int outchannels)
{
    // The clock counts sample frames, not single samples: a block of 1024 frames adds 1024 whether
    // the output has two channels or six. The relaxed add loses no count but orders no other
    // memory, so a reader of the clock can't conclude from it that other data is up to date.
    GetAudioDSPContext().dspClock.fetch_add(length, std::memory_order_relaxed);
    // Samples are interleaved floats: 1024 frames in stereo copy 1024 x 2 x 4 = 8192 bytes. The
    // size comes from the output's channel count, so the input has to carry the same number of
    // channels.
    std::memcpy(out, in, size_t(length) * size_t(outchannels) * sizeof(float));
    return 0;
}

DSPEffectDescription MasterDSPDescription()
{
    // Zeroed first, so every callback and count not set below reads as null or zero; processing is
    // the one callback this effect supplies.
    DSPEffectDescription description;
    std::memset(&description, 0, sizeof(description));
    description.structsize = sizeof(DSPEffectDescription);
    description.paramstructsize = sizeof(DSPEffectParameter);
    std::strcpy(description.name, "MasterDSP");
    description.process = &MasterDSPProcess;
    return description;
}

// Collects the objects first, then runs `action` on each. T has to be the class that `classID`
// names, since the cast is unchecked. `action` is a plain function pointer, so a lambda passed
// here can't capture; what it needs has to come from the object or from globals.
template<class T>
void ForEachObject(int classID, void (*action)(T&))
{
    ObjectArray objects;
    Object::FindObjectsOfClass(classID, objects, false);
    for (Object* object : objects)
        action(static_cast<T&>(*object));
}

// Every script component's custom filter that has a unit, or, with
// `create`, every filter, each given a unit when it has none.
void ForEachFilterDSP(bool create, void (*action)(Behaviour& owner, AudioCustomFilter& filter, FMOD::DSP& dsp))
{
    // Filters are reached through the scripting hook alone; without it there are none to visit.
    const AudioScriptingHooks& hooks = GetAudioScriptingHooks();
    if (hooks.customFilterOf == nullptr)
        return;
    // Only a visit that creates units needs filters without one.
    if (!create && AudioCustomFilter::GetUnitCount() == 0)
        return;
    ObjectArray objects;
    Object::FindObjectsOfClass(kMonoBehaviourClassID, objects, false);
    for (Object* object : objects)
    {
        AudioCustomFilter* filter = hooks.customFilterOf(*object, false);
        // With `create` a missing unit is made here; without it a filter that has no unit gives
        // null and is skipped, so a visit during shutdown makes no new units.
        FMOD::DSP* dsp = filter == nullptr ? nullptr : create ? filter->GetOrCreateDSP() : filter->GetDSP();
        if (dsp != nullptr)
            action(static_cast<Behaviour&>(*object), *filter, *dsp);
    }
}

// The audio-session category of the player settings.
int AudioSessionCategory(const PlayerSettings* settings)
{
    // Recording is tested first and wins when both settings are on. With no player settings the
    // category is ambient.
    if (settings != nullptr && settings->prepareIOSForRecording)
        return FMOD_AUDIOSESSION_PLAYANDRECORD;
    if (settings != nullptr && settings->overrideIPodMusic)
        return FMOD_AUDIOSESSION_SOLOAMBIENT;
    return FMOD_AUDIOSESSION_AMBIENT;
}
}

// Starts the kit in a fixed order: system object, output, callbacks, DSP context, master DSP,
// channel groups, reverb routing, sound manager. Answers false at once while audio is disabled,
// and true only when the sound manager exists too.
bool AudioManager::InitFMOD()
{
    if (m_DisableAudio)
        return false;
    // The kit has no debug output; the setting is read and its answer ignored.
    const EngineString debugLevel = GetFirstValueForArgument("fmoddebuglevel");
    // Text that doesn't start with a number parses as 0.
    FMOD::Debug_SetLevel(unsigned(std::strtoul(debugLevel.c_str(), nullptr, 10)));

    // CloseFMOD closes the system but keeps the object, so a rebuild arrives here with a non-null
    // pointer and skips this block; the file callbacks stay set on the object.
    if (m_FMODSystem == nullptr)
    {
        // The kit accepts its allocator only before the first system is created, so this has to
        // stay ahead of System_Create.
        FMOD::Memory_Initialize(nullptr, 0, &FMODMemoryAlloc, &FMODMemoryRealloc, &FMODMemoryFree, FMOD_MEMORY_ALL);
        if (!CheckFMODResult(FMOD::System_Create(&m_FMODSystem), kInitializeMessage))
        {
            // Other methods take a null pointer to mean that the kit isn't running.
            m_FMODSystem = nullptr;
            return false;
        }
        FMOD_CHECKED(kManagerFile,
            m_FMODSystem->setFileSystem(&FMODFileOpen, &FMODFileClose, &FMODFileRead, &FMODFileSeek, nullptr, nullptr, -1));
    }

    // CloseFMOD needs the pointer and returns early on null, so it runs before the release.
    // Setting the disable flag makes later InitFMOD calls answer false at once until the flag is
    // cleared.
    if (!InitOutput())
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
        m_DisableAudio = true;
        return false;
    }
    if (!CheckFMODResult(m_FMODSystem->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES), kInitializeMessage) ||
        !CheckFMODResult(m_FMODSystem->setCallback(&AudioManager::DeviceChangeCallback),
            "FMOD failed to setup system callbacks ... ") ||
        !CheckFMODResult(m_FMODSystem->set3DRolloffCallback(&AudioManager::RolloffCallback),
            "FMOD failed to setup channel callbacks ... ") ||
        !CheckFMODResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), kGroupsMessage))
        return false;

    // The context is filled before the master DSP is attached: from then on MasterDSPProcess adds
    // to dspClock, and a later store would wipe out those blocks. The rate is read back from the
    // kit because InitOutput may have fallen back from the requested one.
    AudioDSPContext& context = GetAudioDSPContext();
    int rate = 0;
    FMOD_CHECKED(kManagerFile, m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    context.sampleRate.store(rate);
    context.dspBufferSize.store(m_DSPBufferSize);
    context.dspClock.store(GetDSPClock());

    // The entry is made once and outlives CloseFMOD, which releases only the unit; a rebuild makes
    // its new unit from the same entry.
    if (m_MasterDSPEntry == nullptr)
        m_MasterDSPEntry = KEMRA_NEW(DSPEffectEntry, kMemAudio)(MasterDSPDescription(), false);
    m_MasterDSP = CreateDSP(*m_MasterDSPEntry, m_FMODSystem, nullptr, nullptr);
    // A missing master DSP is logged but doesn't stop the start-up.
    if (m_MasterDSP != nullptr)
        FMOD_CHECKED(kManagerFile, m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, 0));
    else
        LogError(FormatString("%s(%d) : Error executing %s (%s)", kManagerFile, __LINE__,
            "CreateDSP(masterDSP, m_FMODSystem)", FMOD_ErrorString(FMOD_ERR_UNSUPPORTED)));

    if (!CreateChannelGroups())
        return false;
    // Has to follow the adding of the master DSP, since the walk counts on its place under the
    // head.
    RerouteReverbDSPs();

    m_ActiveSpeakerMode = m_SpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;

    // Paired with the delete in CloseFMOD, which a rebuild runs before coming back here.
    m_SoundManager = KEMRA_NEW(SoundManager, kMemAudio)();
    return true;
}

// Builds two branches under the kit's master group, each with its UseVol group inside its
// IgnoreVol group. What is applied to FX_IgnoreVol therefore also reaches FX_UseVol, while a
// volume set on a UseVol group leaves its parent alone. The chain stops at the first failure; the
// groups are created before they are linked.
bool AudioManager::CreateChannelGroups()
{
    return CheckFMODResult(m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVol), kGroupsMessage) &&
           CheckFMODResult(m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVol), kGroupsMessage) &&
           CheckFMODResult(m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVol), kGroupsMessage) &&
           CheckFMODResult(m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVol), kGroupsMessage) &&
           CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVol), kGroupsMessage) &&
           CheckFMODResult(m_ChannelGroup_FX_IgnoreVol->addGroup(m_ChannelGroup_FX_UseVol), kGroupsMessage) &&
           CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVol), kGroupsMessage) &&
           CheckFMODResult(m_ChannelGroup_NoFX_IgnoreVol->addGroup(m_ChannelGroup_NoFX_UseVol), kGroupsMessage);
}

// Everything up to init() configures a closed system: the kit takes speaker mode, buffer size,
// software format and channel count only before it is initialized. A new setting of that kind
// belongs above that call.
bool AudioManager::InitOutput()
{
    int drivers = 0;
    if (!CheckFMODResult(m_FMODSystem->getNumDrivers(&drivers), "FMOD failed to get number of drivers ... "))
        return false;
    // With no device the kit still runs, on the silent output, so the rest of the engine finds a
    // working system.
    if (drivers == 0 || m_DisableAudio)
    {
        if (!CheckFMODResult(m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND),
                "FMOD failed to initialize nosound device ... "))
            return false;
    }

    // A failed getDriver is only logged, and the query below then uses driver 0.
    int driver = 0;
    FMOD_CHECKED(kManagerFile, m_FMODSystem->getDriver(&driver));
    FMOD_CAPS caps = 0;
    FMOD_SPEAKERMODE driverMode = FMOD_SPEAKERMODE_STEREO;
    if (!CheckFMODResult(m_FMODSystem->getDriverCaps(driver, &caps, nullptr, &driverMode), kDriverCapsMessage))
        return false;
    m_DriverSpeakerMode = driverMode;

    m_ActiveSpeakerMode = m_SpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    // Relies on the kit's ordering of speaker modes by size: a project set to 5.1 on a stereo
    // device runs in stereo. The SRS matrix mode is exempt because it carries its surround mix
    // over two channels.
    if (m_DriverSpeakerMode < m_SpeakerMode && m_SpeakerMode != FMOD_SPEAKERMODE_SRS5_1_MATRIX)
        m_ActiveSpeakerMode = m_DriverSpeakerMode;

    // This host has no audio session: the options are recorded for tests.
    const PlayerSettings* settings = GetPlayerSettings2();
    const bool overrideIPodMusic = settings != nullptr && settings->overrideIPodMusic;
    m_FMODSystem->setAudioSessionOptions(AudioSessionCategory(settings), false, !overrideIPodMusic);

    FMOD_RESULT result = m_FMODSystem->setSpeakerMode(m_ActiveSpeakerMode);
    // The retry overwrites `result`, so the check below fails only when stereo is refused as well.
    if (result != FMOD_OK)
    {
        LogWarning("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.");
        result = m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO);
    }
    if (!CheckFMODResult(result, "FMOD failed to set speaker mode ... "))
        return false;

    // Zero leaves the kit's own block length in place. The setting covers only the length, so the
    // number of buffers is read first and handed back unchanged.
    if (m_DSPBufferSize != 0)
    {
        unsigned int length = 0;
        int count = 0;
        if (!CheckFMODResult(m_FMODSystem->getDSPBufferSize(&length, &count), "FMOD failed to get DSP Buffer size ... ") ||
            !CheckFMODResult(m_FMODSystem->setDSPBufferSize(unsigned(m_DSPBufferSize), count),
                "FMOD failed to set DSP Buffer size ... "))
            return false;
    }

    int currentRate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    if (!CheckFMODResult(m_FMODSystem->getSoftwareFormat(&currentRate, &format, nullptr, nullptr, &resampler, nullptr),
            kDriverCapsMessage))
        return false;
    // Zero stands for the kit's current rate: with a setting of 0 and a kit at 48000, 48000 is
    // requested.
    const int rate = m_ActiveSampleRate != 0 ? m_ActiveSampleRate : currentRate;
    result = m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler);
    // Only a rejected parameter earns a retry, at the rate the kit already had; any other error
    // fails the output. Format and resampler go back as they were read.
    if (result == FMOD_ERR_INVALID_PARAM)
        result = m_FMODSystem->setSoftwareFormat(currentRate, format, 0, 8, resampler);
    if (!CheckFMODResult(result, kDriverCapsMessage))
        return false;

    // This limits the voices that are really mixed. The count given to init() below is the larger
    // pool of playable channels, from which the kit picks the audible ones.
    if (!CheckFMODResult(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount),
            "FMOD failed to set software channel count ... "))
        return false;

    result = m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, nullptr);
    // A device that can't be opened leads to a silent but running kit; the method answers false
    // only if the null output fails too.
    if (result != FMOD_OK)
    {
        LogError("FMOD failed to initialize the output device, attempting to initialize the null output.");
        m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        result = m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, nullptr);
    }
    return CheckFMODResult(result, kInitializeMessage);
}

// Moves the kit's reverb so that its output passes through the master DSP with the rest of the
// mix. Any failed step is logged and ends the walk.
void AudioManager::RerouteReverbDSPs()
{
    if (!FMOD_CHECKED(kManagerFile, m_FMODSystem->update()))
        return;
    FMOD::DSP* head = nullptr;
    FMOD::DSP* above = nullptr;
    FMOD::DSP* below = nullptr;
    FMOD::DSP* target = nullptr;
    // `above` is the unit the master head feeds, `below` the head's first input and `target` the
    // first input of that. A reverb found beside the head, as an input of `above`, loses its
    // outputs but keeps its inputs, and is then attached to `target`.
    if (!FMOD_CHECKED(kManagerFile, m_ChannelGroup_FMODMaster->getDSPHead(&head)) ||
        !FMOD_CHECKED(kManagerFile, head->getOutput(0, &above, 0)) ||
        !FMOD_CHECKED(kManagerFile, head->getInput(0, &below, 0)) ||
        !FMOD_CHECKED(kManagerFile, below->getInput(0, &target, 0)))
        return;
    int inputs = 0;
    if (!FMOD_CHECKED(kManagerFile, above->getNumInputs(&inputs)))
        return;
    for (int n = 0; n < inputs; ++n)
    {
        FMOD::DSP* input = nullptr;
        if (!FMOD_CHECKED(kManagerFile, above->getInput(n, &input, 0)))
            return;
        char name[32] = {};
        if (!FMOD_CHECKED(kManagerFile, input->getInfo(name, 0, 0, 0, 0)))
            return;
        // The terminator lies within the compared length, so only the exact name matches; "SFX
        // Reverb 2" would not.
        if (std::strncmp(name, "SFX Reverb", sizeof(name)) != 0)
            continue;
        // The kit's reverb feeds the master group below the master DSP.
        if (!FMOD_CHECKED(kManagerFile, input->disconnectAll(false, true)) ||
            !FMOD_CHECKED(kManagerFile, target->addInput(input, 0)))
            return;
    }
}

// Takes the kit down from its users inward: sources, mixers, groups, master DSP, clips and sound
// manager, then the system itself. The system object stays allocated so that InitFMOD can start it
// again.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    // Read while the units still exist; ResetAudioSystem puts the saved states on the new units.
    ForEachFilterDSP(false, [](Behaviour&, AudioCustomFilter& filter, FMOD::DSP& dsp) {
        FMOD_CHECKED(kManagerFile, dsp.getBypass(&filter.m_SavedBypassState));
    });
    // Sources give up their channels before the groups those channels play in are released.
    ForEachObject<AudioSource>(AudioSource::kClassID, [](AudioSource& source) { source.ReleaseChannelsAndGroups(); });
    // Mixers hang under the engine groups: they go first.
    ReleaseAudioMixerRuntimes();
    FMOD::ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVol, &m_ChannelGroup_NoFX_IgnoreVol,
        &m_ChannelGroup_FX_UseVol, &m_ChannelGroup_NoFX_UseVol};
    // The array holds addresses of the members, so the loop can clear them. Null entries are
    // skipped, which lets InitFMOD call this after a failed output, before the groups are made.
    for (FMOD::ChannelGroup** group : groups)
    {
        if (*group != nullptr)
            FMOD_CHECKED(kManagerFile, (*group)->release());
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        FMOD_CHECKED(kManagerFile, m_MasterDSP->release());
    m_MasterDSP = nullptr;
    // The master group belongs to the kit, so it is forgotten, not released.
    m_ChannelGroup_FMODMaster = nullptr;
    // The sounds go with the kit: every clip lets go of its handle first.
    ForEachObject<AudioClip>(AudioClip::kClassID, [](AudioClip& clip) { clip.ReleaseSound(); });
    if (m_SoundManager != nullptr)
    {
        KEMRA_DELETE(m_SoundManager, kMemAudio);
        m_SoundManager = nullptr;
    }
    FMOD_CHECKED(kManagerFile, m_FMODSystem->close());
    // The kit took the filters' units with it; the next kit gets new ones.
    ForEachFilterDSP(false, [](Behaviour&, AudioCustomFilter& filter, FMOD::DSP&) { filter.ForgetDSP(); });
}

// Rebuilds the kit with the current settings, then restores its users in order of dependence. Does
// nothing if the kit isn't running, so it can't serve as a first start.
void AudioManager::ResetAudioSystem()
{
    if (m_FMODSystem == nullptr)
        return;
    CloseFMOD();
    InitFMOD();
    // The new kit has no sounds: clips read from files load theirs again
    // through both load phases, the others from their resource.
    ForEachObject<AudioClip>(AudioClip::kClassID, [](AudioClip& clip) {
        if (clip.IsPersistent())
            clip.ReloadFromDisk();
        else
            clip.ReloadSound();
    });
    // Runs after the clips are reloaded, so that a waking source finds its clip's sound in the new
    // kit.
    ForEachObject<AudioSource>(AudioSource::kClassID,
        [](AudioSource& source) { source.AwakeFromLoad(kDefaultAwakeFromLoad); });
    ForEachObject<AudioListener>(AudioListener::kClassID, [](AudioListener& listener) { listener.ApplyFilters(); });
    // CloseFMOD made the filters forget their units, so this visit asks for new ones.
    ForEachFilterDSP(true, [](Behaviour& owner, AudioCustomFilter& filter, FMOD::DSP& dsp) {
        void* userData = nullptr;
        // Only the success of the query counts, not the pointer it gives. On failure the bypass
        // follows the owner: an enabled component gets an active filter.
        if (FMOD_CHECKED(kManagerFile, dsp.getUserData(&userData)))
            dsp.setBypass(filter.m_SavedBypassState);
        else
            dsp.setBypass(!owner.GetEnabled());
    });
    // The new kit's block length and channel counts size the script arrays.
    if (m_ScriptBuffers != nullptr)
        m_ScriptBuffers->Allocate();
    // The notification returns at once unless this flag is set. The device flag is left as it was,
    // so scripts still learn whether a device change came before the rebuild.
    m_ConfigurationChanged = true;
    InvokeOnAudioConfigurationChanged();
}

void AudioManager::InvokeOnAudioConfigurationChanged()
{
    if (!m_ConfigurationChanged)
        return;
    // Both flags are cleared before the hook runs, so a change made inside the hook counts as a
    // new one and isn't wiped afterwards.
    m_ConfigurationChanged = false;
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_DeviceWasChanged = false;
    ++m_NotificationDepth;
    // The first call raises the depth to 1 and runs the hook. If the hook resets the audio system,
    // the nested call reaches 2 and logs an error instead, which ends the recursion.
    if (m_NotificationDepth < 2)
    {
        if (GetAudioScriptingHooks().invokeOnAudioConfigurationChanged != nullptr)
            GetAudioScriptingHooks().invokeOnAudioConfigurationChanged(deviceWasChanged);
    }
    else
        LogError("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have "
                 "been aborted after two recursions. Use the deviceWasChanged argument to only call "
                 "AudioSettings.SetConfiguration in response to device changes.");
    --m_NotificationDepth;
}

// Moves the output to driver 0 when the device list changes and leaves word for the manager. It
// only raises flags: a rebuild from here would close the kit inside its own callback.
FMOD_RESULT AudioManager::DeviceChangeCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void*, void*)
{
    if (type != FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
        return FMOD_OK;
    FMOD::System* kit = reinterpret_cast<FMOD::System*>(system);
    int drivers = 0;
    const FMOD_RESULT counted = kit->getNumDrivers(&drivers);
    if (counted != FMOD_OK)
        return counted;
    // With no driver left there is nothing to switch to; the output stays as it is and no change
    // is flagged.
    if (drivers == 0)
        return FMOD_OK;
    const FMOD_RESULT result = kit->setDriver(0);
    AudioManager* manager = CallbackManager();
    if (manager == nullptr)
        return result;
    manager->m_ConfigurationChanged = true;
    manager->m_DeviceWasChanged = true;
    if (result != FMOD_OK)
    {
        LogWarning(FormatString("Default audio device was changed, but the audio system failed to initialize it (%s). "
                                "Attempting to reset sound system.",
            FMOD_ErrorString(result)));
        manager->m_ResetRequested = true;
    }
    return result;
}

bool AudioManager::SetOutputDriverByGUID(const FMOD_GUID* guid)
{
    if (m_FMODSystem == nullptr)
        return false;
    if (guid == nullptr)
        return m_FMODSystem->setDriver(0) == FMOD_OK;
    // Driver indices can shift as devices come and go, so the GUID is looked up afresh on each
    // call.
    int drivers = 0;
    if (m_FMODSystem->getNumDrivers(&drivers) != FMOD_OK || drivers == 0)
        return false;
    for (int i = 0; i < drivers; ++i)
    {
        char name[64];
        FMOD_GUID candidate;
        if (m_FMODSystem->getDriverInfo(i, name, sizeof(name), &candidate) != FMOD_OK ||
            std::memcmp(&candidate, guid, sizeof(FMOD_GUID)) != 0)
            continue;
        // Noted before the switch, so a device that fails to open can be swapped back for the one
        // in use. Other errors let the search go on, and it ends in false if no later driver
        // matches and opens.
        int previous = 0;
        if (m_FMODSystem->getDriver(&previous) != FMOD_OK)
            return false;
        const FMOD_RESULT result = m_FMODSystem->setDriver(i);
        if (result == FMOD_OK)
            return true;
        if (result == FMOD_ERR_OUTPUT_INIT)
        {
            m_FMODSystem->setDriver(previous);
            return false;
        }
    }
    return false;
}

// Only stores the choice; the output is switched by SetOutputDriverByGUID. The answer refers to
// the member itself, so it changes with the next call.
const FMOD_GUID& AudioManager::SetPreferredDriverGUID(const FMOD_GUID* guid)
{
    if (guid != nullptr)
        m_PreferredDriver = *guid;
    else
        std::memset(&m_PreferredDriver, 0, sizeof(m_PreferredDriver));
    return m_PreferredDriver;
}
