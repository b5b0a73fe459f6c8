// The player loop's call of SendMouseEvents.DoSendMouseEvents: once a frame
// while the world plays and the build settings use mouse events, never
// otherwise. The call shows in the camera list it fills.
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "ScriptAPI/core/SendMouseEvents.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"

namespace
{
using KemraEngine::SendMouseEvents;

// Gives the player loop build settings of its own and one camera, so a test can switch mouse
// events on and off and read the result from SendMouseEvents::cameras.
class MouseEventsLoopTests : public scriptloop::ScriptPlayerLoopFixture
{
protected:
    void SetUp() override
    {
        ScriptPlayerLoopFixture::SetUp();
        FillCommonScriptingClasses();
        m_Previous = GetManagerFromContext(kBuildSettings);
        m_Settings = static_cast<BuildSettings*>(
            CreateObjectFromClassID(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kBuildSettings, m_Settings);
        m_Eye = CreateGameObject("Eye", "Transform", "Camera");
        // Drops a camera list left over from earlier, so that it is null before the first frame.
        SendMouseEvents::StaticConstruct();
    }
    void TearDown() override
    {
        DestroyObjectImmediate(m_Eye, false);
        // The previous settings go back into the context before the test's own are deleted, so the
        // context does not point at a deleted object.
        SetManagerInContext(kBuildSettings, m_Previous);
        DeleteObject(m_Settings);
        SendMouseEvents::StaticConstruct();
        ScriptPlayerLoopFixture::TearDown();
    }

    // Whether a frame called DoSendMouseEvents.
    bool FrameSendsMouseEvents()
    {
        // The list has to be null before the frame, or an array from an earlier frame would count
        // as a call.
        SendMouseEvents::StaticConstruct();
        RunFrames(1);
        return SendMouseEvents::cameras != nullptr;
    }

    BuildSettings* m_Settings = nullptr;
    Kemra::GameObject* m_Eye = nullptr;

private:
    // The build settings found in the context by SetUp, kept so that TearDown can put them back.
    Object* m_Previous = nullptr;
};
}

TEST_F(MouseEventsLoopTests, AFrameSendsMouseEventsOnlyWhilePlayingWithTheSettingOn)
{
    m_Settings->usesOnMouseEvents = true;
    EXPECT_TRUE(FrameSendsMouseEvents());
    EXPECT_EQ(1u, covane::ArrayLength(SendMouseEvents::cameras));
    // One condition is switched off at a time, the setting first and then the playing world. The
    // last check turns the world on again to show that the call resumes.
    m_Settings->usesOnMouseEvents = false;
    EXPECT_FALSE(FrameSendsMouseEvents());
    m_Settings->usesOnMouseEvents = true;
    SetWorldPlaying(false);
    EXPECT_FALSE(FrameSendsMouseEvents());
    SetWorldPlaying(true);
    EXPECT_TRUE(FrameSendsMouseEvents());
}
