/*
 * Tests for the UI helper functions: colour codes in text, sound volume and playback, hierarchy
 * and layer operations, depths and colliders, the on-screen debug log and broadcasts. Each test
 * builds its small scene through the shared fixture, calls the static helpers and compares what
 * they return or leave on the objects. The sound tests depend on stored preferences, so these are
 * wiped around each test. Some helpers keep state between calls, such as the volume once read, the
 * listener and the debug log's instance, which makes the order of steps inside a test matter.
 */
#include <string>
#include <vector>

#include "Game/UIKit/UiDebug.h"
#include "Game/UIKit/UiMath.h"
#include "Game/UIKit/UiTools.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Support/LogCapture.h"

namespace uikit
{
namespace
{
using KemraEngine::Color;
using KemraEngine::Vector3;

class UiToolsTest : public UIKitTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last, so the preferences are wiped while
        // it is still in place.
        UIKitTest::SetUp();
        PlayerPrefsDeleteAll();
    }
    void TearDown() override
    {
        PlayerPrefsDeleteAll();
        UIKitTest::TearDown();
    }
};

covane::String* Text(const char* text)
{
    return covane::StringNew(text);
}

// Null becomes visible text, so a failed comparison prints "<null>" instead of converting a null
// string.
std::string UTF8(covane::String* text)
{
    return text != nullptr ? covane::StringToUTF8(text) : std::string("<null>");
}

// The list holds Color values, not references: ListAdd takes the address of a value, and
// ListElementAddress gives a pointer to the element.
covane::ListObject* ColourStack()
{
    return covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<KemraEngine.Color>"));
}
}

TEST_F(UiToolsTest, ColourCodesParseEncodeAndStrip)
{
    // Two hex digits per channel: 80 is 128, and 128 / 255 = 0.50196. The text has no alpha
    // digits, and alpha comes out as 1.
    const Color orange = UiTools::ParseColor(Text("FF8000"), 0);
    EXPECT_NEAR(1.0f, orange.r, 1e-6f);
    EXPECT_NEAR(0.50196f, orange.g, 1e-5f);
    EXPECT_EQ(0.0f, orange.b);
    EXPECT_EQ(1.0f, orange.a);
    EXPECT_EQ("FF8000", UTF8(UiTools::EncodeColor(orange)));
    // Encoding writes six digits only, so the alpha of 0.5 is lost.
    EXPECT_EQ("00FF00", UTF8(UiTools::EncodeColor(Color{0.0f, 1.0f, 0.0f, 0.5f})));

    // ParseSymbol returns how many characters the symbol at the index takes, or 0 if none starts
    // there. "[FF0000]" is 8 and "[-]" is 3; unclosed brackets, a four-digit code and a bracket
    // ending the text all give 0.
    const struct
    {
        const char* text;
        int32_t index;
        int32_t length;
    } symbols[] = {{"[FF0000]red", 0, 8}, {"[-]", 0, 3}, {"[-x", 0, 0}, {"[ab", 0, 0}, {"[FF00]", 0, 0}, {"x[", 1, 0},
        {"a[00FF00]", 1, 8}};
    for (const auto& row : symbols)
        EXPECT_EQ(row.length, UiTools::ParseSymbol(Text(row.text), row.index, nullptr)) << row.text;

    // The stack: a colour takes the top's alpha; a pop keeps the last colour.
    covane::ListObject* stack = ColourStack();
    Color base{1.0f, 1.0f, 1.0f, 0.5f};
    covane::ListAdd(stack, &base);
    EXPECT_EQ(8, UiTools::ParseSymbol(Text("[00FF00]"), 0, stack));
    ASSERT_EQ(2, stack->_size);
    // Copied out of the list, so the pops below cannot change the value under test.
    const Color pushed = *static_cast<Color*>(covane::ListElementAddress(stack, 1));
    EXPECT_EQ(0.5f, pushed.a);
    EXPECT_NEAR(1.0f, pushed.g, 1e-6f);
    // The first pop takes the stack from 2 to 1. The second finds only the base colour and leaves
    // it, but still returns 3 so that the caller skips the symbol.
    EXPECT_EQ(3, UiTools::ParseSymbol(Text("[-]"), 0, stack));
    EXPECT_EQ(3, UiTools::ParseSymbol(Text("[-]"), 0, stack));
    EXPECT_EQ(1, stack->_size);

    // Only valid symbols go; "[x]" is ordinary text and stays.
    EXPECT_EQ("red and plain [x] text", UTF8(UiTools::StripSymbols(Text("[FF0000]red[-] and plain [x] text"))));
    EXPECT_EQ("ab", UTF8(UiTools::StripSymbols(Text("a[FF0000][00FF00]b"))));
    // The input holds a backslash followed by an n, which becomes a real line break.
    EXPECT_EQ("one\ntwo", UTF8(UiTools::StripSymbols(Text("one\\ntwo"))));
    EXPECT_EQ(nullptr, UiTools::StripSymbols(nullptr));
}

TEST_F(UiToolsTest, TheSoundVolumeIsReadOnceAndWrittenThrough)
{
    PlayerPrefsSetFloat(UiTools::kSoundVolumeKey, 0.25f);
    EXPECT_EQ(0.25f, UiTools::GetSoundVolume());
    // Writing to the preferences directly does not reach the value already read, so 0.25 stays.
    // SetSoundVolume updates both the stored and the held value.
    PlayerPrefsSetFloat(UiTools::kSoundVolumeKey, 0.75f);
    EXPECT_EQ(0.25f, UiTools::GetSoundVolume());
    UiTools::SetSoundVolume(0.5f);
    EXPECT_EQ(0.5f, PlayerPrefsGetFloat(UiTools::kSoundVolumeKey, 1.0f));
    EXPECT_EQ(0.5f, UiTools::GetSoundVolume());
}

TEST_F(UiToolsTest, PlaySoundIsSilentAtTheVolumeFloorAndAddsAListenerToTheFirstCamera)
{
    EXPECT_EQ(nullptr, UiTools::PlaySound(nullptr, 1.0f, 1.0f));
    ::Object* native = CreateObjectFromClassID(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    Own(*native);
    auto* clip = static_cast<KemraEngine::AudioClip*>(ScriptingObjectFromNative(native));
    ASSERT_NE(nullptr, clip);
    // The camera has to exist before the audible call, because the listener is put on its object.
    MakeEventCamera();

    // 0.02 x the stored 0.5 is at the floor: silent, and no listener is looked for.
    PlayerPrefsSetFloat(UiTools::kSoundVolumeKey, 0.5f);
    EXPECT_EQ(nullptr, UiTools::PlaySound(clip, 0.02f, 1.0f));
    EXPECT_EQ(nullptr, UiTools::listener);
    // A volume of zero silences even a sound played at full strength.
    UiTools::SetSoundVolume(0.0f);
    EXPECT_EQ(nullptr, UiTools::PlaySound(clip, 1.0f, 1.0f));

    // Audible: without a listener in the scene the camera gets one, and its source plays.
    UiTools::SetSoundVolume(1.0f);
    KemraEngine::AudioSource* source = UiTools::PlaySound(clip, 0.5f, 1.2f);
    ASSERT_NE(nullptr, source);
    ASSERT_NE(nullptr, UiTools::listener);
    KemraEngine::GameObject* eye = UiTools::listener->get_gameObject();
    EXPECT_EQ("UI Camera", UTF8(eye->get_name()));
    // The source sits on the same object as the listener.
    EXPECT_TRUE(KemraEngine::Object::op_Equality(source->get_gameObject(), eye));
    // The next sound reuses listener and source.
    EXPECT_EQ(source, UiTools::PlaySound(clip, 1.0f, 1.0f));
}

TEST_F(UiToolsTest, OpenURLLogsWhatTheWebRequestRaises)
{
    // The capture has to be in place before the call. OpenURL returns null and leaves the error in
    // the log instead of letting it reach the caller.
    LogCapture log;
    EXPECT_EQ(nullptr, UiTools::OpenURL(Text("http://127.0.0.1/page")));
    EXPECT_TRUE(log.Contains("KemraEngine.WWW")) << log.Count();
}

TEST_F(UiToolsTest, SmallOperations)
{
    EXPECT_EQ(3, UiTools::RandomRange(3, 3));
    for (int i = 0; i < 20; ++i)
    {
        // Both ends are included. The draws check the range only, not that both values turn up.
        const int32_t value = UiTools::RandomRange(1, 2);
        EXPECT_TRUE(value == 1 || value == 2) << value;
    }
    KemraEngine::GameObject* root = MakeObject("Root");
    KemraEngine::GameObject* child = MakeObject("Child", root);
    KemraEngine::GameObject* leaf = MakeObject("Leaf", child);
    // The path runs from the root down to the object and includes the quotes.
    EXPECT_EQ("\"Root/Child/Leaf\"", UTF8(UiTools::GetHierarchy(leaf)));
    EXPECT_TRUE(UiTools::IsChild(TransformOf(root), TransformOf(leaf)));
    // A transform counts as its own child; a null parent gives false.
    EXPECT_TRUE(UiTools::IsChild(TransformOf(leaf), TransformOf(leaf)));
    EXPECT_FALSE(UiTools::IsChild(TransformOf(leaf), TransformOf(root)));
    EXPECT_FALSE(UiTools::IsChild(nullptr, TransformOf(root)));

    // The layer reaches all the way down: the leaf is two levels below the root.
    UiTools::SetLayer(root, 5);
    EXPECT_EQ(5, leaf->get_layer());
    // Has to follow SetLayer, since the new child takes layer 5 from its parent.
    KemraEngine::GameObject* added = UiTools::AddChild(root);
    Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(added)));
    EXPECT_EQ(5, added->get_layer());
    EXPECT_TRUE(KemraEngine::Object::op_Equality(TransformOf(added)->get_parent(), TransformOf(root)));

    // Halves round to the even neighbour: 0.5 gives 0, 1.5 gives 2 and -2.5 gives -2.
    const Vector3 rounded = UiTools::RoundVector(Vector3(0.5f, 1.5f, -2.5f));
    EXPECT_EQ(0.0f, rounded.x);
    EXPECT_EQ(2.0f, rounded.y);
    EXPECT_EQ(-2.0f, rounded.z);
    TransformOf(child)->set_localPosition(Vector3(1.5f, 2.4f, 0.0f));
    TransformOf(leaf)->set_localScale(Vector3(2.5f, 3.5f, 1.0f));
    // Called on the root, it reaches both descendants. The child's x of 1.5 becomes 2, and the
    // leaf's scale of 2.5 by 3.5 becomes 2 by 4, with the same rounding of halves.
    UiTools::MakePixelPerfect(TransformOf(root));
    EXPECT_EQ(2.0f, TransformOf(child)->get_localPosition().x);
    EXPECT_EQ(2.0f, TransformOf(leaf)->get_localScale().x);
    EXPECT_EQ(4.0f, TransformOf(leaf)->get_localScale().y);
}

TEST_F(UiToolsTest, FitWidgetColliderBoxesTheWidgetsJustInFront)
{
    KemraEngine::GameObject* button = MakeButton("Button", 0.0f, 0.0f, 200.0f, 40.0f);
    QuadWidget* below = MakeWith<QuadWidget>("Below", button);
    below->SetDepth(2);
    TransformOf(below)->set_localScale(Vector3(0.5f, 0.5f, 1.0f));
    // The next depth is one above the highest widget depth under the object, here 2 + 1. Without
    // widgets it is 0.
    EXPECT_EQ(3, UiTools::CalculateNextDepth(button));
    EXPECT_EQ(0, UiTools::CalculateNextDepth(MakeObject("Nothing")));
    // The box goes on the button itself. Its z offset grows with the next depth, 3 x 0.25 = 0.75,
    // and is negative because smaller z is nearer the viewer.
    KemraEngine::BoxCollider* box = UiTools::FitWidgetCollider(button);
    ASSERT_NE(nullptr, box);
    EXPECT_TRUE(KemraEngine::Object::op_Equality(box, button->GetComponent<KemraEngine::BoxCollider>()));
    const Vector3 size = box->get_size();
    EXPECT_NEAR(1.0f, size.x, 1e-6f);
    EXPECT_NEAR(1.0f, size.y, 1e-6f);
    EXPECT_EQ(0.0f, size.z);
    // Depth 3 puts it 0.75 in front of the widgets.
    EXPECT_NEAR(-0.75f, box->get_center().z, 1e-6f);
    EXPECT_EQ(nullptr, UiTools::FitWidgetCollider(nullptr));
}

TEST_F(UiToolsTest, TheDebugLogKeepsTheLast21Lines)
{
    for (int i = 0; i < 30; ++i)
        UiDebug::Log(Text(("line " + std::to_string(i)).c_str()));
    ASSERT_EQ(21, UiDebug::LineCount());
    EXPECT_EQ("line 9", UTF8(UiDebug::LineAt(0)));
    EXPECT_EQ("line 29", UTF8(UiDebug::LineAt(20)));
    ASSERT_NE(nullptr, UiDebug::instance);
    EXPECT_EQ(std::string(UiDebug::kObjectName), UTF8(UiDebug::instance->get_gameObject()->get_name()));
}

TEST_F(UiToolsTest, AWidgetAddedUnderAParentTakesTheNextDepthAndItsLayer)
{
    KemraEngine::GameObject* parent = MakeObject("Parent");
    parent->set_layer(4);
    // The order of the two calls matters: the first finds no widget under the parent and gets
    // depth 0, the second finds that one and gets 1.
    QuadWidget* first = UiTools::AddWidget<QuadWidget>(parent);
    Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(first->get_gameObject())));
    QuadWidget* second = UiTools::AddWidget<QuadWidget>(parent);
    Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(second->get_gameObject())));
    EXPECT_EQ(0, first->depth);
    EXPECT_EQ(1, second->depth);
    EXPECT_EQ(4, second->get_gameObject()->get_layer());
    EXPECT_EQ(100.0f, TransformOf(second)->get_localScale().x);
    EXPECT_EQ(std::string(QuadWidget::kScriptTypeName), UTF8(second->get_gameObject()->get_name()));
    // The search starts at the object itself and goes upwards, so the widget is found on its own
    // object, while the parent does not see the widgets below it.
    EXPECT_TRUE(KemraEngine::Object::op_Equality(UiTools::FindInParents<QuadWidget>(second->get_gameObject()), second));
    EXPECT_EQ(nullptr, UiTools::FindInParents<QuadWidget>(parent));
}
}

namespace uikit
{
TEST_F(UiToolsTest, BroadcastsReachEveryObjectWithoutRequiringAReceiver)
{
    MakeButton("First", -100.0f, 0.0f);
    MakeButton("Second", 100.0f, 0.0f);
    // An object this test gives no handler; the broadcasts have to pass over it without failing.
    MakeObject("Silent");
    UiTools::Broadcast(Text("OnClick"));
    bool pressed = true;
    // The argument travels as an object, so the bool is boxed first.
    UiTools::BroadcastWith(Text("OnPress"), covane::BoxValue(covane::ClassFromFullName("System.Boolean"), &pressed));
    EXPECT_EQ((std::vector<std::string>{"OnClick", "OnPress(true)"}), NotificationsOf("First"));
    EXPECT_EQ((std::vector<std::string>{"OnClick", "OnPress(true)"}), NotificationsOf("Second"));
}
}
