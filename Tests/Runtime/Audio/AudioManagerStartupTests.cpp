/*
 * Exercises how the audio manager starts, rebuilds and recovers the FMOD system, and how the kit's
 * memory and file callbacks answer. Tests set up drivers and failures through the FMOD_Test
 * functions before the manager starts, then check the kit's state, the captured log and the
 * notifications sent to the script side. Those notifications arrive through a hook table that the
 * fixture installs, and they collect in a static vector cleared before each test. The file
 * callback tests need no manager; they run in a temporary folder that becomes the current
 * directory.
 */
#include <cstdio>
#include <fstream>
#include <string>

#include "Runtime/Audio/AudioKitCallbacks.h"
#include "Runtime/Audio/AudioScriptingHooks.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tests/Runtime/Audio/AudioTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// What the script side was told.
std::vector<bool> s_Notifications;
// Optional extra work run inside the notification, which lets a test act as a script that calls
// back into the manager.
void (*s_DuringNotification)() = nullptr;

void RecordNotification(bool deviceWasChanged)
{
    // Stored before the extra work runs, so a nested notification that got through would be
    // counted after the outer one.
    s_Notifications.push_back(deviceWasChanged);
    if (s_DuringNotification != nullptr)
        s_DuringNotification();
}

class AudioManagerStartupTests : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        s_Notifications.clear();
        s_DuringNotification = nullptr;
        // Static, so the table outlives SetUp; its address is handed over and the hooks are called
        // later, during the test body.
        static const AudioScriptingHooks kHooks = {&RecordNotification, nullptr, nullptr, nullptr, nullptr, nullptr};
        SetAudioScriptingHooks(&kHooks);
    }
    void TearDown() override
    {
        // Removed before the base teardown, so that nothing happening there can reach the
        // recorder.
        SetAudioScriptingHooks(nullptr);
        AudioManagerFixture::TearDown();
    }
};

TEST_F(AudioManagerStartupTests, WithoutADriverTheKitRunsOnTheNoSoundOutputAndAudioStaysOn)
{
    LogCapture log;
    AudioManager& manager = LoadManager();
    ASSERT_NE(nullptr, manager.GetFMODSystem());
    EXPECT_FALSE(manager.IsAudioDisabled());
    EXPECT_NE(nullptr, manager.GetSoundManager());
    // Having no driver counts as a normal start: no message is logged.
    EXPECT_EQ(0u, log.Count());
    int rate = 0;
    ASSERT_EQ(FMOD_OK, manager.GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    // A configured rate of 0 keeps the device's.
    EXPECT_EQ(48000, rate);
}

TEST_F(AudioManagerStartupTests, SpeakerModes)
{
    // Each row pairs the driver's own mode with the configured one. In the first, both are 5.1 and
    // the kit still refuses, which gives stereo with a warning. In the second, mode 5 exceeds the
    // stereo driver and is lowered before the kit sees it, so stereo comes without a warning.
    const struct
    {
        const char* name;
        FMOD_SPEAKERMODE driverMode;
        int configured;
        FMOD_SPEAKERMODE used;
        bool warned;
    } cases[] = {
        {"a mode the device cannot take falls back to stereo", FMOD_SPEAKERMODE_5POINT1, 5, FMOD_SPEAKERMODE_STEREO, true},
        {"a mode above the driver's is lowered to it", FMOD_SPEAKERMODE_STEREO, 5, FMOD_SPEAKERMODE_STEREO, false},
        {"mode 7 is never lowered", FMOD_SPEAKERMODE_MONO, 7, FMOD_SPEAKERMODE_SRS5_1_MATRIX, false},
        {"mono on a stereo driver", FMOD_SPEAKERMODE_STEREO, 1, FMOD_SPEAKERMODE_MONO, false},
    };
    for (const auto& c : cases)
    {
        FMOD_Test_SetManualDrivers(1, c.driverMode);
        LogCapture log;
        AudioManager& manager = NewManager();
        manager.SetSpeakerMode(c.configured);
        LoadManager();
        ASSERT_NE(nullptr, manager.GetFMODSystem()) << c.name;
        // Starts as a value that no row expects, so a result that was never written cannot pass.
        FMOD_SPEAKERMODE used = FMOD_SPEAKERMODE_RAW;
        ASSERT_EQ(FMOD_OK, manager.GetFMODSystem()->getSpeakerMode(&used));
        EXPECT_EQ(c.used, used) << c.name;
        EXPECT_EQ(c.warned, log.Contains("FMOD could not set speaker mode to the one specified in the project "
                                         "settings. Falling back to stereo."))
            << c.name;
        // The next row needs its own manager, started on the drivers set for that row.
        DestroyManager();
    }
}

TEST_F(AudioManagerStartupTests, FiveThousandVirtualVoicesAreUsedAs4095)
{
    AudioManager& manager = NewManager();
    manager.SetVirtualVoiceCount(5000);
    manager.SetRealVoiceCount(0);
    LoadManager();
    // Both limits show in one start: 5000 virtual voices come down to 4095 and 0 real voices go up
    // to 1. The kit is asked as well, to prove that the corrected count reached it.
    EXPECT_EQ(4095, manager.GetVirtualVoiceCount());
    EXPECT_EQ(1, manager.GetRealVoiceCount());
    int real = 0;
    ASSERT_EQ(FMOD_OK, manager.GetFMODSystem()->getSoftwareChannels(&real));
    EXPECT_EQ(1, real);
}

TEST_F(AudioManagerStartupTests, ARealVoiceChangeRebuildsAndNotifiesOnceWithoutADeviceChange)
{
    AudioManager& manager = LoadManager();
    // The first start is no configuration change, so the script side hears nothing.
    EXPECT_TRUE(s_Notifications.empty());
    manager.SetRealVoiceCount(16);
    manager.CheckConsistency();
    manager.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(1u, s_Notifications.size());
    // False tells the script that the settings changed, not the device.
    EXPECT_FALSE(s_Notifications[0]);
    int real = 0;
    ASSERT_EQ(FMOD_OK, manager.GetFMODSystem()->getSoftwareChannels(&real));
    EXPECT_EQ(16, real);
    // The rebuild must leave a master DSP in place again.
    ASSERT_NE(nullptr, manager.GetMasterDSP());
    // An unchanged configuration does not rebuild again.
    manager.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(1u, s_Notifications.size());
}

TEST_F(AudioManagerStartupTests, ADeviceListChangeNotifiesAtTheNextUpdate)
{
    FMOD_Test_SetManualDrivers(1, FMOD_SPEAKERMODE_STEREO);
    AudioManager& manager = LoadManager();
    // The signal alone does not notify; the manager passes the change on in its next Update.
    FMOD_Test_SignalDeviceListChanged(manager.GetFMODSystem());
    EXPECT_TRUE(s_Notifications.empty());
    manager.Update();
    ASSERT_EQ(1u, s_Notifications.size());
    EXPECT_TRUE(s_Notifications[0]);
    // The change was used up by the first Update, so a second one must not report it again.
    manager.Update();
    EXPECT_EQ(1u, s_Notifications.size());
}

TEST_F(AudioManagerStartupTests, AFailedDeviceSelectionAlsoResetsTheKit)
{
    FMOD_Test_SetManualDrivers(2, FMOD_SPEAKERMODE_STEREO);
    AudioManager& manager = LoadManager();
    // Selecting the default driver has to work first, so the failure is armed only after this
    // call.
    ASSERT_TRUE(manager.SetOutputDriverByGUID(nullptr));
    FMOD_Test_SetFailure("setDriver", FMOD_ERR_OUTPUT_INIT);
    LogCapture log;
    FMOD_Test_SignalDeviceListChanged(manager.GetFMODSystem());
    FMOD::DSP* masterBefore = manager.GetMasterDSP();
    manager.Update();
    EXPECT_TRUE(log.Contains(std::string("Default audio device was changed, but the audio system failed to initialize it (") +
                             FMOD_ErrorString(FMOD_ERR_OUTPUT_INIT) + "). Attempting to reset sound system."));
    // Although the reset follows a failed selection, the script side gets one notification, and it
    // still names a device change.
    ASSERT_EQ(1u, s_Notifications.size());
    EXPECT_TRUE(s_Notifications[0]);
    EXPECT_NE(nullptr, manager.GetMasterDSP());
    (void)masterBefore;
    ASSERT_NE(nullptr, manager.GetFMODSystem());
}

// A lambda that is stored in a plain function pointer cannot capture, so the handler reaches the
// manager through this static.
AudioManager* s_Nested = nullptr;

TEST_F(AudioManagerStartupTests, NestedNotificationsStopAtTheSecondLevel)
{
    // Setting 20 voices notifies the handler, which asks for 21 and awakes the manager again. That
    // second notification is cut off with the message before it reaches the hook, so one entry is
    // recorded and one message logged. Without the limit each handler call would cause the next.
    AudioManager& manager = LoadManager();
    s_Nested = &manager;
    // A script that reconfigures from inside its handler.
    s_DuringNotification = [] {
        s_Nested->SetRealVoiceCount(s_Nested->GetRealVoiceCount() + 1);
        s_Nested->AwakeFromLoad(kDefaultAwakeFromLoad);
    };
    LogCapture log;
    manager.SetRealVoiceCount(20);
    manager.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(1u, s_Notifications.size());
    EXPECT_EQ(1u, log.CountContaining("It appears that OnAudioConfigurationChanged is being called recursively and "
                                      "therefore the calls have been aborted after two recursions. Use the "
                                      "deviceWasChanged argument to only call AudioSettings.SetConfiguration in "
                                      "response to device changes."));
    // Cleared so that notifications during teardown cannot run the handler again.
    s_DuringNotification = nullptr;
}

TEST_F(AudioManagerStartupTests, AFailedKitStepLogsItsMessageAndResultText)
{
    // Rows run from the first kit calls to the group setup. A failure up to and including init
    // leaves no system and disables audio, while the later ones still make InitFMOD return false
    // but keep the system. Some calls share a message, such as getDriverCaps and
    // setSoftwareFormat, so the checks print the call name to tell the rows apart.
    const struct
    {
        const char* call;
        const char* message;
        bool disablesAudio;
        int dspBufferSize;
    } cases[] = {
        {"getNumDrivers", "FMOD failed to get number of drivers ... ", true, 0},
        {"setOutput", "FMOD failed to initialize nosound device ... ", true, 0},
        {"getDriverCaps", "FMOD failed to get driver capabilities ... ", true, 0},
        {"setSpeakerMode", "FMOD failed to set speaker mode ... ", true, 0},
        {"getDSPBufferSize", "FMOD failed to get DSP Buffer size ... ", true, 512},
        {"setDSPBufferSize", "FMOD failed to set DSP Buffer size ... ", true, 512},
        {"setSoftwareFormat", "FMOD failed to get driver capabilities ... ", true, 0},
        {"setSoftwareChannels", "FMOD failed to set software channel count ... ", true, 0},
        {"init", "FMOD failed to initialize ... ", true, 0},
        {"setStreamBufferSize", "FMOD failed to initialize ... ", false, 0},
        {"setCallback", "FMOD failed to setup system callbacks ... ", false, 0},
        {"set3DRolloffCallback", "FMOD failed to setup channel callbacks ... ", false, 0},
        {"getMasterChannelGroup", "FMOD failed to setup channel groups ... ", false, 0},
        {"createChannelGroup", "FMOD failed to setup channel groups ... ", false, 0},
    };
    const std::string text = FMOD_ErrorString(FMOD_ERR_OUTPUT_INIT);
    for (const auto& c : cases)
    {
        FMOD_Test_SetFailure(c.call, FMOD_ERR_OUTPUT_INIT);
        LogCapture log;
        AudioManager& manager = NewManager();
        // The two buffer size rows store 512, a configured size; the others leave it at 0.
        manager.SetDSPBufferSize(c.dspBufferSize);
        manager.CheckConsistency();
        ASSERT_FALSE(manager.InitFMOD()) << c.call;
        EXPECT_TRUE(log.Contains(std::string(c.message) + text)) << c.call;
        EXPECT_EQ(c.disablesAudio, manager.IsAudioDisabled()) << c.call;
        // A missing system and disabled audio go together: the system is null exactly in the rows
        // that disable audio.
        EXPECT_EQ(c.disablesAudio, manager.GetFMODSystem() == nullptr) << c.call;
        DestroyManager();
        // A failure set without a count stays armed, so it would otherwise spill over into the
        // next row.
        FMOD_Test_ClearFailures();
    }
}

TEST_F(AudioManagerStartupTests, ARateTheKitCannotUseIsRetriedWithTheCurrentRate)
{
    LogCapture log;
    AudioManager& manager = NewManager();
    // 4000 Hz is refused by the kit, and the start goes on at the 48000 Hz it already has, without
    // logging anything.
    manager.SetSampleRate(4000);
    LoadManager();
    ASSERT_NE(nullptr, manager.GetFMODSystem());
    int rate = 0;
    ASSERT_EQ(FMOD_OK, manager.GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(48000, rate);
    EXPECT_EQ(0u, log.Count());
}

TEST_F(AudioManagerStartupTests, AFailedOutputIsRetriedOnTheNullOutput)
{
    FMOD_Test_SetManualDrivers(1, FMOD_SPEAKERMODE_STEREO);
    // The count of 1 lets only the first init fail, so the retry on the null output succeeds. An
    // init that keeps failing ends with audio disabled, as in the table of failed steps.
    FMOD_Test_SetFailure("init", FMOD_ERR_OUTPUT_INIT, 1);
    LogCapture log;
    AudioManager& manager = LoadManager();
    ASSERT_NE(nullptr, manager.GetFMODSystem());
    EXPECT_FALSE(manager.IsAudioDisabled());
    EXPECT_TRUE(log.Contains("FMOD failed to initialize the output device, attempting to initialize the null output."));
    EXPECT_FALSE(log.Contains("FMOD failed to initialize ... "));
}

TEST_F(AudioManagerStartupTests, DisabledAudioStartsNothing)
{
    AudioManager& manager = NewManager();
    manager.SetDisableAudio(true);
    LoadManager();
    EXPECT_EQ(nullptr, manager.GetFMODSystem());
    // Calling the start directly must respect the setting as well and report false.
    EXPECT_FALSE(manager.InitFMOD());
    // Update and GetDSPClock have to cope with there being no system; the clock then reads 0.
    manager.Update();
    EXPECT_EQ(0u, manager.GetDSPClock());
}

TEST_F(AudioManagerStartupTests, SessionOptionsFollowThePlayerSettings)
{
    AudioManager& manager = LoadManager();
    // The start values are the opposite of what is expected, so options that were never set would
    // fail the checks.
    int category = 0;
    bool forceSpeaker = true, mixWithOthers = false;
    FMOD_Test_GetAudioSessionOptions(manager.GetFMODSystem(), &category, &forceSpeaker, &mixWithOthers);
    // Without player settings: ambient, mixing with other audio.
    EXPECT_EQ(1, category);
    EXPECT_FALSE(forceSpeaker);
    EXPECT_TRUE(mixWithOthers);
}

TEST_F(AudioManagerStartupTests, DriversAreSelectedByGuid)
{
    FMOD_Test_SetManualDrivers(3, FMOD_SPEAKERMODE_STEREO);
    AudioManager& manager = LoadManager();
    FMOD_GUID guid;
    char name[64];
    ASSERT_EQ(FMOD_OK, manager.GetFMODSystem()->getDriverInfo(2, name, sizeof(name), &guid));
    EXPECT_TRUE(manager.SetOutputDriverByGUID(&guid));
    int driver = -1;
    ASSERT_EQ(FMOD_OK, manager.GetFMODSystem()->getDriver(&driver));
    EXPECT_EQ(2, driver);
    FMOD_GUID unknown = guid;
    // Flipping the lowest bit gives a GUID that belongs to none of the three drivers.
    unknown.Data1 ^= 1;
    EXPECT_FALSE(manager.SetOutputDriverByGUID(&unknown));
    // Fails a single selection. The GUID of driver 1 is known, yet the call must return false and
    // leave driver 2 selected.
    FMOD_Test_SetFailure("setDriver", FMOD_ERR_OUTPUT_INIT, 1);
    ASSERT_EQ(FMOD_OK, manager.GetFMODSystem()->getDriverInfo(1, name, sizeof(name), &guid));
    EXPECT_FALSE(manager.SetOutputDriverByGUID(&guid));
    ASSERT_EQ(FMOD_OK, manager.GetFMODSystem()->getDriver(&driver));
    EXPECT_EQ(2, driver);
    EXPECT_TRUE(manager.SetOutputDriverByGUID(nullptr));
    // At this point guid holds driver 1's value. Storing a preference returns the stored copy, and
    // passing null resets it to zeros.
    const FMOD_GUID& stored = manager.SetPreferredDriverGUID(&guid);
    EXPECT_EQ(0, std::memcmp(&stored, &guid, sizeof(guid)));
    const FMOD_GUID& cleared = manager.SetPreferredDriverGUID(nullptr);
    const FMOD_GUID zero = {};
    EXPECT_EQ(0, std::memcmp(&cleared, &zero, sizeof(zero)));
}

TEST(AudioKitMemoryTests, KitTypesMapToTheirLabels)
{
    // Indexed by the kit's memory type number, so the order of the entries matters.
    const MemoryLabel expected[] = {kMemFMOD, kMemFMODStream, kMemFMODStream, kMemFMOD, kMemFMODSample, kMemFMOD,
        kMemFMOD, kMemFMOD, kMemFMODExtraDSP, kMemFMOD};
    for (int type = 0; type <= 9; ++type)
        EXPECT_EQ(expected[type], GetFMODMemoryLabel(type)) << type;
    void* block = FMODMemoryAlloc(100, FMOD_MEMORY_SAMPLEDATA, "test");
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
    // Growing from 100 to 4000 bytes may move the block, so the old pointer is replaced and the 16
    // byte alignment checked again.
    block = FMODMemoryRealloc(block, 4000, FMOD_MEMORY_SAMPLEDATA, "test");
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
    FMODMemoryFree(block, FMOD_MEMORY_SAMPLEDATA, "test");
}

// Provides a folder with one ten byte resource inside it and one file just outside it. The current
// directory points at the folder during a test and is put back afterwards.
class AudioKitFileTests : public testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // created.
        char pattern[] = "/tmp/kemra-audio-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        std::ofstream(m_Folder + "/sharedassets0.resource", std::ios::binary) << "0123456789";
        std::ofstream(m_Folder + "/../kemra-audio-secret", std::ios::binary) << "secret";
        m_Previous = SetCurrentDirectory(m_Folder.c_str()).c_str();
    }
    // Order matters: the outer file is reached through the folder's own path, and a folder can be
    // removed only when it is empty, so the folder goes last.
    void TearDown() override
    {
        SetCurrentDirectory(m_Previous.c_str());
        std::remove((m_Folder + "/sharedassets0.resource").c_str());
        std::remove((m_Folder + "/../kemra-audio-secret").c_str());
        std::remove(m_Folder.c_str());
    }
    std::string m_Folder;
    std::string m_Previous;
};

TEST_F(AudioKitFileTests, NamesFromDataStayBelowTheDataFolder)
{
    // One name climbs out directly, one is absolute, one goes down a level and then up two, and
    // one is empty.
    const char* refused[] = {"../kemra-audio-secret", "/etc/passwd", "a/../../kemra-audio-secret", ""};
    for (const char* name : refused)
    {
        LogCapture log;
        unsigned int size = 0;
        void* handle = nullptr;
        EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, FMODFileOpen(name, 0, &size, &handle, nullptr)) << name;
        EXPECT_EQ(nullptr, handle) << name;
        EXPECT_TRUE(log.Contains("Refused path name")) << name;
    }
    unsigned int size = 0;
    void* handle = nullptr;
    // A name that is allowed but does not exist gives the same code as a refused one; the log
    // message is what sets a refusal apart.
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, FMODFileOpen("missing.resource", 0, &size, &handle, nullptr));
    ASSERT_EQ(FMOD_OK, FMODFileOpen("sharedassets0.resource", 0, &size, &handle, nullptr));
    EXPECT_EQ(10u, size);
    EXPECT_EQ(FMOD_OK, FMODFileClose(handle, nullptr));
}

TEST_F(AudioKitFileTests, ReadAndSeekAnswerTheirCodes)
{
    unsigned int size = 0;
    void* handle = nullptr;
    ASSERT_EQ(FMOD_OK, FMODFileOpen("sharedassets0.resource", 0, &size, &handle, nullptr));
    char buffer[16] = {};
    unsigned int read = 0;
    // From offset 2, four bytes give "2345" and leave the position at 6. Asking for 16 then finds
    // the last four, so the call answers end of file but still reports 4 bytes read.
    EXPECT_EQ(FMOD_OK, FMODFileSeek(handle, 2, nullptr));
    EXPECT_EQ(FMOD_OK, FMODFileRead(handle, buffer, 4, &read, nullptr));
    EXPECT_EQ(4u, read);
    EXPECT_EQ(std::string("2345"), std::string(buffer, 4));
    EXPECT_EQ(FMOD_ERR_FILE_EOF, FMODFileRead(handle, buffer, 16, &read, nullptr));
    EXPECT_EQ(4u, read);
    EXPECT_EQ(FMOD_OK, FMODFileClose(handle, nullptr));
    // A null handle gets an error code from each of the three calls instead of being used.
    EXPECT_EQ(FMOD_ERR_INVALID_FILEHANDLE, FMODFileRead(nullptr, buffer, 4, &read, nullptr));
    EXPECT_EQ(FMOD_ERR_INVALID_FILEHANDLE, FMODFileSeek(nullptr, 0, nullptr));
    EXPECT_EQ(FMOD_ERR_INVALID_FILEHANDLE, FMODFileClose(nullptr, nullptr));
}
}
