// The GUI family driven from a script component's OnGUI inside the GUI
// module's passes, over the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/UserAuthorizationDialog.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Player/Managers/GUIEventManager.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/KemraString.h"
#include "ScriptAPI/gui/GUI.h"
#include "ScriptAPI/gui/GUIElements.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Support/ScriptingWorld.h"
#include "Tests/ScriptAPI/gui/GUITestFixture.h"

namespace guitests
{
using namespace covane;
using namespace KemraEngine;
using KemraEngine::GUIContent;
using KemraEngine::GUIStyle;
using KemraEngine::GUIStyleState;
using KemraEngine::RectOffset;
using KemraEngine::GameObject;
using KemraEngine::MonoBehaviour;


// A class whose OnGUI carries a subclass of the display-target attribute.
struct TargetSubclass : GUITargetAttribute
{
    static constexpr const char* kScriptTypeName = "ScriptAPIGUITests.TargetSubclass";
};
struct Marked : MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ScriptAPIGUITests.Marked";
    // The body stays empty because the tests ask for the attribute recorded on this method and
    // never run it.
    void OnGUI() {}
};
// A behaviour whose virtual OnGUI targets display 2, and one overriding it
// without a record of its own.
struct TargetedBase : MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ScriptAPIGUITests.TargetedBase";
    // Not virtual in C++. The script runtime learns that TargetedOverride's OnGUI overrides this
    // one from kMethodVirtual in both method tables and from the parent name in the override's
    // ClassDef.
    void OnGUI() {}
};
struct TargetedOverride : TargetedBase
{
    static constexpr const char* kScriptTypeName = "ScriptAPIGUITests.TargetedOverride";
    void OnGUI() {}
};
// StateA and StateB have no members, so their script class is all that tells their instances apart
// in the control state test.
struct StateA : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPIGUITests.StateA";
};
struct StateB : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPIGUITests.StateB";
};

// Declares OnGUI to the script runtime by name. It is a private script method although the C++ one
// is public.
constexpr MethodDef kProbeMethods[] = {COVANE_METHOD(Probe, OnGUI, kMethodPrivate)};
// The namespace and name given here must together spell Probe::kScriptTypeName, because GUIWorld
// looks the class up by that full name. The same holds for the other classes declared below.
constexpr ClassDef kProbe = WithMethods(DeclareClass(kAssembly, "ScriptAPIGUITests", "Probe",
    "KemraEngine.MonoBehaviour", kTypePublic, sizeof(Probe)), kProbeMethods);
COVANE_REGISTER_CLASS(GUITestsProbe, kProbe)
constexpr ClassDef kTargetSubclass = DeclareClass(kAssembly, "ScriptAPIGUITests", "TargetSubclass",
    "KemraEngine.GUITargetAttribute", kTypePublic, sizeof(TargetSubclass));
COVANE_REGISTER_CLASS(GUITestsTargetSubclass, kTargetSubclass)
constexpr MethodDef kMarkedMethods[] = {COVANE_METHOD(Marked, OnGUI, kMethodPrivate)};
constexpr ClassDef kMarked = WithMethods(DeclareClass(kAssembly, "ScriptAPIGUITests", "Marked",
    "KemraEngine.MonoBehaviour", kTypePublic, sizeof(Marked)), kMarkedMethods);
COVANE_REGISTER_CLASS(GUITestsMarked, kMarked)
constexpr AttributeRow kMarkedRows[] = {
    OnMethod("ScriptAPIGUITests.Marked", "OnGUI", Record("ScriptAPIGUITests.TargetSubclass")),
};
// The second argument is the number of rows in the table, so it has to grow with each row added to
// kMarkedRows.
const AttributeTableRegistrar s_MarkedRows(kMarkedRows, 1);
constexpr MethodDef kTargetedBaseMethods[] = {COVANE_METHOD(TargetedBase, OnGUI, kMethodPublic | kMethodVirtual)};
constexpr ClassDef kTargetedBase = WithMethods(DeclareClass(kAssembly, "ScriptAPIGUITests", "TargetedBase",
    "KemraEngine.MonoBehaviour", kTypePublic, sizeof(TargetedBase)), kTargetedBaseMethods);
COVANE_REGISTER_CLASS(GUITestsTargetedBase, kTargetedBase)
constexpr MethodDef kTargetedOverrideMethods[] = {
    COVANE_METHOD(TargetedOverride, OnGUI, kMethodPublic | kMethodVirtual)};
// The parent named here is TargetedBase, not MonoBehaviour. That link is what lets an attribute
// query on the override reach the record on the base method, since the override has no row in
// kTargetedRows.
constexpr ClassDef kTargetedOverride = WithMethods(DeclareClass(kAssembly, "ScriptAPIGUITests", "TargetedOverride",
    "ScriptAPIGUITests.TargetedBase", kTypePublic, sizeof(TargetedOverride)), kTargetedOverrideMethods);
COVANE_REGISTER_CLASS(GUITestsTargetedOverride, kTargetedOverride)
constexpr AttributeRow kTargetedRows[] = {
    OnMethod("ScriptAPIGUITests.TargetedBase", "OnGUI", Record("KemraEngine.GUITargetAttribute", AttributeInt32(2))),
};
const AttributeTableRegistrar s_TargetedRows(kTargetedRows, 1);
// The user-authorisation dialog's script: notes the event type of each OnGUI.
struct AuthorizationDialog : MonoBehaviour
{
    // The script class name differs from the C++ struct name. The lookup in GUIWorld and the
    // ClassDef below both go by the script name.
    static constexpr const char* kScriptTypeName = "ScriptAPIGUITests.UserAuthorizationDialog";
    // One list shared by all instances of the dialog script. The test never sees the script
    // instance itself, so it reads the passes from here and clears the list before each part it
    // checks.
    static std::vector<int>& Events()
    {
        static std::vector<int> s_Events;
        return s_Events;
    }
    void OnGUI() { Events().push_back(Event::get_current()->get_type()); }
};
constexpr MethodDef kDialogMethods[] = {COVANE_METHOD(AuthorizationDialog, OnGUI, kMethodPrivate)};
constexpr ClassDef kDialog = WithMethods(DeclareClass(kAssembly, "ScriptAPIGUITests", "UserAuthorizationDialog",
    "KemraEngine.MonoBehaviour", kTypePublic, sizeof(AuthorizationDialog)), kDialogMethods);
COVANE_REGISTER_CLASS(GUITestsDialog, kDialog)
constexpr ClassDef kStateA = DeclareClass(kAssembly, "ScriptAPIGUITests", "StateA", "System.Object", kTypePublic,
    sizeof(StateA));
COVANE_REGISTER_CLASS(GUITestsStateA, kStateA)
constexpr ClassDef kStateB = DeclareClass(kAssembly, "ScriptAPIGUITests", "StateB", "System.Object", kTypePublic,
    sizeof(StateB));
COVANE_REGISTER_CLASS(GUITestsStateB, kStateB)

// The style line height the tests choose.
float s_LineHeight = 0.0f;
// Stands in for the engine's line height call. It ignores the style pointer, so all styles report
// the same height. The fixture does not reset s_LineHeight between tests, so a test that depends
// on it must set it first.
float FakeLineHeight(void*)
{
    return s_LineHeight;
}

// The script clock the tests move.
int64_t s_ClockTicks = 0;
// Time as SystemClock sees it during the tests. It stands still until AdvanceMilliseconds is
// called, which makes timed behaviour exact and free of real waiting.
DateTime TestNow()
{
    return DateTime::FromTicks(s_ClockTicks, DateTime::kLocal);
}
void AdvanceMilliseconds(int64_t milliseconds)
{
    // A tick is 100 nanoseconds, so a millisecond is 10000 ticks: advancing by 250 adds 2500000.
    s_ClockTicks += milliseconds * 10000;
}

// Owned by GUIWorld, which creates it in SetUp and deletes it in TearDown.
RecordingGfxDevice* s_Device = nullptr;

// Set up once before the first test and torn down after the last, unlike GUITest, whose SetUp and
// TearDown surround each test. State placed here is therefore shared by the whole run.
class GUIWorld : public testing::Environment
{
public:
    void SetUp() override
    {
        // Kept because StopScriptingWorld needs the same manager in TearDown.
        m_Manager = StartScriptingWorld(kAssembly, "test_scriptapi_gui");
        // Gives script assets to Probe, Marked and the dialog. TargetedBase and TargetedOverride
        // get none, as the tests only query their attributes and never add them to an object.
        MonoScript::CreateForClass(ClassFromFullName(Probe::kScriptTypeName));
        MonoScript::CreateForClass(ClassFromFullName(Marked::kScriptTypeName));
        MonoScript::CreateForClass(ClassFromFullName(AuthorizationDialog::kScriptTypeName));
        // Routes the line height of styles to s_LineHeight, so that rounding can be tested with
        // chosen values instead of a real font's.
        RegisterInternalCallTyped("KemraEngine.GUIStyle::Internal_GetLineHeight", &FakeLineHeight);
        s_ClockTicks = 630000000000000000;
        // Must be cleared again in TearDown. From here on the slider's paging delays depend on
        // s_ClockTicks and not on how fast the tests run.
        SystemClock::nowSeam = &TestNow;
        s_Device = new RecordingGfxDevice();
        SetGfxDevice(s_Device);
    }
    void TearDown() override
    {
        StopScriptingWorld(m_Manager);
        // The device is withdrawn before it is deleted below, so the engine never holds a pointer
        // to freed memory. The scripting world stops first, while a device is still in place.
        SetGfxDevice(nullptr);
        SystemClock::nowSeam = nullptr;
        delete s_Device;
    }

private:
    MonoManager* m_Manager = nullptr;
};
// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment and deletes it, so this pointer must not be deleted here.
testing::Environment* const s_World = testing::AddGlobalTestEnvironment(new GUIWorld());

// ---------------------------------------------------------------- contents and styles

TEST_F(GUITest, TempHandsOutOneSharedContentAndClearingLeavesTextNullAndTooltipEmpty)
{
    GUIContent* a = GUIContent::Temp(Text("a"));
    GUIContent* b = GUIContent::Temp(Text("b"));
    // The second Temp call reused the object of the first and overwrote its text. A caller must
    // therefore use a temporary content before asking for another one.
    EXPECT_EQ(a, b);
    EXPECT_EQ("b", StringToUTF8(b->get_text()));
    GUIContent::ClearTempContents();
    // Clearing treats the two strings differently: the text becomes null, while the tooltip
    // becomes an empty string that can still be read without a null check.
    EXPECT_EQ(nullptr, a->get_text());
    ASSERT_NE(nullptr, a->get_tooltip());
    EXPECT_EQ("", StringToUTF8(a->get_tooltip()));
    EXPECT_EQ(GUIContent::get_none(), GUIContent::get_none());
    // The shared empty content must not be the temporary one, or the next Temp call would write a
    // text into it.
    EXPECT_NE(GUIContent::get_none(), a);
}

TEST_F(GUITest, LineHeightRoundsHalvesToEvenAndScreenSizeCeils)
{
    GUIStyle* style = GUIStyle::New();
    // Each row is a raw height and the expected result. 12.5 goes down to 12 and 13.5 goes up to
    // 14, because a half goes to the even neighbour. The last two rows show that other fractions
    // round as usual.
    const float cases[][2] = {{12.5f, 12.0f}, {13.5f, 14.0f}, {12.4f, 12.0f}, {12.6f, 13.0f}};
    for (const auto& row : cases)
    {
        s_LineHeight = row[0];
        EXPECT_EQ(row[1], style->get_lineHeight()) << row[0];
    }
    style->get_padding()->set_left(1);
    style->get_padding()->set_right(1);
    // Left and right padding add 2 to the content: 10.2 + 2 is 12.2, which is rounded up to 13.
    // Rounding to nearest would give 12 and could cut off the content.
    EXPECT_EQ(13.0f, style->CalcScreenSize(Vector2(10.2f, 0.0f)).x);
    style->set_fixedWidth(40.0f);
    // A fixed width replaces the computed one entirely, so neither the content nor the padding
    // counts.
    EXPECT_EQ(40.0f, style->CalcScreenSize(Vector2(10.2f, 0.0f)).x);
}

TEST_F(GUITest, StateAndOffsetWrappersAreCachedAndBorrowTheStyleRecord)
{
    GUIStyle* style = GUIStyle::New();
    GUIStyleState* normal = style->get_normal();
    EXPECT_EQ(normal, style->get_normal());
    GUIStyleState* own = NewOf<GUIStyleState>();
    own->Construct();
    own->set_textColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    style->set_normal(own);
    // Setting a state leaves the style's cached wrapper in place and does not adopt the object
    // passed in, so references to the wrapper taken earlier stay valid.
    EXPECT_EQ(normal, style->get_normal());
    // The wrapper points at state record 0 inside the style and has no record of its own. That is
    // why it depends on the style staying alive.
    EXPECT_EQ(normal->m_Ptr, style->GetStyleStatePtr(0));
    RectOffset* padding = style->get_padding();
    padding->set_top(7);
    EXPECT_EQ(padding, style->get_padding());
    GUIStyle* copy = NewOf<GUIStyle>();
    copy->ConstructCopy(style);
    // The 7 was written through the wrapper of the first style, yet the copy reads it from its own
    // padding. This shows that the write reached the style's record and was not kept in the
    // wrapper.
    EXPECT_EQ(7, copy->get_padding()->get_top());
}

TEST_F(GUITest, AStateWrapperOutlivesItsStylesLastReferenceThroughACollection)
{
    // The handle is the one reference the test keeps on purpose. It holds the padding wrapper and
    // not the style, so the style can survive only if the wrapper refers back to it.
    GCHandle handle = 0;
    {
        GUIStyle* style = GUIStyle::New();
        style->get_padding()->set_left(5);
        style->get_normal()->set_textColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
        handle = GCHandleNew(style->get_padding());
    }
    CollectGarbage();
    // Finalizers run here, before the read, so that a style wrongly collected would already have
    // been finalized when get_left reads the padding.
    RunPendingFinalizers();
    auto* padding = static_cast<RectOffset*>(GCHandleGetTarget(handle));
    EXPECT_EQ(5, padding->get_left());
    // The handle keeps its target alive until it is freed, whatever else still refers to it.
    GCHandleFree(handle);
}

TEST_F(GUITest, ACleanedUpStyleRaisesGetRefThroughItsMembers)
{
    GUIStyle* style = GUIStyle::New();
    style->Cleanup();
    // RaisedBy runs the call and returns the class and message of the script exception. After
    // Cleanup the getter has to raise instead of reading a style record that is gone.
    const Raised raised = RaisedBy([&] { style->get_alignment(); });
    EXPECT_EQ("System.NullReferenceException", raised.className);
    EXPECT_EQ("GetRef", raised.message);
}

// ---------------------------------------------------------------- skins

TEST_F(GUITest, SkinLookUpsIgnoreCaseAndCustomStylesOverrideBuiltIns)
{
    // Made as scripts make skins: enabling it applied it.
    auto* skin = static_cast<GUISkin*>(ScriptableObject::CreateInstanceFromType(TypeOf<GUISkin>()));
    // A new skin starts with one custom slot that holds null. The look-up of BUTTON below runs
    // with that slot in place, so building and searching the styles must cope with null entries.
    ASSERT_EQ(1u, ArrayLength(skin->get_customStyles()));
    EXPECT_EQ(nullptr, ArrayGetObject(skin->get_customStyles(), 0));
    ASSERT_NE(nullptr, skin->m_button);
    EXPECT_EQ("button", StringToUTF8(skin->m_button->get_name()));
    EXPECT_EQ(skin->m_button, skin->LookUpStyle(Text("BUTTON")));
    GUIStyle* custom = GUIStyle::New();
    // Differs from the built-in name box only in case, so the two collide in a look-up that
    // ignores case.
    custom->set_name(Text("Box"));
    Array* customs = ArrayNew(ClassFromFullName(GUIStyle::kScriptTypeName), 1);
    ArraySetObject(customs, 0, custom);
    skin->set_customStyles(customs);
    // The custom style wins the name, while m_box below still holds the built-in one. The override
    // exists in the look-up and does not replace the skin's field.
    EXPECT_EQ(custom, skin->LookUpStyle(Text("box")));
    EXPECT_NE(custom, skin->m_box);
    // An unknown name gives null. The error style checked next is a separate object that the
    // caller has to ask for.
    EXPECT_EQ(nullptr, skin->LookUpStyle(Text("nothing")));
    EXPECT_TRUE(GUISkin::get_error()->get_stretchHeight());
    // The skin is an engine object the test created itself. The fixture destroys only its own game
    // object, so the skin is destroyed here.
    DestroyObjectImmediate(::Object::IDToPointer(skin->instanceID), false);
}

TEST_F(GUITest, CursorFlashSpeedIsTheSystemsWhenFreshAndAStoredZeroStays)
{
    GUISettings* settings = NewOf<GUISettings>();
    settings->Construct();
    EXPECT_EQ(GUISettings::Internal_GetCursorFlashSpeed(), settings->get_cursorFlashSpeed());
    // Zero is a real setting here and must not be taken for a value that was never set, which
    // would bring back the system's speed.
    settings->m_CursorFlashSpeed = 0.0f;
    EXPECT_EQ(0.0f, settings->get_cursorFlashSpeed());
    // A speed of zero means that the cursor does not blink and stays visible, whatever the time.
    // It also has to be caught before it is used as a period to divide by.
    EXPECT_TRUE(GUIStyle::CursorVisible(0.0f, 123.4f, 0.0f));
    // With a period of 2, a time of 4.5 lies 0.5 into its cycle, in the visible first half. The
    // 5.5 in the next check lies 1.5 into it, in the hidden second half.
    EXPECT_TRUE(GUIStyle::CursorVisible(2.0f, 4.5f, 0.0f));
    EXPECT_FALSE(GUIStyle::CursorVisible(2.0f, 5.5f, 0.0f));
}

TEST_F(GUITest, SettingTheSkinToNullInstallsTheDefaultAndMakesItCurrent)
{
    int calls = 0;
    GUISkin* seen = nullptr;
    // During filters by event type, so of the two passes that Repaint runs the body executes in
    // one. The counter also proves that it ran at all, as the checks inside the test would
    // otherwise compare nothing.
    During(7, [&] {
        GUI::set_skin(nullptr);
        seen = GUI::get_skin();
        ++calls;
    });
    Repaint();
    ASSERT_EQ(1, calls);
    ASSERT_NE(nullptr, seen);
    EXPECT_EQ(seen, GUISkin::current);
    // Passing null does not leave the GUI without a skin: the getter, GUISkin::current and the
    // default skin all name the same object afterwards.
    EXPECT_EQ(GUIUtility::GetDefaultSkin(), seen);
}

// ---------------------------------------------------------------- events and utility

void EventsCompare();

// Inside a pass, where the GUI is enabled and no event type is filtered.
TEST_F(GUITest, EventsCompareByTypeModifiersExceptBit0x20KeysAndMousePositions)
{
    During(GUIEvent::kRepaint, [] { EventsCompare(); });
    Repaint();
}

void EventsCompare()
{
    Event* a = NewOf<Event>();
    a->Construct(0);
    Event* b = NewOf<Event>();
    b->Construct(0);
    // The tests write the native records behind the script events directly, which allows
    // combinations of type, key and modifiers to be set without sending real input.
    auto* ra = static_cast<GUIEvent*>(a->m_Ptr);
    auto* rb = static_cast<GUIEvent*>(b->m_Ptr);
    ra->type = rb->type = GUIEvent::kKeyDown;
    ra->keyCode = rb->keyCode = 97;
    // The two events differ in this bit alone and still count as equal. Modifier 1, tried next,
    // does make them different.
    ra->modifiers = 0x20;
    rb->modifiers = 0;
    EXPECT_TRUE(a->Equals(b));
    ra->modifiers = 1;
    EXPECT_FALSE(a->Equals(b));
    ra->modifiers = 0;
    ra->type = rb->type = GUIEvent::kMouseDown;
    ra->mousePosition = Vector2f(0.0f, 0.0f);
    // A difference of 0.00001 is already enough to make two mouse events unequal, so the
    // comparison must not be given a generous tolerance.
    rb->mousePosition = Vector2f(0.00001f, 0.0f);
    EXPECT_FALSE(a->Equals(b));
    rb->mousePosition = Vector2f(0.0f, 0.0f);
    EXPECT_TRUE(a->Equals(b));
    // All the fields set here now agree, and the events are still unequal. Equality is defined for
    // key and mouse events, and a used event matches nothing, not even its like.
    ra->type = rb->type = GUIEvent::kUsed;
    EXPECT_FALSE(a->Equals(b));
    ra->type = GUIEvent::kKeyDown;
    ra->keyCode = 3;
    ra->modifiers = 2;
    // The key code is multiplied by 37 and combined with the modifiers by a bitwise or. 3 * 37 is
    // 111, which already contains bit 2, so the result is 111. An exclusive or would give 109 and
    // a sum 113, so these numbers tell the three apart.
    EXPECT_EQ(2 | (3 * 37), a->GetHashCode());
}

TEST_F(GUITest, TheControlStateObjectIsOfExactlyTheAskedType)
{
    covane::Object* b = GUIUtility::GetControlStateObject(TypeOf<StateB>(), 4242);
    EXPECT_EQ(b, GUIUtility::GetControlStateObject(TypeOf<StateB>(), 4242));
    // Asking for another type under the same id replaces the stored object. An id holds one state
    // at a time, which is why the last check gets a new StateB and not the first one.
    covane::Object* a = GUIUtility::GetControlStateObject(TypeOf<StateA>(), 4242);
    EXPECT_EQ(ClassFromFullName(StateA::kScriptTypeName), ObjectGetClass(a));
    EXPECT_NE(b, GUIUtility::GetControlStateObject(TypeOf<StateB>(), 4242));
}

TEST_F(GUITest, OnlyTheExitSignalOrAnInnerOneEndsThePassQuietly)
{
    Class* exitClass = ClassFromFullName(GUIExitSignal::kScriptTypeName);
    Class* other = ClassFromFullName("System.InvalidOperationException");
    Exception* exit = ExceptionNew(exitClass, "");
    Exception* outer = ExceptionNew(other, "outer");
    // Builds a chain of two wrappers around the exit signal, so that the checks below can find how
    // deep the search goes.
    outer->_innerException = exit;
    Exception* outerOuter = ExceptionNew(other, "outer outer");
    outerOuter->_innerException = outer;
    EXPECT_FALSE(GUIUtility::EndGUIFromException(nullptr));
    EXPECT_TRUE(GUIUtility::EndGUIFromException(exit));
    EXPECT_TRUE(GUIUtility::EndGUIFromException(outer));
    // Here the signal sits two levels down. The search looks at the exception and its direct inner
    // one and no further, so this counts as a real error.
    EXPECT_FALSE(GUIUtility::EndGUIFromException(outerOuter));
    EXPECT_FALSE(GUIUtility::EndGUIFromException(ExceptionNew(other, "")));
}

TEST_F(GUITest, ATargetAttributeSubclassGivesNoDisplayMask)
{
    // The attribute has to be of exactly the expected class. Marked carries a subclass and gets
    // -1, the same answer as Probe, which has no attribute at all.
    EXPECT_EQ(-1, GUITargetAttribute::GetGUITargetAttrValue(TypeOf<Marked>(), Text("OnGUI")));
    EXPECT_EQ(-1, GUITargetAttribute::GetGUITargetAttrValue(TypeOf<Probe>(), Text("OnGUI")));
}

TEST_F(GUITest, StyleMembersOfEnumKindsAreDeclaredWithTheirEnums)
{
    Class* style = ClassFromFullName(GUIStyle::kScriptTypeName);
    const struct
    {
        const char* property;
        const char* type;
    } cases[] = {
        {"alignment", "KemraEngine.TextAnchor"},
        {"imagePosition", "KemraEngine.ImagePosition"},
        {"clipping", "KemraEngine.TextClipping"},
        {"fontStyle", "KemraEngine.FontStyle"},
    };
    for (const auto& c : cases)
    {
        // The argument count picks the accessor: a getter takes none and a setter takes one.
        const Method* getter = ClassGetMethod(style, ("get_" + std::string(c.property)).c_str(), 0);
        const Method* setter = ClassGetMethod(style, ("set_" + std::string(c.property)).c_str(), 1);
        ASSERT_NE(nullptr, getter) << c.property;
        ASSERT_NE(nullptr, setter) << c.property;
        // The declared types must name the enum. A plain integer would work for calls from C++ but
        // would show the wrong type to anything that inspects the class.
        EXPECT_EQ(c.type, std::string(TypeGetName(getter->returnType))) << c.property;
        EXPECT_EQ(c.type, std::string(TypeGetName(setter->params[0]))) << c.property;
        // The type name in a signature is of use only if it leads to a registered class, so the
        // enum itself is looked up as well.
        EXPECT_NE(nullptr, ClassFromFullName(c.type)) << c.property;
    }
    GUIStyle* made = GUIStyle::New();
    made->set_alignment(TextAnchor::LowerCenter);
    EXPECT_EQ(TextAnchor::LowerCenter, made->get_alignment());
}

namespace
{
struct PrefixLabelCall
{
    void* style = nullptr;
    Rectf position;
    ScriptingObjectPtr content = nullptr;
    int32_t controlID = 0;
    bool on = false;
};
// Keeps the arguments of the latest call. The recorder has to be a plain function for
// RegisterInternalCallTyped and cannot capture, so the test reads them from this static.
PrefixLabelCall& LastPrefixLabel()
{
    static PrefixLabelCall s_Call;
    return s_Call;
}
void RecordPrefixLabel(void* style, Rectf* position, ScriptingObjectPtr content, int32_t controlID, bool on)
{
    // The rectangle is copied out of the pointer, because it belongs to the caller and may be gone
    // when the test reads the record.
    LastPrefixLabel() = PrefixLabelCall{style, *position, content, controlID, on};
}
}

// The draws that take one record by reference: the records are script value
// types laid out field by field as the engine reads them, the record
// overload of Internal_Draw sits beside the packing one, and the prefix
// label's forwarder hands its arguments over unchanged.
TEST_F(GUITest, TheRecordDrawsAndThePrefixLabelAreDeclaredForwarders)
{
    // The sizes fit an 8-byte target, a 16-byte rectangle and 4-byte flags: 8 + 16 + 4 * 4 is 40.
    // The second record adds two 4-byte positions, two 16-byte colours and a fifth flag, which
    // makes 84, padded to 88 so that the pointer stays aligned.
    const struct
    {
        const char* type;
        size_t size;
        std::vector<std::string> fields;
    } records[] = {
        {"KemraEngine.Internal_DrawArguments", 40,
            {"target", "position", "isHover", "isActive", "on", "hasKeyboardFocus"}},
        {"KemraEngine.Internal_DrawWithTextSelectionArguments", 88,
            {"target", "position", "firstPos", "lastPos", "cursorColor", "selectionColor", "isHover", "isActive",
                "on", "hasKeyboardFocus", "drawSelectionAsComposition"}},
    };
    for (const auto& record : records)
    {
        Class* klass = ClassFromFullName(record.type);
        ASSERT_NE(nullptr, klass) << record.type;
        // The instance size of a script class includes the object header, even for a value type,
        // so the header is added to the size of the bare record.
        EXPECT_EQ(kObjectHeaderSize + record.size, klass->instanceSize) << record.type;
        std::vector<std::string> names;
        for (const Field& field : klass->fields)
            names.push_back(field.name);
        // Compares the order as well as the names. Two fields of equal size could change places
        // without changing the total size checked above.
        EXPECT_EQ(record.fields, names) << record.type;
    }
    Class* style = ClassFromFullName(GUIStyle::kScriptTypeName);
    // The overloads share a name and are told apart by their number of arguments: 2 for the one
    // that takes a finished record, 7 for the one that packs it.
    EXPECT_NE(nullptr, ClassGetMethod(style, "Internal_Draw", 2));
    EXPECT_NE(nullptr, ClassGetMethod(style, "Internal_Draw", 7));
    EXPECT_NE(nullptr, ClassGetMethod(style, "Internal_DrawWithTextSelection", 2));

    RegisterInternalCallTyped("KemraEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel", &RecordPrefixLabel);
    GUIStyle* made = GUIStyle::New();
    GUIContent* content = GUIContent::Temp(Text("Name"));
    // Four different numbers, so that swapped or missing components would show up in the
    // comparison below.
    Rect position{1.0f, 2.0f, 30.0f, 40.0f};
    GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel(made->m_Ptr, &position, content, 7, true);
    const PrefixLabelCall& call = LastPrefixLabel();
    EXPECT_EQ(made->m_Ptr, call.style);
    EXPECT_EQ(Rectf(1.0f, 2.0f, 30.0f, 40.0f), call.position);
    EXPECT_EQ(static_cast<ScriptingObjectPtr>(content), call.content);
    EXPECT_EQ(7, call.controlID);
    EXPECT_TRUE(call.on);
}

TEST_F(GUITest, AnOverriddenOnGUIKeepsTheDisplayMaskOfItsBaseDefinition)
{
    // Display 2 becomes the bit 1 << 2, which is 4. The result is a mask and not an index, and it
    // cannot be confused with the -1 given for no mask.
    EXPECT_EQ(1 << 2, GUITargetAttribute::GetGUITargetAttrValue(TypeOf<TargetedBase>(), Text("OnGUI")));
    EXPECT_EQ(1 << 2, GUITargetAttribute::GetGUITargetAttrValue(TypeOf<TargetedOverride>(), Text("OnGUI")));
}

TEST_F(GUITest, ControlsOutsideAPassRaiseTheArgumentException)
{
    // The fixture has created the GUI module, but no event is being processed, so no pass is open.
    // The control must raise here just as the direct call to RequireGUIPass does.
    const Raised raised = RaisedBy([] { GUI::BoxContent(Rect{0, 0, 1, 1}, GUIContent::get_none(), GUIStyle::New()); });
    EXPECT_EQ("System.ArgumentException", raised.className);
    EXPECT_EQ("System.ArgumentException", RaisedBy([] { GUIUtility::RequireGUIPass(); }).className);
}

// ---------------------------------------------------------------- controls

TEST_F(GUITest, ABoxTakesAnIdInEveryEventAndDrawsOnRepaintOnly)
{
    std::vector<int> ids;
    Probe::Body() = [&] {
        // Measures the ids the box takes by drawing one before and one after it. A step of 2 means
        // that the box used one id; a step of 1 would mean it used none.
        const int before = GUIUtility::GetControlID(1, 2);
        GUI::Box(Rect{10, 10, 50, 20}, Text("Box"));
        ids.push_back(GUIUtility::GetControlID(1, 2) - before);
    };
    Repaint();
    Send(GUIEvent::kMouseDown, Vector2f(1, 1));
    // Repaint runs a layout and a repaint pass, and the mouse press runs a layout pass and its
    // own, so there are four entries. Equal steps in all of them keep the ids of later controls
    // the same from pass to pass.
    ASSERT_EQ(4u, ids.size());
    for (int step : ids)
        EXPECT_EQ(2, step);
}

TEST_F(GUITest, ARepeatButtonReportsEveryHeldRepaintAndTheReleaseInside)
{
    bool last = false;
    Probe::Body() = [&] {
        const bool held = GUI::RepeatButton(Rect{10, 10, 50, 20}, Text("R"));
        // The layout pass comes first in each step and its result is ignored, so that last holds
        // what the button answered to the event itself.
        if (Event::get_current()->get_rawType() != GUIEvent::kLayout)
            last = held;
    };
    // The button spans x from 10 to 60, so 20 is inside and 200 outside. The press itself reports
    // nothing, held repaints and a release inside report true, and a release reports false if
    // either it or the press was outside. Order matters, because each step continues from the
    // state the one before left behind.
    const struct
    {
        int type;
        float x;
        bool expected;
    } steps[] = {
        {GUIEvent::kMouseDown, 20, false},
        {GUIEvent::kRepaint, 20, true},
        {GUIEvent::kRepaint, 20, true},
        {GUIEvent::kMouseUp, 20, true},
        {GUIEvent::kRepaint, 20, false},
        {GUIEvent::kMouseDown, 20, false},
        {GUIEvent::kMouseUp, 200, false},
        {GUIEvent::kMouseDown, 200, false},
        {GUIEvent::kMouseUp, 20, false},
    };
    int index = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(index++);
        // Starts from the wrong answer, so that a step in which the body never runs fails instead
        // of passing with an old value.
        last = !step.expected;
        // A repaint carries no position of its own, so the x in the repaint rows is not used.
        if (step.type == GUIEvent::kRepaint)
            Repaint();
        else
            Send(step.type, Vector2f(step.x, 20));
        EXPECT_EQ(step.expected, last);
    }
}

// ---------------------------------------------------------------- sliders

struct SliderFixture
{
    GUIStyle* slider;
    GUIStyle* thumb;
    // The fixed width of the thumb style sets the size of the thumb in pixels. The slider style is
    // left as created, so it adds no padding to the expected numbers.
    static SliderFixture Make(float thumbWidth)
    {
        SliderFixture f{GUIStyle::New(), GUIStyle::New()};
        f.thumb->set_fixedWidth(thumbWidth);
        return f;
    }
};

TEST_F(GUITest, SliderArithmeticFollowsPaddingThumbAndRange)
{
    SliderFixture f = SliderFixture::Make(10.0f);
    GUISliderInput input{Rect{0, 0, 200, 20}, 50.0f, 0.0f, 0.0f, 100.0f, f.slider, f.thumb, true, 1};
    // The thumb's 10 pixels are taken off the 200 before dividing by the range: 190 / 100 is 1.9
    // pixels per value. A value of 50 then puts the thumb at 50 * 1.9, which is 95.
    EXPECT_FLOAT_EQ(1.9f, input.PixelsPerValue());
    EXPECT_FLOAT_EQ(95.0f, input.ThumbRect().x);
    EXPECT_FLOAT_EQ(10.0f, input.ThumbRect().width);
    // With a size of 20 the value marks the near edge of the bar, so the largest allowed value is
    // 100 - 20, and 95 is pulled back to 80.
    GUISliderInput bar{Rect{0, 0, 200, 20}, 95.0f, 20.0f, 0.0f, 100.0f, f.slider, f.thumb, true, 1};
    EXPECT_FLOAT_EQ(80.0f, bar.ClampedValue());
    // The same slider with its ends exchanged. The limit comes from the larger end, whichever side
    // that is on, so the result is 80 again.
    GUISliderInput reversed{Rect{0, 0, 200, 20}, 95.0f, 20.0f, 100.0f, 0.0f, f.slider, f.thumb, true, 1};
    EXPECT_FLOAT_EQ(80.0f, reversed.ClampedValue());
    EXPECT_FLOAT_EQ(20.0f, reversed.ThumbRect().height);
    SliderFixture narrow = SliderFixture::Make(4.0f);
    GUISliderInput small{Rect{0, 0, 200, 20}, 0.0f, 0.0f, 0.0f, 100.0f, narrow.slider, narrow.thumb, true, 1};
    // A thumb 4 wide is hard to hit, so the area that accepts the mouse is widened to 12 around
    // its centre. That adds 4 on each side and moves the left edge from 0 to -4.
    EXPECT_FLOAT_EQ(12.0f, small.ThumbHitRect().width);
    EXPECT_FLOAT_EQ(-4.0f, small.ThumbHitRect().x);
}

TEST_F(GUITest, APressOnTheTroughJumpsTheThumbAndDraggingFollows)
{
    float value = 0.0f;
    SliderFixture f = SliderFixture::Make(10.0f);
    Probe::Body() = [&] {
        value = GUI::HorizontalSliderStyled(Rect{0, 0, 200, 20}, value, 0.0f, 100.0f, f.slider, f.thumb);
    };
    // The thumb is centred on the press: its left edge goes to 100 - 5, and 95 / 1.9 is 50. The
    // drag of 19 pixels that follows adds 19 / 1.9, which is 10.
    Send(GUIEvent::kMouseDown, Vector2f(100, 10));
    EXPECT_FLOAT_EQ(50.0f, value);
    Send(GUIEvent::kMouseDrag, Vector2f(119, 10));
    EXPECT_FLOAT_EQ(60.0f, value);
    Send(GUIEvent::kMouseUp, Vector2f(119, 10));
    // The release must give up the hot control, or the slider would go on taking mouse events
    // meant for others.
    EXPECT_EQ(0, GUIUtility::get_hotControl());
}

TEST_F(GUITest, ASliderWithNoRoomForItsThumbKeepsItsValueFinite)
{
    float value = 30.0f;
    SliderFixture f = SliderFixture::Make(10.0f);
    Probe::Body() = [&] {
        // The slider is exactly as wide as its thumb, so there are 0 pixels per value. Turning the
        // drag of 4 pixels into a value would divide by zero, and the slider has to keep its 30
        // instead.
        value = GUI::HorizontalSliderStyled(Rect{0, 0, 10, 20}, value, 0.0f, 100.0f, f.slider, f.thumb);
    };
    Send(GUIEvent::kMouseDown, Vector2f(9, 10));
    Send(GUIEvent::kMouseDrag, Vector2f(5, 10));
    Send(GUIEvent::kMouseUp, Vector2f(5, 10));
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_FLOAT_EQ(30.0f, value);
}

TEST_F(GUITest, AHeldTroughPagesAtOnceThenAfter250ThenEvery30Milliseconds)
{
    float value = 0.0f;
    SliderFixture f = SliderFixture::Make(10.0f);
    Probe::Body() = [&] {
        // The id is fixed at 777, so the slider finds its own state again in each pass. The size
        // of 20 makes a press on the trough move by pages instead of jumping to the pointer.
        value = GUI::Slider(Rect{0, 0, 200, 20}, value, 20.0f, 0.0f, 100.0f, f.slider, f.thumb, true, 777);
    };
    Send(GUIEvent::kMouseDown, Vector2f(190, 10));
    // A page is nine tenths of the bar's size: 20 * 0.9 is 18, applied at once on the press.
    EXPECT_FLOAT_EQ(18.0f, value);
    AdvanceMilliseconds(100);
    Repaint();
    EXPECT_FLOAT_EQ(18.0f, value);
    // 100 + 150 milliseconds reach the first delay of 250, so the second page comes now. After
    // that 30 are enough, which the steps of 20 and 10 below reach together. The clock is checked
    // during a pass, so each advance needs a Repaint to take effect.
    AdvanceMilliseconds(150);
    Repaint();
    EXPECT_FLOAT_EQ(36.0f, value);
    AdvanceMilliseconds(20);
    Repaint();
    EXPECT_FLOAT_EQ(36.0f, value);
    AdvanceMilliseconds(10);
    Repaint();
    EXPECT_FLOAT_EQ(54.0f, value);
    // Lets go of the slider, so that the next test does not start with a control still held.
    Send(GUIEvent::kMouseUp, Vector2f(190, 10));
}

// ---------------------------------------------------------------- selection grid

TEST_F(GUITest, GridRectanglesRoundXAndWidthHalvesToEvenAndMeetWithoutGaps)
{
    GUIStyle* style = GUIStyle::New();
    // The edges lie at 33.3, 66.6 and 99.9 and round to 33, 67 and 100. Each width is the distance
    // between rounded edges, which gives 33, 34 and 33. Rounding the widths on their own would
    // give 33 three times and leave a gap.
    Array* rects = GUI::CalcGridButtonRects(Rect{0, 0, 100, 20}, 3, 3, 33.3f, 20.0f, style, style, style, style, false);
    const auto* r = reinterpret_cast<const Rect*>(ArrayElements(rects));
    EXPECT_EQ(0.0f, r[0].x);
    EXPECT_EQ(33.0f, r[0].width);
    EXPECT_EQ(33.0f, r[1].x);
    EXPECT_EQ(34.0f, r[1].width);
    EXPECT_EQ(67.0f, r[2].x);
    EXPECT_EQ(33.0f, r[2].width);
    // The point lies below the row, which ends at 20. Asked for the nearest button the search
    // gives the last one, and otherwise -1 for no hit.
    EXPECT_EQ(2, GUI::GetSelectionGridPointerIndex(rects, Vector2(90, 50), true));
    EXPECT_EQ(-1, GUI::GetSelectionGridPointerIndex(rects, Vector2(90, 50), false));
}

TEST_F(GUITest, AGridOfFiveInTwoColumnsSpacesItsThreeRowsAndSelectsTheNearestOnRelease)
{
    GUIStyle* style = GUIStyle::New();
    // The gap between two rows is the larger of the two margins that meet, here 6 and not 10. Five
    // buttons in two columns make three rows with two gaps, which take 12 from the height.
    style->get_margin()->set_top(4);
    style->get_margin()->set_bottom(6);
    Array* contents = ArrayNew(ClassFromFullName(GUIContent::kScriptTypeName), 5);
    for (size_t i = 0; i < 5; ++i)
        ArraySetObject(contents, i, GUIContent::New(Text("b")));
    int selected = 0;
    Probe::Body() = [&] {
        GUI::set_changed(false);
        selected = GUI::DoSelectionGrid(Rect{0, 0, 100, 100}, selected, contents, 2, style, style, style, style);
    };
    // Rows of (100 - 12) / 3 high: button 3 is the second of the second row.
    const float rowHeight = 88.0f / 3.0f;
    // The y lies 5 pixels into the second row, below the first row and its gap, and x 75 is in the
    // right column. The press alone does not change the selection.
    Send(GUIEvent::kMouseDown, Vector2f(75, rowHeight + 6 + 5));
    EXPECT_EQ(0, selected);
    // The pointer has left the grid to the right by the time of the release. The nearest button is
    // taken, which is still 3: row 1 times 2 columns, plus column 1.
    Send(GUIEvent::kMouseUp, Vector2f(140, rowHeight + 6 + 5));
    EXPECT_EQ(3, selected);
    // With no buttons there is nothing to lay out or divide by, and the given selection has to
    // come back unchanged.
    Array* none = ArrayNew(ClassFromFullName(GUIContent::kScriptTypeName), 0);
    Probe::Body() = [&] { selected = GUI::DoSelectionGrid(Rect{0, 0, 100, 100}, 2, none, 2, style, style, style, style); };
    Repaint();
    EXPECT_EQ(2, selected);
}

// ---------------------------------------------------------------- scroll views

TEST_F(GUITest, ScrollBarsShowOnlyForContentWiderThanTheView)
{
    GUIStyle* bar = GUIStyle::New();
    bar->set_fixedHeight(15.0f);
    bar->set_fixedWidth(15.0f);
    bar->set_name(Text("horizontalscrollbar"));
    std::vector<float> visibleWidths;
    std::vector<float> visibleHeights;
    auto body = [&](float viewWidth) {
        // The width is captured by value because it is a parameter of the outer lambda, which has
        // already returned when the inner one runs. The rest belongs to the test and may be
        // captured by reference.
        return [&, viewWidth] {
            GUI::BeginScrollViewStyled(Rect{0, 0, 100, 100}, Vector2(0, 0), Rect{0, 0, viewWidth, 95}, false, false,
                bar, bar, GUIStyle::get_none());
            // Read between begin and end, while the view's record is still on top of the stack.
            auto* state = static_cast<ScrollViewRecord*>(GUI::s_ScrollViewStates->Peek());
            visibleWidths.push_back(state->visibleRect.width);
            visibleHeights.push_back(state->visibleRect.height);
            GUI::EndScrollView();
        };
    };
    Probe::Body() = [&] {
        // Skips the layout pass, so each Repaint adds one entry to the lists.
        if (Event::get_current()->get_type() == GUIEvent::kRepaint)
            body(100.0f)();
    };
    Repaint();
    // One unit too wide brings in the horizontal bar. It takes 15 of the 100 pixels of height and
    // leaves 85, which is less than the 95 the content needs, so the vertical bar appears as well
    // and takes 15 of the width. The first run, where 100 meets 100, needs neither.
    Probe::Body() = [&] {
        if (Event::get_current()->get_type() == GUIEvent::kRepaint)
            body(101.0f)();
    };
    Repaint();
    ASSERT_EQ(2u, visibleWidths.size());
    EXPECT_FLOAT_EQ(100.0f, visibleHeights[0]);
    EXPECT_FLOAT_EQ(100.0f, visibleWidths[0]);
    // Wider: the horizontal bar, whose height then makes the vertical bar needed too.
    EXPECT_FLOAT_EQ(85.0f, visibleHeights[1]);
    EXPECT_FLOAT_EQ(85.0f, visibleWidths[1]);
}

TEST_F(GUITest, TheWheelScrollsTwentyPerStepAndNeverBelowZero)
{
    Vector2 scroll(0, 0);
    float viewHeight = 400.0f;
    Probe::Body() = [&] {
        scroll = GUI::BeginScrollViewStyled(Rect{0, 0, 200, 200}, scroll, Rect{0, 0, 200, viewHeight}, false, false,
            GUIStyle::get_none(), GUIStyle::get_none(), GUIStyle::get_none());
        GUI::EndScrollView();
    };
    // The wheel moves 1.5 steps of 20, which is 30. That is within the 200 by which the content
    // exceeds the view.
    Send(GUIEvent::kScrollWheel, Vector2f(50, 50), Vector2f(0, 1.5f));
    Repaint();
    EXPECT_FLOAT_EQ(30.0f, scroll.y);
    scroll = Vector2(0, 0);
    // The content is now shorter than the view, so the room to scroll is 100 - 200, a negative
    // number. The limit must stop at zero and must not pass that number on as a position.
    viewHeight = 100.0f;
    Send(GUIEvent::kScrollWheel, Vector2f(50, 50), Vector2f(0, 1.5f));
    Repaint();
    EXPECT_FLOAT_EQ(0.0f, scroll.y);
}

TEST_F(GUITest, GroupsAndScrollViewsBalanceTheClipStack)
{
    int passes = 0;
    Probe::Body() = [&] {
        GUI::BeginGroup(Rect{20, 20, 100, 100});
        GUI::BeginScrollViewStyled(Rect{5, 5, 50, 50}, Vector2(0, 0), Rect{0, 0, 40, 40}, false, false,
            GUIStyle::get_none(), GUIStyle::get_none(), GUIStyle::get_none());
        GUI::EndScrollView();
        GUI::EndGroup();
        ++passes;
    };
    Repaint();
    EXPECT_EQ(2, passes);
    // The stack is shared by all scroll views, so one left behind by a missing end would be taken
    // for the parent of the next. Views and groups are closed in the reverse order of opening.
    EXPECT_EQ(0, GUI::s_ScrollViewStates->get_Count());
}

// ---------------------------------------------------------------- the user-authorisation dialog

// A pending request brings the hidden dialog object, whose script alone
// runs its OnGUI passes; once the request is answered the object goes.
TEST_F(GUITest, APendingAuthorizationRequestShowsTheDialogAloneUntilItIsAnswered)
{
    int probeCalls = 0;
    Probe::Body() = [&] { ++probeCalls; };
    AuthorizationDialog::Events().clear();
    // A reference to the engine's own record: the test sets the request in it and later reads back
    // the id the engine stored there.
    UserAuthorizationDialogRecord& record = GetUserAuthorizationDialogRecord();
    record.pendingRequest = 1;
    Repaint();
    // The first Repaint already creates the dialog and runs it in both passes, while the probe
    // gets none, as the next check shows.
    EXPECT_EQ((std::vector<int>{int(EventType::Layout), int(EventType::Repaint)}), AuthorizationDialog::Events());
    EXPECT_EQ(0, probeCalls);
    // The record holds an id and not a pointer, so it can be asked safely whether the object still
    // exists. The type is the native game object, not the script wrapper of the same name.
    auto* dialog = static_cast<Kemra::GameObject*>(::Object::IDToPointer(record.dialogInstanceID));
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("", std::string(dialog->GetName()));
    EXPECT_EQ(1, dialog->GetHideFlags());
    EXPECT_NE(nullptr, dialog->GetTransformComponent());
    // Copied because the engine sets the id in the record to 0 when the dialog goes, and the check
    // after that needs the old one.
    const int32_t dialogID = record.dialogInstanceID;
    Repaint();
    EXPECT_EQ(dialogID, record.dialogInstanceID) << "made once while pending";

    record.pendingRequest = 0;
    // Drops the events of the two earlier repaints, so that an empty list below proves the dialog
    // did not run again.
    AuthorizationDialog::Events().clear();
    Repaint();
    EXPECT_EQ(nullptr, ::Object::IDToPointer(dialogID));
    EXPECT_EQ(0, record.dialogInstanceID);
    EXPECT_TRUE(AuthorizationDialog::Events().empty());
    EXPECT_EQ(2, probeCalls) << "the probe's layout and repaint passes again";
}

// ---------------------------------------------------------------- stacks and clocks

TEST_F(GUITest, AnEmptyStackRaisesInvalidOperationAndMillisecondsAddUp)
{
    GenericStack* stack = GenericStack::New();
    EXPECT_EQ("System.InvalidOperationException", RaisedBy([&] { stack->Peek(); }).className);
    // The stack takes any script object, so it serves as its own test item.
    stack->Push(stack);
    EXPECT_EQ(stack, stack->Pop());
    const DateTime now = SystemClock::get_now();
    const DateTime later = SystemClock::AddMilliseconds(now, 250);
    // 250 milliseconds at 10000 ticks each.
    EXPECT_EQ(2500000, later.Ticks() - now.Ticks());
    EXPECT_TRUE(SystemClock::IsEarlier(now, later));
    EXPECT_FALSE(SystemClock::IsEarlier(later, now));
}
}

namespace guitests
{
// The GUI layer's hit test reaches the native layer of its camera: the GUI
// texture under the point, null elsewhere, and a layer without its native
// raises.
TEST_F(GUITest, TheLayersHitTestAnswersTheElementUnderThePoint)
{
    // Created only if no screen manager exists yet, and released at the end under the same
    // condition, so that one set up elsewhere is left alone.
    const bool madeScreen = GetScreenManagerPtr() == nullptr;
    if (madeScreen)
        InitScreenManager();
    // Builds a native component by hand. Reset gives it its defaults before it is attached and
    // awakened, so it does not wake with unset values.
    auto add = [](Kemra::GameObject& gameObject, int classID) {
        auto* component = static_cast<Kemra::Component*>(
            CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        gameObject.AddComponentAndAwake(component);
        return component;
    };
    Kemra::GameObject* eye = CreateGameObject("Eye", "Transform");
    // The camera goes on the same object as the GUI layer below, because the layer's hit test
    // works through the camera beside it.
    add(*eye, ::Camera::kClassID);
    auto* layer = static_cast<KemraEngine::GUILayer*>(ScriptingObjectFromNative(add(*eye, ::GUILayer::kClassID)));
    Kemra::GameObject* panel = CreateGameObject("Panel", "Transform");
    panel->GetTransformComponent()->SetPosition(Vector3f(0.25f, 0.25f, 0.0f));
    panel->GetTransformComponent()->SetLocalScale(Vector3f(0.5f, 0.5f, 1.0f));
    ::Object* element = add(*panel, ::GUITexture::kClassID);
    // No frame runs in this test, so the element just added is taken into the registry by hand.
    // The hit test could otherwise miss it.
    GetGUIElementRegistry().ApplyPending();

    EXPECT_EQ(ScriptingObjectFromNative(element), layer->HitTest(Vector3(100.0f, 100.0f, 0.0f)));
    EXPECT_EQ(nullptr, layer->HitTest(Vector3(900.0f, 700.0f, 0.0f)));
    // A wrapper made without a native layer behind it. The call has to raise the script exception
    // and not follow a null pointer.
    KemraEngine::GUILayer* unbound = NewOf<KemraEngine::GUILayer>();
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { unbound->HitTest(Vector3(1.0f, 2.0f, 0.0f)); }).className);

    DestroyObjectImmediate(panel, false);
    DestroyObjectImmediate(eye, false);
    // The registry is global, so it is emptied after both objects are gone and before the screen
    // manager may be released.
    GetGUIElementRegistry().Clear();
    if (madeScreen)
        ReleaseScreenManager();
}
}

namespace guitests
{
TEST_F(GUITest, AnotherControlsMouseUpLeavesTheSliderHot)
{
    float first = 0.0f;
    float second = 0.0f;
    bool drawFirst = true;
    SliderFixture f = SliderFixture::Make(10.0f);
    // One slider is drawn per pass, each under its own fixed id, so the test can choose which of
    // them gets to see an event.
    Probe::Body() = [&] {
        if (drawFirst)
            first = GUI::Slider(Rect{0, 0, 200, 20}, first, 0.0f, 0.0f, 100.0f, f.slider, f.thumb, true, 501);
        else
            second = GUI::Slider(Rect{0, 0, 200, 20}, second, 0.0f, 0.0f, 100.0f, f.slider, f.thumb, true, 502);
    };
    Send(GUIEvent::kMouseDown, Vector2f(100, 10));
    ASSERT_EQ(501, GUIUtility::get_hotControl());
    drawFirst = false;
    // Only the second slider sees this release. It is not the hot control, so it must leave 501 in
    // place; the first one gives it up when a release reaches it below.
    Send(GUIEvent::kMouseUp, Vector2f(100, 10));
    EXPECT_EQ(501, GUIUtility::get_hotControl());
    drawFirst = true;
    Send(GUIEvent::kMouseUp, Vector2f(100, 10));
    EXPECT_EQ(0, GUIUtility::get_hotControl());
}

TEST_F(GUITest, ABarOfSize20KeepsItsValueTo80AndPagesBy18EitherWay)
{
    SliderFixture f = SliderFixture::Make(10.0f);
    float value = 0.0f;
    float start = 0.0f;
    float end = 100.0f;
    // Start and end are captured by reference, so the same body serves both directions once the
    // test exchanges them.
    Probe::Body() = [&] {
        value = GUI::Slider(Rect{0, 0, 200, 20}, value, 20.0f, start, end, f.slider, f.thumb, true, 4711);
    };
    value = 70.0f;
    Send(GUIEvent::kMouseDown, Vector2f(199, 10));
    // A page would lead to 70 + 18, which is 88, but the bar of size 20 may start no later than
    // 80.
    EXPECT_FLOAT_EQ(80.0f, value);
    Send(GUIEvent::kMouseUp, Vector2f(199, 10));
    // Reversed: the page step's sign turns, the thumb still spans the height.
    start = 100.0f;
    end = 0.0f;
    value = 40.0f;
    Send(GUIEvent::kMouseDown, Vector2f(199, 10));
    // The press is again at the right end, which now stands for 0, so the page goes down: 40 - 18
    // is 22.
    EXPECT_FLOAT_EQ(22.0f, value);
    Send(GUIEvent::kMouseUp, Vector2f(199, 10));
}

TEST_F(GUITest, SkinStylePropertiesStoreAndRebuildTheCache)
{
    auto* skin = static_cast<GUISkin*>(ScriptableObject::CreateInstanceFromType(TypeOf<GUISkin>()));
    GUIStyle* style = GUIStyle::New();
    // The setter also has to refresh the look-up by name, or the search below would still find the
    // style the skin was created with.
    skin->set_label(style);
    EXPECT_EQ(style, skin->get_label());
    EXPECT_EQ(style, skin->LookUpStyle(Text("Label")));
    // The style had no name of its own. The skin names it after the property it was stored under.
    EXPECT_EQ("label", StringToUTF8(style->get_name()));
    DestroyObjectImmediate(::Object::IDToPointer(skin->instanceID), false);
}
}
