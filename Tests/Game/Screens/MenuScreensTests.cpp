/*
 * Drives the menu's screens, the screen-size fitters and the label helpers, and checks what they
 * show, store or ask of the engine. The fixture makes an AudioController and a main menu for each
 * test; the screen tests add the screen they need, open it, and read back its text, the volume or
 * which objects are active. Engine calls whose effect can't be read back are answered by small
 * functions registered as internal calls, which write to variables that the tests compare. Those
 * variables and the static members of the tested classes outlive a test, so they are reset by
 * hand.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Screens/InfoScreen.h"
#include "Game/Screens/LayoutFitters.h"
#include "Game/Screens/LinkScreen.h"
#include "Game/Screens/MainMenuScreen.h"
#include "Game/Screens/OptionsScreen.h"
#include "Game/Screens/OrthoSizeFitter.h"
#include "Game/Screens/ResolutionFitter.h"
#include "Game/Screens/ResultsScreen.h"
#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UiTools.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/gui/GUIElements.h"
#include "ScriptAPI/rendering/Textures.h"
#include "ScriptAPI/rendering/Camera.h"
#include "Tests/Game/Screens/ScreensFixture.h"

namespace screens
{
namespace
{
struct Resolution
{
    int32_t width, height;
    bool fullscreen;
};
// Filled by RecordResolution in the order of the calls. It outlives a test, so SetUp empties it
// before the next one counts its entries.
std::vector<Resolution> s_Requested;

// The parameters have to match the signature string it is registered under, so the fourth integer
// is accepted although nothing of it is recorded.
void RecordResolution(int32_t width, int32_t height, bool fullscreen, int32_t)
{
    s_Requested.push_back({width, height, fullscreen});
}

class MenuScreensTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        // The registration outlasts the fixture object, which is made anew for each test, so this
        // flag lets it happen once per process. Only the recorded list is cleared each time.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            covane::RegisterInternalCallTyped(
                "KemraEngine.Screen::SetResolution(System.Int32,System.Int32,System.Boolean,System.Int32)",
                &RecordResolution);
            s_Registered = true;
        }
        s_Requested.clear();
        m_Audio = MakeWith<AudioController>("Sound");
        m_Menu = MakeWith<MainMenuScreen>("Menu");
    }

    // Adds the panel before the screen: a component wakes as it is added, so in this order T finds
    // a UIPanel already on its object.
    template<class T>
    T* MakeScreen(const char* name)
    {
        KemraEngine::GameObject* object = MakeObject(name);
        Add<UIPanel>(object);
        return Add<T>(object);
    }

    // Reads the saved preference and not the controller's current setting, because the two differ
    // while a screen mutes the music. The fallback -1 is no volume used here, so a missing entry
    // can't pass for 0 or 0.7.
    float StoredVolume()
    {
        return KemraEngine::PlayerPrefs::GetFloat(Text(AudioController::kMusicVolumeKey), -1.0f);
    }

    AudioController* m_Audio = nullptr;
    MainMenuScreen* m_Menu = nullptr;
};

TEST_F(MenuScreensTests, TheLinkScreenSilencesWhileOpenAndNeverLeavesTheStoredVolumeAtZero)
{
    m_Audio->SetVolumeSetting(0.7f);
    LinkScreen* link = MakeScreen<LinkScreen>("Links");
    link->CallOpenFrom(m_Menu);
    EXPECT_FLOAT_EQ(0.0f, m_Audio->GetVolumeSetting());
    // A paused application may be ended without resuming, so the player's 0.7 has to be in the
    // preferences by now, although the screen is still open. Resuming mutes again for the same
    // reason: the screen hasn't been closed.
    link->OnApplicationPause(true);
    EXPECT_FLOAT_EQ(0.7f, StoredVolume());
    link->OnApplicationPause(false);
    EXPECT_FLOAT_EQ(0.0f, m_Audio->GetVolumeSetting());
    // A second opening keeps the player's volume, not the screen's own 0.
    link->CallOpenFrom(m_Menu);
    link->Close();
    EXPECT_FLOAT_EQ(0.7f, m_Audio->GetVolumeSetting());
    EXPECT_TRUE(IsActive(m_Menu->get_gameObject()));

    // Leaves by Hide instead of Close: this way out must also keep 0.7 in the preferences.
    link->CallOpenFrom(m_Menu);
    link->CallHide();
    EXPECT_FLOAT_EQ(0.7f, StoredVolume());
}

TEST_F(MenuScreensTests, TheVersionLineTakesThePlatformVersionElseTheDefault)
{
    const std::string folder = testing::TempDir() + "/info-bundle";
    std::system(("mkdir -p '" + folder + "'").c_str());
    // The first dictionary carries the short version string; the second is empty, so the same
    // prefix is followed by the default 1.0.
    const struct
    {
        const char* plist;
        const char* line;
    } cases[] = {
        {"<key>CFBundleShortVersionString</key><string>2.3.1</string>", "InfoVersion2.3.1"},
        {"", "InfoVersion1.0"},
    };
    for (const auto& c : cases)
    {
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before the bundle path is pointed at its folder and the screen reads the
        // version.
        std::ofstream(folder + "/Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                                              << "<dict>" << c.plist << "</dict></plist>\n";
        NSBundle::SetMainBundlePath(folder);
        // Static, so the 2.3.1 of the first case could otherwise still be there when the second
        // one expects the default.
        InfoScreen::appVersion = nullptr;
        MakeWith<ProfileStore>("Profile");
        InfoScreen* info = MakeScreen<InfoScreen>("Info");
        info->versionLabel = MakeWith<UILabel>("Version", info->get_gameObject());
        info->CallOpenFrom(m_Menu);
        EXPECT_EQ(c.line, UTF8(info->versionLabel->GetText())) << c.plist;
    }
}

TEST_F(MenuScreensTests, OptionsFromTheResultsHideTheMenuPartAndGoBackToTheResults)
{
    KemraEngine::GameObject* results = MakeObject("Results");
    // Inactive while its components are added, so that ResultsScreen wakes only with
    // set_active(true), once the object is put together.
    results->set_active(false);
    Add<UIPanel>(results);
    ResultsScreen* resultsScreen = Add<ResultsScreen>(results);
    results->set_active(true);
    OptionsScreen* options = MakeScreen<OptionsScreen>("Options");
    KemraEngine::GameObject* menuOnly = MakeObject("MenuOnly", options->get_gameObject());
    options->menuOnlyObject = menuOnly;
    KemraEngine::GameObject* share = MakeObject("Share", options->get_gameObject());
    options->shareButton = share;

    // Opening this way makes the results the screen that Close returns to, although a main menu
    // exists as well.
    options->OpenFromResults();
    RunFrames(1);
    EXPECT_FALSE(IsActive(menuOnly));
    // Sharing is not available here: the button is hidden.
    EXPECT_FALSE(IsActive(share));
    options->Close();
    EXPECT_FALSE(IsActive(options->get_gameObject()));
    EXPECT_TRUE(IsActive(resultsScreen->get_gameObject()));

    // Put back by hand, so the check below shows that a plain open leaves this part visible, not
    // that it switches it on.
    UiTools::SetActive(menuOnly, true);
    options->CallOpen();
    RunFrames(1);
    EXPECT_TRUE(IsActive(menuOnly));
    // The plain open named no opener, so back leads to the main menu and no longer to the results.
    options->OnBack();
    EXPECT_TRUE(IsActive(m_Menu->get_gameObject()));
}

TEST_F(MenuScreensTests, TheScaledResolutionTakesTheIntegerPartsOfTheSidesInFullScreen)
{
    for (float divisor : {1.0f, 2.0f, 3.0f})
        ResolutionFitter::SetScaledResolution(divisor);
    ASSERT_EQ(3u, s_Requested.size());
    EXPECT_EQ(1136, s_Requested[0].width);
    EXPECT_EQ(640, s_Requested[0].height);
    // The sides are those of a 1136 x 640 screen. Divisor 2 divides evenly into 568 x 320, while 3
    // gives 378.67 x 213.33: the 378 expected below shows that the fraction is cut off, since
    // rounding would give 379.
    EXPECT_EQ(568, s_Requested[1].width);
    EXPECT_EQ(320, s_Requested[1].height);
    EXPECT_EQ(378, s_Requested[2].width);
    EXPECT_EQ(213, s_Requested[2].height);
    EXPECT_TRUE(s_Requested[1].fullscreen);
}

TEST_F(MenuScreensTests, TheFitterAppliesTheScaledResolutionOnItsFirstFrameAndHidesItsParentOnItsThird)
{
    // Set before the fitter exists, because it reads the divisor on its first frame. It is static,
    // so the last line of the test puts it back to 1 for the tests that follow.
    ResolutionFitter::resolutionDivisor = 2.0f;
    KemraEngine::GameObject* parent = MakeObject("Splash");
    ResolutionFitter* fitter = MakeWith<ResolutionFitter>("Fitter", parent);
    RunFrames(1);
    EXPECT_EQ(fitter, ResolutionFitter::Instance);
    ASSERT_EQ(1u, s_Requested.size());
    EXPECT_EQ(568, s_Requested[0].width);
    EXPECT_EQ(320, s_Requested[0].height);
    // The second frame must still leave the parent visible and the third hides it. The request
    // count stays at 1 throughout, so the resolution is not asked for again on the later frames.
    RunFrames(1);
    EXPECT_TRUE(IsActive(parent));
    RunFrames(1);
    EXPECT_FALSE(IsActive(parent));
    EXPECT_EQ(1u, s_Requested.size());
    ResolutionFitter::resolutionDivisor = 1.0f;
}

TEST_F(MenuScreensTests, TheOrthographicSizeIsHalfTheHeightTheWidthGivesAndNothingWithoutAScreenSide)
{
    OrthoSizeFitter* fitter = MakeWith<OrthoSizeFitter>("Camera");
    KemraEngine::Camera* camera = Add<KemraEngine::Camera>(fitter->get_gameObject());
    fitter->targetWidth = 640.0f;
    fitter->Fit();
    // A width of 640 on a 1136 x 640 screen gives a height of 640 * 640 / 1136 = 360.56, half of
    // which is 180.28. The expected size is the whole number 180.
    EXPECT_FLOAT_EQ(180.0f, camera->get_orthographicSize());
    // A marker value: reading 7 back after each fit shows that nothing was written. With one side
    // at 0 there is no usable aspect ratio, and one of the two cases would divide by zero.
    camera->set_orthographicSize(7.0f);
    SetScreenSize(0, 640);
    fitter->Fit();
    EXPECT_FLOAT_EQ(7.0f, camera->get_orthographicSize());
    SetScreenSize(1136, 0);
    fitter->Fit();
    EXPECT_FLOAT_EQ(7.0f, camera->get_orthographicSize());
}
}
}

namespace screens
{
namespace
{
TEST_F(MenuScreensTests, ReplaceFontLeavesLabelsOfAnotherFontAndTheLanguageHelperRestores)
{
    KemraEngine::GameObject* root = MakeObject("Labels");
    UIFont* from = MakeWith<UIFont>("From");
    UIFont* to = MakeWith<UIFont>("To");
    UIFont* other = MakeWith<UIFont>("Other");
    UILabel* matching = MakeWith<UILabel>("A", root);
    matching->SetFont(from);
    UILabel* kept = MakeWith<UILabel>("B", MakeObject("Deep", root));
    kept->SetFont(other);
    LabelBatchTool* tool = Add<LabelBatchTool>(root);
    tool->fromFont = from;
    tool->toFont = to;
    // The tool is given two fonts but no labels. It looks for them below its own object, as the
    // changed font of the child "A" shows.
    tool->ReplaceFont();
    EXPECT_EQ(to, matching->GetFont());
    EXPECT_EQ(other, kept->GetFont());

    // No localization: not the enlarged language, the saved look stays.
    KemraEngine::GameObject* caption = MakeObject("Caption");
    // Scale and colour are set before the helper is added, since adding wakes it and the look it
    // is to keep has to be there by then. The uneven values would reveal a reset to 1 or swapped
    // components.
    TransformOf(caption)->set_localScale(KemraEngine::Vector3(2.0f, 3.0f, 1.0f));
    UILabel* label = MakeWith<UILabel>("Text", caption);
    label->SetColor(Game::MakeColor(0.2f, 0.4f, 0.6f, 1.0f));
    Add<LocalizedScaleHelper>(caption)->ApplyLanguage();
    EXPECT_VECTOR_NEAR(KemraEngine::Vector3(2.0f, 3.0f, 1.0f), TransformOf(caption)->get_localScale(), 1e-6f);
    EXPECT_COLOR_NEAR(Game::MakeColor(0.2f, 0.4f, 0.6f, 1.0f), label->GetColor(), 1e-6f);
}
}
}

namespace screens
{
namespace
{
// The screen-element natives of the picture, answered here: the texture the
// test gives and the inset the fitter writes.
ScriptingObjectPtr s_ElementTexture = nullptr;
Rectf s_WrittenInset;
ScriptingObjectPtr AnswerElementTexture(ScriptingObjectPtr)
{
    return s_ElementTexture;
}
// Copies the rectangle and doesn't keep the pointer, which belongs to the caller and need not
// outlive the call.
void KeepElementInset(ScriptingObjectPtr, Rectf* inset)
{
    s_WrittenInset = *inset;
}

TEST_F(MenuScreensTests, AFullScreenPictureIsCentredWithBarsOnTheSidesItsAspectLeaves)
{
    covane::RegisterInternalCallTyped("KemraEngine.GUITexture::get_texture()", &AnswerElementTexture);
    covane::RegisterInternalCallTyped(
        "KemraEngine.GUITexture::INTERNAL_set_pixelInset(KemraEngine.Rect&)", &KeepElementInset);
    KemraEngine::GameObject* object = MakeObject("Picture");
    Add<KemraEngine::GUITexture>(object);
    FullScreenTexture* fitter = Add<FullScreenTexture>(object);
    struct Case
    {
        int32_t width, height;
        bool keepAspect;
        // Relative to the full screen: x and y move the picture in from the edge, and the negative
        // width and height take off twice as much, once for each side. So 141 with -282 leaves
        // 1136 - 282 = 854 pixels for the 4:3 picture.
        Rectf inset;
    };
    // On 1136 x 640: 4:3 leaves (1136 - 640 * 4 / 3) / 2 = 141 on each side,
    // 2:1 leaves (640 - 1136 / 2) / 2 = 36 above and below.
    const Case cases[] = {{4, 3, true, Rectf(141.0f, 0.0f, -282.0f, 0.0f)},
        {8, 4, true, Rectf(0.0f, 36.0f, 0.0f, -72.0f)}, {4, 3, false, Rectf(0.0f, 0.0f, 0.0f, 0.0f)},
        {1136, 640, true, Rectf(0.0f, 0.0f, 0.0f, 0.0f)}};
    for (const Case& c : cases)
    {
        KemraEngine::Texture2D* texture = KemraEngine::Texture2D::New(c.width, c.height);
        s_ElementTexture = texture;
        // No case expects -1, so a fit that writes no inset fails here and can't pass on the
        // values left by the case before.
        s_WrittenInset = Rectf(-1.0f, -1.0f, -1.0f, -1.0f);
        // Moved off the centre before each fit, so each call has to put the picture back at (0.5,
        // 0.5, 0) itself.
        TransformOf(object)->set_position(KemraEngine::Vector3(3.0f, 4.0f, 5.0f));
        fitter->keepAspect = c.keepAspect;
        fitter->FitToScreen();
        EXPECT_VECTOR_NEAR(KemraEngine::Vector3(0.5f, 0.5f, 0.0f), TransformOf(object)->get_position(), 1e-6f);
        EXPECT_EQ(c.inset.x, s_WrittenInset.x) << c.width << "x" << c.height << " " << c.keepAspect;
        EXPECT_EQ(c.inset.y, s_WrittenInset.y) << c.width << "x" << c.height << " " << c.keepAspect;
        EXPECT_EQ(c.inset.width, s_WrittenInset.width) << c.width << "x" << c.height << " " << c.keepAspect;
        EXPECT_EQ(c.inset.height, s_WrittenInset.height) << c.width << "x" << c.height << " " << c.keepAspect;
        // Cleared before the texture is destroyed, so that the registered getter can't hand out a
        // dead object.
        s_ElementTexture = nullptr;
        KemraEngine::Object::DestroyImmediateNow(texture);
    }
}
}
}
