/*
 * Checks the online test with its offline alert, the localisation behind the alert's texts, and
 * the first scene's step-by-step load of the game scene. The fixture's Answers supply reachability
 * and frame time and record the levels asked for, so a test sets an answer, runs frames and reads
 * the state.
 */
#include <gtest/gtest.h>

#include "Game/Gameplay/AudioHelper.h"
#include "Game/Services/ConnectivityCheck.h"
#include "Game/UIKit/Localization.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Tests/Game/Services/ServicesFixture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"

namespace services
{
namespace
{
using KemraEngine::RuntimePlatform;

class ConnectivityTests : public ServicesTest
{
};

TEST_F(ConnectivityTests, AnyReachableNetworkIsOnlineWithoutAnAlert)
{
    // Both non-zero answers count as online; 0 is the offline case in the tests below.
    for (int reachability : {1, 2})
    {
        Answers().reachability = reachability;
        EXPECT_TRUE(ConnectivityCheck::IsOnline()) << reachability;
    }
    EXPECT_TRUE(UIAlertView::GetShownAlerts().empty());
}

TEST_F(ConnectivityTests, OfflineOnTheDeviceShowsOneLocalisedOneButtonAlert)
{
    Answers().reachability = 0;
    Localization* texts = Localization::get_Instance();
    texts->Set(Text(ConnectivityCheck::NoConnectionTitle), Text("No connection"));
    texts->Set(Text(ConnectivityCheck::NoConnectionMessage), Text("Connect to the internet and try again."));
    EXPECT_FALSE(ConnectivityCheck::IsOnline());
    ASSERT_EQ(1u, UIAlertView::GetShownAlerts().size());
    const UIAlertView& alert = UIAlertView::GetShownAlerts()[0];
    EXPECT_EQ("No connection", alert.GetTitle());
    EXPECT_EQ("Connect to the internet and try again.", alert.GetMessage());
    // A key the language lacks is shown as the key.
    EXPECT_EQ(std::vector<std::string>{ConnectivityCheck::NoConnectionButton}, alert.GetButtons());
}

// The platform decides only about the alert, and the answer is false on each of them. The final
// count of 1 belongs to the device call alone.
TEST_F(ConnectivityTests, OfflineOffTheDeviceShowsNoAlert)
{
    Answers().reachability = 0;
    for (RuntimePlatform platform : {RuntimePlatform::OSXEditor, RuntimePlatform::WindowsEditor})
        EXPECT_FALSE(ConnectivityCheck::IsOnlineOn(platform)) << static_cast<int>(platform);
    EXPECT_TRUE(UIAlertView::GetShownAlerts().empty());
    EXPECT_FALSE(ConnectivityCheck::IsOnlineOn(RuntimePlatform::IPhonePlayer));
    EXPECT_EQ(1u, UIAlertView::GetShownAlerts().size());
}

// The instance is made on first use and then kept, so a text set through one call is found through
// the next.
TEST_F(ConnectivityTests, TheLocalisationIsMadeWhenMissingAndAnswersMissingKeysWithTheKey)
{
    Localization* made = Localization::get_Instance();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, Localization::get_Instance());
    EXPECT_EQ("SomeKey", UTF8(made->Get(Text("SomeKey"))));
    made->Set(Text("SomeKey"), Text("Some text"));
    EXPECT_EQ("Some text", UTF8(made->Get(Text("SomeKey"))));
}

TEST_F(ConnectivityTests, TheFirstSceneStepsToTheGameSceneOnceAudioIsNotInterrupted)
{
    auto* audio = AddComponent<AudioHelper>("Audio", "AudioHelper");
    audio->interrupted = true;
    auto* check = AddComponent<ConnectivityCheck>("Check", "ConnectivityCheck");
    EXPECT_EQ(0, check->loadState);
    EXPECT_EQ(0.25f, check->loadDelay);
    // With 0.1 a frame the delay runs 0.25, 0.15, 0.05 and then below zero, so the third counted
    // frame asks for the scene.
    Answers().smoothDeltaTime = 0.1f;
    RunFrames(1);
    EXPECT_EQ(1, check->loadState);
    RunFrames(2);
    EXPECT_EQ(1, check->loadState);
    audio->interrupted = false;
    RunFrames(1);
    EXPECT_EQ(2, check->loadState);
    // The frame that moves to state 2 does not count down yet; the delay first shrinks in the
    // frame after it.
    EXPECT_EQ(0.25f, check->loadDelay);
    RunFrames(1);
    // 0.25 is exact in binary but 0.1 is not, so from here on the comparison needs a tolerance.
    EXPECT_FLOAT_EQ(0.15f, check->loadDelay);
    // Interrupted again: the countdown waits.
    audio->interrupted = true;
    RunFrames(2);
    EXPECT_FLOAT_EQ(0.15f, check->loadDelay);
    EXPECT_EQ(2, check->loadState);
    audio->interrupted = false;
    RunFrames(1);
    EXPECT_TRUE(Answers().loadedLevels.empty());
    LogCapture log;
    RunFrames(1);
    // The countdown reached zero: the game scene is asked for in that frame
    // and every later one while the component lives.
    EXPECT_EQ(4, check->loadState);
    EXPECT_EQ(std::vector<int>{1}, Answers().loadedLevels);
    EXPECT_TRUE(log.Contains(ConnectivityCheck::TextLoadingGame));
    RunFrames(2);
    EXPECT_EQ((std::vector<int>{1, 1, 1}), Answers().loadedLevels);
}

// The component is added with its loop off and stepped by hand, so the error reaches the test. It
// is raised before the state changes, which stays 0.
TEST_F(ConnectivityTests, TheStepRaisesWhileTheAudioHelperIsMissing)
{
    auto* check = AddComponent<ConnectivityCheck>("Check", "ConnectivityCheck", false);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { check->StepSceneLoad(); }).className);
    EXPECT_EQ(0, check->loadState);
}
}
}
