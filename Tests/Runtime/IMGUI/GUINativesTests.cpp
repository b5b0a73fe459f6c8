// The GUI's engine-backed script members over stand-ins of the script
// objects: an object header followed by the record pointer, as the script
// classes lay them out.
#include <cstring>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Tests/Runtime/IMGUI/IMGUITestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/Support/ScriptingWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineGUIBindings.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace
{
// A script object of a class whose first field is the record pointer.
struct RecordObject
{
    // The natives are given a pointer to this struct as if it were a script object. The header
    // bytes stay zero and only take up the room a real header would.
    uint8_t header[covane::kObjectHeaderSize] = {};
    // Null until an Init native stores a record here, and null again after Cleanup.
    void* record = nullptr;

    // The result points into this struct, so it is good only while the RecordObject lives.
    ScriptingObjectPtr Get() { return reinterpret_cast<ScriptingObjectPtr>(this); }
};
// Padding between the two fields would make the natives read the wrong bytes as the record
// pointer, so the layout is checked when compiling.
static_assert(offsetof(RecordObject, record) == covane::kObjectHeaderSize, "the record follows the header");

// Raised script exceptions need the script runtime: started once for the program.
class ScriptingEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // Environments are set up before the first test, so the flag is already in place when a
        // fixture reads it.
        IMGUIFixture::s_WorldStartedByProgram = true;
        m_Manager = StartScriptingWorld("KemraEngine.dll", "test_imgui_natives");
    }
    void TearDown() override { StopScriptingWorld(m_Manager); }

private:
    MonoManager* m_Manager = nullptr;
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here may. The static
// initialiser registers it before the tests are run.
testing::Environment* const s_Scripting = testing::AddGlobalTestEnvironment(new ScriptingEnvironment());

class GUINativesTests : public IMGUIFixture
{
};
} // namespace

TEST_F(GUINativesTests, All105MembersOfTheEightClassesAreNativesInTheGeneratedList)
{
    const char* const classes[] = {"KemraEngine.Event", "KemraEngine.GUI", "KemraEngine.GUILayoutUtility",
        "KemraEngine.GUISettings", "KemraEngine.GUIStyleState", "KemraEngine.GUIStyle", "KemraEngine.GUIUtility",
        "KemraEngine.GUIClip"};
    // One count per class, in the order of the names above; together they make the 105 of the
    // test's name. Adding or removing a native of one of these classes means changing its count
    // here.
    const int expected[] = {14, 13, 2, 1, 6, 53, 11, 5};
    for (size_t c = 0; c < 8; ++c)
    {
        int natives = 0;
        for (const InternalCallRow& row : kInternalCallTable)
        {
            if (std::strcmp(row.className, classes[c]) != 0)
                continue;
            // A row with a null function is a member that was declared without a native behind it.
            // The row and its member are named here, and it is not counted below.
            EXPECT_NE(nullptr, row.function) << classes[c] << "::" << row.member << " is only declared";
            natives += row.function != nullptr;
        }
        EXPECT_EQ(expected[c], natives) << classes[c];
    }
}

TEST_F(GUINativesTests, AStyleWhoseRecordWasCleanedUpRaisesGetRef)
{
    RecordObject style;
    GUIStyle_CUSTOM_Init(style.Get());
    ASSERT_NE(nullptr, style.record);
    // The values a new style starts with: rich text and stretching in width are both on.
    EXPECT_TRUE(GUIStyle_CUSTOM_get_richText(style.Get()));
    EXPECT_TRUE(GUIStyle_CUSTOM_get_stretchWidth(style.Get()));
    GUIStyle_CUSTOM_set_alignment(style.Get(), 4);
    EXPECT_EQ(4, GUIStyle_CUSTOM_get_alignment(style.Get()));
    RecordObject copy;
    // The copy gets a record of its own: it is still cleaned up separately below, after the
    // original's record has gone.
    GUIStyle_CUSTOM_InitCopy(copy.Get(), style.Get());
    EXPECT_EQ(4, GUIStyle_CUSTOM_get_alignment(copy.Get()));
    GUIStyle_CUSTOM_Cleanup(style.Get());
    EXPECT_EQ(nullptr, style.record);
    // The two ways a style can be gone: an object whose record pointer is null, and no object at
    // all. Both must raise the same exception.
    for (ScriptingObjectPtr gone : {style.Get(), static_cast<ScriptingObjectPtr>(nullptr)})
    {
        const Raised raised = RaisedBy([&] { GUIStyle_CUSTOM_get_alignment(gone); });
        EXPECT_EQ("System.NullReferenceException", raised.className);
        EXPECT_EQ("GetRef", raised.message);
        EXPECT_EQ("GetRef", RaisedBy([&] { GUIStyle_CUSTOM_InitCopy(copy.Get(), gone); }).message);
    }
    // A second clean-up does nothing.
    GUIStyle_CUSTOM_Cleanup(style.Get());
    GUIStyle_CUSTOM_Cleanup(copy.Get());
}

TEST_F(GUINativesTests, StateAndOffsetIndicesOutsideTheStyleRaiseIndexOutOfRange)
{
    RecordObject style;
    GUIStyle_CUSTOM_Init(style.Get());
    // A direct view of the native record, so that addresses and values can be compared without
    // going through the natives under test.
    GUIStyle& record = *static_cast<GUIStyle*>(style.record);
    // 7 is the last state index and 3 the last offset index, so the 8 and 4 tried below are the
    // first ones past the end. -1 tests the lower bound.
    EXPECT_EQ(&record.m_OnFocused, GUIStyle_CUSTOM_GetStyleStatePtr(style.Get(), 7));
    EXPECT_EQ(&record.m_Overflow, GUIStyle_CUSTOM_GetRectOffsetPtr(style.Get(), 3));
    GUIStyleState state;
    state.m_TextColor = ColorRGBAf(1, 0, 0, 1);
    RectOffset offset{1, 2, 3, 4};
    for (int index : {8, -1})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ("System.IndexOutOfRangeException",
            RaisedBy([&] { GUIStyle_CUSTOM_GetStyleStatePtr(style.Get(), index); }).className);
        EXPECT_EQ("System.IndexOutOfRangeException",
            RaisedBy([&] { GUIStyle_CUSTOM_AssignStyleState(style.Get(), index, &state); }).className);
    }
    for (int index : {4, -1})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ("System.IndexOutOfRangeException",
            RaisedBy([&] { GUIStyle_CUSTOM_GetRectOffsetPtr(style.Get(), index); }).className);
        EXPECT_EQ("System.IndexOutOfRangeException",
            RaisedBy([&] { GUIStyle_CUSTOM_AssignRectOffset(style.Get(), index, &offset); }).className);
    }
    // Index 1 is the hover state and index 2 the padding. The checks read the record itself, and
    // top is the third of the four offset values, hence 3.
    GUIStyle_CUSTOM_AssignStyleState(style.Get(), 1, &state);
    GUIStyle_CUSTOM_AssignRectOffset(style.Get(), 2, &offset);
    EXPECT_EQ(1.0f, record.m_Hover.m_TextColor.r);
    EXPECT_EQ(3, record.m_Padding.top);
    GUIStyle_CUSTOM_Cleanup(style.Get());
}

TEST_F(GUINativesTests, ANullContentWarnsAndMeasuresAsEmpty)
{
    RecordObject style;
    GUIStyle_CUSTOM_Init(style.Get());
    static_cast<GUIStyle*>(style.record)->m_Padding = RectOffset{2, 2, 1, 1};
    LogCapture log;
    // Starts at a size that cannot be the answer, so a call that wrote nothing would be noticed.
    Vector2f size(-1, -1);
    GUIStyle_CUSTOM_Internal_CalcSize(style.record, nullptr, &size);
    EXPECT_EQ(1u, log.CountContaining("GUIContent is null. Use GUIContent.none."));
    // Only the padding is left to measure: 2 + 2 wide and 1 + 1 high.
    EXPECT_EQ(Vector2f(4, 2), size);
    // A null content is forgiven with a warning, but a null style raises.
    EXPECT_EQ("GetRef", RaisedBy([&] { GUIStyle_CUSTOM_Internal_CalcSize(nullptr, nullptr, &size); }).message);
    GUIStyle_CUSTOM_Cleanup(style.Get());
}

TEST_F(GUINativesTests, UseMakesTheRawTypeAndTheTypeUsed)
{
    RecordObject event;
    Event_CUSTOM_Init(event.Get(), 0);
    // The type of a newly made event, before anything has been written to it.
    EXPECT_EQ(GUIEvent::kIgnore, Event_CUSTOM_get_rawType(event.Get()));
    // The type is set in the record directly, so that Use has a live event to turn into a used
    // one.
    static_cast<GUIEvent*>(event.record)->type = GUIEvent::kMouseDown;
    Event_CUSTOM_Use(event.Get());
    EXPECT_EQ(GUIEvent::kUsed, Event_CUSTOM_get_rawType(event.Get()));
    EXPECT_EQ(GUIEvent::kUsed, Event_CUSTOM_get_type(event.Get()));
    Event_CUSTOM_Cleanup(event.Get());
    EXPECT_EQ(nullptr, event.record);
    EXPECT_EQ("GetRef", RaisedBy([&] { Event_CUSTOM_get_rawType(event.Get()); }).message);
}

TEST_F(GUINativesTests, AClipPushFromScriptKeepsTheScriptsScrollOffset)
{
    GUIDisplayState& state = GetCurrentDisplayState();
    state.SetEvent(MakeEvent(GUIEvent::kMouseDown));
    state.clipState.BeginPass(state.GetEvent());
    Rectf group(0, 0, 100, 100);
    // Begins 20 pixels left of the group that encloses it, so part of it is cut off and the clip
    // has to remember a shift.
    Rectf rect(-20, 0, 50, 50);
    Vector2f scroll(0, 0);
    Vector2f render(0, 0);
    GUIClip_CUSTOM_INTERNAL_CALL_Push(&group, &scroll, &render, false);
    GUIClip_CUSTOM_INTERNAL_CALL_Push(&rect, &scroll, &render, false);
    // The -20 goes into the clip's own scrollOffset, while the script's variable, passed by
    // pointer, must come back unchanged.
    EXPECT_EQ(Vector2f(0, 0), scroll);
    EXPECT_EQ(-20.0f, state.clipState.GetTop().scrollOffset.x);
    Vector2f point(0, 0);
    GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Vector2(&point);
    // The clip's origin lies at -20 in the group, and the group starts at 0, so the local point
    // (0, 0) unclips to (-20, 0).
    EXPECT_EQ(Vector2f(-20, 0), point);
    // One pop for each push, before the clip pass ends.
    GUIClip_CUSTOM_Pop();
    GUIClip_CUSTOM_Pop();
    state.clipState.EndPass(state.GetEvent());
}

TEST_F(GUINativesTests, FixedAnswersAndControlIdsOutsideOnGUI)
{
    EXPECT_EQ(2.0f, GUISettings_CUSTOM_Internal_GetCursorFlashSpeed());
    EXPECT_TRUE(GUI_CUSTOM_get_usePageScrollbars());
    EXPECT_TRUE(GUI_CUSTOM_get_enabled());
    // No OnGUI is running, so the same hint gets a new id with each request, one higher than the
    // last.
    const int first = GUIUtility_CUSTOM_GetControlID(1, 0);
    EXPECT_EQ(first + 1, GUIUtility_CUSTOM_GetControlID(1, 0));
    GUIUtility_CUSTOM_Internal_SetHotControl(9);
    EXPECT_EQ(9, GUIUtility_CUSTOM_Internal_GetHotControl());
    // Puts the hot control back to none, so that the 9 is not left set after the test.
    GUIUtility_CUSTOM_Internal_SetHotControl(0);
    EXPECT_EQ(0, GUIUtility_CUSTOM_Internal_GetGUIDepth());
}
