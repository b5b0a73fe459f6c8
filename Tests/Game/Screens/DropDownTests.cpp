/*
 * Draws two immediate-mode drop-downs through a probe behaviour and clicks them with simulated GUI
 * events. The probe's OnGUI runs a replaceable function, which the fixture fills with two layout
 * areas, one below the other, holding one drop-down each. Tests send mouse events at fixed
 * heights, repaint, and read the open state, the selection and the static fields the drop-downs
 * share. Those static fields and the file's own pointers outlive a test, so SetUp and TearDown
 * reset them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Game/Screens/ImmediateDropDown.h"
#include "Runtime/Player/Managers/GUIEventManager.h"
#include "ScriptAPI/gui/GUI.h"
#include "ScriptAPI/gui/GUILayout.h"
#include "ScriptAPI/gui/GUIStyle.h"
#include "Tests/Game/Screens/ScreensFixture.h"
#include "Tests/Support/GuiEventPasses.h"

// Runs the test's body in every OnGUI pass.
struct DropDownProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "TestDropDownProbe";
    static std::function<void()>& Body()
    {
        static std::function<void()> s_Body;
        return s_Body;
    }
    void OnGUI()
    {
        // Calling an empty std::function throws, and TearDown empties this one while the probe
        // object may still exist.
        if (Body())
            Body()();
    }
};

namespace
{
using namespace covane;
constexpr MethodDef kProbeMethods[] = {COVANE_METHOD(DropDownProbe, OnGUI, kMethodPrivate)};
KEMRA_GAME_CLASS(TestDropDownProbeClass, WithMethods(Game::DeclareGameClass("TestDropDownProbe",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(DropDownProbe)), kProbeMethods))
}

namespace screens
{
namespace
{
// This world measures no text, so a button is only its padding high: its
// top points hit it. The second area starts 150 points down.
constexpr float kFirstButtonY = 1.0f;
// The second area's top at 150 plus the same one-point offset as the first button.
constexpr float kSecondButtonY = 151.0f;
// Inside the first area, under its button and above the second area at 150, so a click here hits
// neither button.
constexpr float kBelowTheButtons = 140.0f;

GUIContentList* Entries(std::initializer_list<const char*> texts)
{
    auto* list = static_cast<GUIContentList*>(
        covane::ListNew(covane::ClassFromFullName(GUIContentList::kScriptTypeName)));
    for (const char* text : texts)
    {
        KemraEngine::GUIContent* content = KemraEngine::GUIContent::New(Text(text));
        // ListAdd is given the address of the reference, not the reference itself.
        covane::ListAdd(list, &content);
    }
    return list;
}

// Script objects in static storage, which the collector scans (a fixture's
// members are not).
ImmediateDropDown* s_First = nullptr;
ImmediateDropDown* s_Second = nullptr;
GUIContentList* s_Entries = nullptr;

// Two drop-downs, each at the top of its own layout area.
class DropDownTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        // These two are shared by the drop-downs and keep the last test's values; -1 stands for no
        // open control.
        ImmediateDropDown::closeOthers = false;
        ImmediateDropDown::openControlId = -1;
        guipasses::Start();
        s_First = ImmediateDropDown::New();
        s_Second = ImmediateDropDown::New();
        s_Entries = Entries({"Red", "Green", "Blue", "Cyan"});
        // Captures nothing and reads the file's pointers when it runs, so they must be set before
        // the first pass. The first drop-down is drawn before the second in each pass, which keeps
        // the order of controls stable.
        DropDownProbe::Body() = [] {
            KemraEngine::GUIStyle* list = KemraEngine::GUI::get_skin()->GetStyle(Text("box"));
            KemraEngine::GUILayout::BeginArea(KemraEngine::Rect{0.0f, 0.0f, 200.0f, 150.0f});
            s_First->ShowText(Text("First"), s_Entries, list);
            KemraEngine::GUILayout::EndArea();
            KemraEngine::GUILayout::BeginArea(KemraEngine::Rect{0.0f, 150.0f, 200.0f, 150.0f});
            s_Second->ShowText(Text("Second"), s_Entries, list);
            KemraEngine::GUILayout::EndArea();
        };
        Add<DropDownProbe>(MakeObject("GUI"));
        guipasses::Repaint();
    }
    void TearDown() override
    {
        // Emptied before the pointers are cleared, so a late pass cannot draw through null.
        // Clearing the pointers then lets the collector reclaim the objects.
        DropDownProbe::Body() = nullptr;
        s_First = s_Second = nullptr;
        s_Entries = nullptr;
        guipasses::Stop();
        ScreensTest::TearDown();
    }

    // x = 100 is the middle of the 200-point-wide areas. The closing repaint gives the drop-downs
    // one more pass to act on the click.
    void Tap(float y)
    {
        guipasses::Send(GUIEvent::kMouseDown, 100.0f, y);
        guipasses::Send(GUIEvent::kMouseUp, 100.0f, y);
        guipasses::Repaint();
    }
};

TEST_F(DropDownTests, AClickOpensTheListAndAPlainReleaseElsewhereClosesIt)
{
    EXPECT_FALSE(s_First->isOpen);
    Tap(kFirstButtonY);
    EXPECT_TRUE(s_First->isOpen);
    EXPECT_EQ(0, s_First->GetSelectedIndex());
    EXPECT_NE(-1, ImmediateDropDown::openControlId);
    Tap(kBelowTheButtons);
    EXPECT_FALSE(s_First->isOpen);
    EXPECT_EQ(0, s_First->GetSelectedIndex());
}

TEST_F(DropDownTests, OpeningTheSecondSetsTheFlagAndTheFirstClosesInTheNextPass)
{
    Tap(kFirstButtonY);
    ASSERT_TRUE(s_First->isOpen);
    const int32_t firstId = ImmediateDropDown::openControlId;
    // Sent without Tap, whose repaint would already clear the flag that is checked below.
    guipasses::Send(GUIEvent::kMouseDown, 100.0f, kSecondButtonY);
    guipasses::Send(GUIEvent::kMouseUp, 100.0f, kSecondButtonY);
    EXPECT_TRUE(s_Second->isOpen);
    EXPECT_TRUE(ImmediateDropDown::closeOthers) << "another drop-down was the open one";
    EXPECT_NE(firstId, ImmediateDropDown::openControlId);
    guipasses::Repaint();
    EXPECT_FALSE(ImmediateDropDown::closeOthers) << "the first drop-down's next pass cleared it";
    EXPECT_FALSE(s_First->isOpen);
    EXPECT_TRUE(s_Second->isOpen);
}

// The steps build on each other: the index goes from 1 to 2, and the failed search is checked
// against 2, so a fallback to the initial 0 would be noticed.
TEST_F(DropDownTests, SelectByTextTakesTheFirstMatchAndKeepsTheIndexWithoutOne)
{
    GUIContentList* entries = Entries({"Red", "Green", "Blue", "Green"});
    s_First->SelectByText(Text("Green"), entries);
    EXPECT_EQ(1, s_First->GetSelectedIndex()) << "the first entry of that text";
    s_First->SelectByText(Text("Blue"), entries);
    EXPECT_EQ(2, s_First->GetSelectedIndex());
    s_First->SelectByText(Text("Purple"), entries);
    EXPECT_EQ(2, s_First->GetSelectedIndex()) << "no entry has it: unchanged";
}
}
}
