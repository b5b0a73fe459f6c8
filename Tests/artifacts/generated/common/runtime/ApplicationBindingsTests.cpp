// The application, device, screen and quality natives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Kemra/KemraAds.h"
#include "Classes/Kemra/KemraFrameCallbacks.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Files/DirectoryUtilities.h"
#include "Runtime/Files/LocalFileSystemHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/Player/Managers/PlayerSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineApplicationBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineInputBindings.h"

namespace
{
// Converts a script string to a std::string, so that EXPECT_EQ compares the characters and not the
// pointers.
std::string Text(ScriptingStringPtr string)
{
    EngineString text;
    ScriptingStringToUTF8(text, string);
    return text.c_str();
}

// The capabilities record changed by hand for one test.
class CapsBindingsTests : public BindingsTest
{
protected:
    void SetUp() override
    {
        // The base sets up first, so the copy saved here already includes whatever its set-up did
        // to the record.
        BindingsTest::SetUp();
        m_Saved = GetGraphicsCaps();
    }
    void TearDown() override
    {
        // GetGraphicsCaps returns a reference to the shared record, so assigning to it undoes the
        // test's changes for the tests that follow. This runs even when a fatal assertion has
        // ended the test early.
        GetGraphicsCaps() = m_Saved;
        BindingsTest::TearDown();
    }
    // A full copy and not a reference, since the tests change the record in place.
    GraphicsCaps m_Saved;
};

using ApplicationBindingsTests = BindingsTest;
}

TEST_F(ApplicationBindingsTests, QuitOnlyRaisesTheInputManagersFlagAndStaysRaised)
{
    SlotManager<InputManager> input(kInputManager);
    Application_CUSTOM_Quit();
    // The second call shows that quitting sets the flag and does not toggle it.
    Application_CUSTOM_Quit();
    EXPECT_TRUE(input->GetShouldQuit());
}

TEST_F(ApplicationBindingsTests, PlayStateEditorAndPlatformAreFixedOrTheWorlds)
{
    EXPECT_FALSE(Application_Get_Custom_PropIsEditor());
    EXPECT_TRUE(Application_Get_Custom_PropIsPlaying());
    SetWorldPlaying(false);
    EXPECT_FALSE(Application_Get_Custom_PropIsPlaying());
    // The playing state outlives this call, so it is put back to what the test found.
    SetWorldPlaying(true);
}

TEST_F(ApplicationBindingsTests, TheTargetRateIsStoredUnclampedAndReachesTheShell)
{
    // These hooks carry the rate on to the shell, whose side is read back below through
    // KemraGetNotifiedFramerate.
    InstallFrameRateBindingHooks();
    // An ordinary rate, a very high one and a negative one. All three must come back unchanged
    // from the script property, the player loop and the shell.
    for (int rate : {45, 500, -3})
    {
        Application_Set_Custom_PropTargetFrameRate(rate);
        EXPECT_EQ(rate, Application_Get_Custom_PropTargetFrameRate());
        EXPECT_EQ(rate, GetTargetFrameRate());
        EXPECT_EQ(rate, KemraGetNotifiedFramerate());
    }
    // The rate is reset by hand because it is global state. With the hooks removed as well, the
    // property must still answer, and gives -1.
    SetTargetFrameRate(-1);
    SetApplicationBindingHooks(nullptr);
    EXPECT_EQ(-1, Application_Get_Custom_PropTargetFrameRate());
}

TEST_F(ApplicationBindingsTests, ThePersistentPathIsThePlatformsDocumentsFolder)
{
    EXPECT_EQ(std::string(GetPersistentDataPath().c_str()), Text(Application_Get_Custom_PropPersistentDataPath()));
}

TEST_F(ApplicationBindingsTests, TheDataPathIsTheDataFolderOfTheApplicationsBundle)
{
    // The hooks are static because they are installed by pointer and must stay alive until they
    // are removed. Lambdas without captures convert to the plain function pointers that the struct
    // holds.
    static const LocalFileSystemHooks kHooks = {[] { return "/apps/Kemra.app"; }, nullptr, nullptr};
    SetLocalFileSystemHooks(&kHooks);
    EXPECT_EQ("/apps/Kemra.app/Data", Text(Application_Get_Custom_PropDataPath()));
    // Removed again so that later tests do not see the invented bundle path.
    SetLocalFileSystemHooks(nullptr);
}

TEST_F(ApplicationBindingsTests, DeviceFactsComeFromThePlatformAndAreNeverNull)
{
    // With no hooks installed the answers are an empty string and zero, so a script needs no
    // special case for a platform that supplies nothing.
    EXPECT_EQ("", Text(SystemInfo_Get_Custom_PropOperatingSystem()));
    EXPECT_EQ(0, SystemInfo_Get_Custom_PropProcessorCount());
    // The entries are positional: operating system, processor type, processor count, memory size,
    // device identifier and device model. The identifier returns null on purpose.
    static const SystemInfoBindingHooks kHooks = {
        [] { return "iPhone OS 9.3"; }, [] { return "x86_64"; }, [] { return 6; }, [] { return 2048; },
        [] { return static_cast<const char*>(nullptr); }, [] { return "iPhone7,2"; }};
    SetSystemInfoBindingHooks(&kHooks);
    EXPECT_EQ("iPhone OS 9.3", Text(SystemInfo_Get_Custom_PropOperatingSystem()));
    EXPECT_EQ("x86_64", Text(SystemInfo_Get_Custom_PropProcessorType()));
    EXPECT_EQ(6, SystemInfo_Get_Custom_PropProcessorCount());
    EXPECT_EQ(2048, SystemInfo_Get_Custom_PropSystemMemorySize());
    ScriptingStringPtr identifier = SystemInfo_Get_Custom_PropDeviceUniqueIdentifier();
    // The platform's null must reach the script as an empty string object, so the pointer is
    // checked before its text is read.
    ASSERT_NE(nullptr, identifier);
    EXPECT_EQ("", Text(identifier));
    EXPECT_EQ("iPhone7,2", Text(SystemInfo_Get_Custom_PropDeviceModel()));
    SetSystemInfoBindingHooks(nullptr);
}

TEST_F(CapsBindingsTests, GraphicsFactsComeFromTheCapabilitiesRecord)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The fraction shows how the value becomes an integer: 511.9 gives 511 by truncation, where
    // rounding would give 512.
    caps.videoMemoryMB = 511.9f;
    caps.rendererString = "llvmpipe";
    caps.vendorString = "Mesa";
    caps.versionString = "OpenGL ES 3.2";
    caps.rendererID = 7;
    caps.vendorID = 0x1002;
    caps.shaderCaps = 30;
    EXPECT_EQ(511, SystemInfo_Get_Custom_PropGraphicsMemorySize());
    EXPECT_EQ("llvmpipe", Text(SystemInfo_Get_Custom_PropGraphicsDeviceName()));
    EXPECT_EQ("Mesa", Text(SystemInfo_Get_Custom_PropGraphicsDeviceVendor()));
    EXPECT_EQ("OpenGL ES 3.2", Text(SystemInfo_Get_Custom_PropGraphicsDeviceVersion()));
    EXPECT_EQ(7, SystemInfo_Get_Custom_PropGraphicsDeviceID());
    EXPECT_EQ(0x1002, SystemInfo_Get_Custom_PropGraphicsDeviceVendorID());
    EXPECT_EQ(30, SystemInfo_Get_Custom_PropGraphicsShaderLevel());
}

TEST_F(CapsBindingsTests, RenderTextureFormatsAnswerFromTheTableOnlyWithRenderTextures)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderToTexture = true;
    // Image effects need render textures and a positive level here; the checks further down take
    // away one of the two at a time.
    caps.npotRT = 1;
    // The table is indexed by the format number itself.
    caps.supportsRenderTextureFormat[21] = true;
    caps.supportsRenderTextureFormat[3] = false;
    EXPECT_TRUE(SystemInfo_CUSTOM_SupportsRenderTextureFormat(21));
    EXPECT_FALSE(SystemInfo_CUSTOM_SupportsRenderTextureFormat(3));
    EXPECT_TRUE(SystemInfo_Get_Custom_PropSupportsImageEffects());
    // Format 21 is accepted above and 22 is not, so 22 tests the upper edge. The negative and the
    // huge number must be turned down before they index the table.
    for (int32_t format : {22, -1, 1 << 30})
    {
        // The native reports a bad format by raising a script exception; RaisedBy runs the call
        // and hands back the exception's class and message.
        const Raised raised = RaisedBy([&] { SystemInfo_CUSTOM_SupportsRenderTextureFormat(format); });
        EXPECT_EQ("System.ArgumentException", raised.className) << format;
        EXPECT_EQ("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat", raised.message);
    }
    caps.hasRenderToTexture = false;
    // The table still says true for format 21, so this answer comes from the missing render
    // texture support.
    EXPECT_FALSE(SystemInfo_CUSTOM_SupportsRenderTextureFormat(21));
    EXPECT_FALSE(SystemInfo_Get_Custom_PropSupportsRenderTextures());
    EXPECT_FALSE(SystemInfo_Get_Custom_PropSupportsImageEffects()) << "despite a positive level";
    caps.hasRenderToTexture = true;
    // The opposite case: render textures are back, but the level is zero.
    caps.npotRT = 0;
    EXPECT_FALSE(SystemInfo_Get_Custom_PropSupportsImageEffects());
}

TEST_F(ApplicationBindingsTests, TheScreenAnswersThroughTheScreenManager)
{
    // Remembers whether this test has to create the screen manager, which decides how it cleans up
    // at the end.
    const bool made = GetScreenManagerPtr() == nullptr;
    // Before any screen exists the headless one answers.
    if (made)
    {
        ScriptResolution resolution{};
        Screen_Get_Custom_PropCurrentResolution(&resolution);
        EXPECT_EQ(1024, resolution.width);
        EXPECT_EQ(768, resolution.height);
        EXPECT_EQ(60, resolution.refreshRate);
        InitScreenManager();
    }
    Screen_CUSTOM_SetResolution(640, 480, true, 30);
    // The request waits for the frame, which applies it.
    EXPECT_EQ(ScreenManager::kDefaultWidth, Screen_Get_Custom_PropWidth());
    // No frame runs in this test, so the pending request is applied by hand. The result true says
    // that there was one to apply.
    EXPECT_TRUE(GetScreenManager().ApplyRequestedResolution());
    EXPECT_EQ(640, Screen_Get_Custom_PropWidth());
    EXPECT_EQ(480, Screen_Get_Custom_PropHeight());
    ScriptResolution resolution{};
    Screen_Get_Custom_PropCurrentResolution(&resolution);
    EXPECT_EQ(640, resolution.width);
    EXPECT_EQ(480, resolution.height);
    // The request asked for 30, but the reported refresh rate stays at 60.
    EXPECT_EQ(60, resolution.refreshRate);
    EXPECT_EQ(GetScreenManager().GetDPI(), Screen_Get_Custom_PropDpi());
    if (made)
        ReleaseScreenManager();
    else
    {
        // A manager that was already there is kept for its other users and returned to its default
        // size, which again takes a request and an apply.
        Screen_CUSTOM_SetResolution(ScreenManager::kDefaultWidth, ScreenManager::kDefaultHeight, true, 60);
        GetScreenManager().ApplyRequestedResolution();
    }
}

TEST_F(ApplicationBindingsTests, QualityLevelsAreClampedStoredAndNamed)
{
    SlotManager<QualitySettings> quality(kQualitySettings);
    // A level stored by an earlier run would otherwise make the check for a missing key fail.
    PlayerPrefsDeleteKey(QualitySettings::kPlayerPrefsKey);
    // Without levels nothing is selected or stored.
    QualitySettings_CUSTOM_SetQualityLevel(3, true);
    EXPECT_EQ(0, QualitySettings_CUSTOM_GetQualityLevel());
    EXPECT_FALSE(PlayerPrefsHasKey(QualitySettings::kPlayerPrefsKey));
    EXPECT_EQ(0, ScriptingArrayGetLength(QualitySettings_Get_Custom_PropNames()));

    // Six names make 0 to 5 the valid levels.
    quality->SetLevelNames({"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"});
    // The requests lie above, below and inside the range: 99 becomes 5, -3 becomes 0, and 2 stays
    // 2.
    const struct
    {
        int32_t asked;
        int32_t selected;
    } rows[] = {{99, 5}, {-3, 0}, {2, 2}};
    for (const auto& row : rows)
    {
        QualitySettings_CUSTOM_SetQualityLevel(row.asked, false);
        EXPECT_EQ(row.selected, QualitySettings_CUSTOM_GetQualityLevel()) << row.asked;
        // What is stored is the clamped level and not the one asked for. The fallback of -1 tells
        // a missing key apart from a stored 0.
        EXPECT_EQ(row.selected, PlayerPrefsGetInt(QualitySettings::kPlayerPrefsKey, -1)) << row.asked;
    }
    ScriptingArrayPtr names = QualitySettings_Get_Custom_PropNames();
    ASSERT_EQ(6, ScriptingArrayGetLength(names));
    // The array hands out untyped element pointers, so each is cast back to a string before it is
    // read.
    EXPECT_EQ("Fastest", Text(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetPointer(names, 0))));
    EXPECT_EQ("Fantastic", Text(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetPointer(names, 5))));
    // Preferences outlive the test, so the key it caused to be written is deleted.
    PlayerPrefsDeleteKey(QualitySettings::kPlayerPrefsKey);
}

TEST_F(ApplicationBindingsTests, TheActiveColourSpaceIsGammaWithoutPlayerSettings)
{
    // Whether player settings exist depends on what the test program has set up, so both cases are
    // accepted: without them the answer is 0, which is gamma, and with them it is the colour space
    // they ask for.
    if (GetPlayerSettings2() == nullptr)
        EXPECT_EQ(0, QualitySettings_Get_Custom_PropActiveColorSpace());
    else
        EXPECT_EQ(GetPlayerSettings2()->GetDesiredColorSpace(), QualitySettings_Get_Custom_PropActiveColorSpace());
}

namespace
{
// At file scope because the hooks are plain function pointers and cannot capture a local.
std::vector<std::string> s_AdsReleased;
}

// The ad natives hand their wrapper to the shell's release once a call; the
// shell ignores null.
TEST_F(ApplicationBindingsTests, TheAdNativesReleaseTheirWrapperThroughTheShell)
{
    // Hooks may already be installed, so they are kept and put back instead of being reset to
    // null.
    const KemraAdHooks* previous = KemraGetAdHooks();
    static const KemraAdHooks kCounting = {
        [](void* banner) { s_AdsReleased.push_back(banner != nullptr ? "banner" : "null banner"); },
        [](void* ad) { s_AdsReleased.push_back(ad != nullptr ? "interstitial" : "null interstitial"); },
    };
    KemraSetAdHooks(&kCounting);
    // The list outlives a single run of the test, so repeating it in one process would otherwise
    // add to the old entries.
    s_AdsReleased.clear();
    // The integers merely provide two addresses that are not null; the hooks compare the pointer
    // and do not read through it.
    int banner = 0;
    int interstitial = 0;
    ADBannerView_CUSTOM_Native_DestroyBanner(&banner);
    ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(&interstitial);
    ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(nullptr);
    KemraSetAdHooks(previous);
    // Three calls leave two entries. The null wrapper is dropped before it reaches the hook,
    // otherwise "null interstitial" would be listed as well.
    EXPECT_EQ((std::vector<std::string>{"banner", "interstitial"}), s_AdsReleased);
}
