// The pointer's mouse messages over box colliders, frame by frame, and the
// component attributes as the engine reads them when a component is added.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/SendMouseEvents.h"
#include "ScriptAPI/physics/Physics.h"
#include "ScriptAPI/rendering/Camera.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/MouseMessageProbe.h"
#include "Tests/Support/RaisedScriptException.h"

namespace
{
namespace KE = KemraEngine;
using KE::SendMouseEvents;

constexpr const char* kAssembly = "ScriptAPIPhysicsTests.dll";
constexpr int kMouse0 = 323;

// One log shared by all probes. It is a function-local static, so it exists by the time the first
// probe writes to it, and Frame empties it before each frame.
std::vector<std::string>& Log()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// Logs each mouse message it gets as "<game object>.<message>".
struct MouseProbe : KE::MonoBehaviour
{
    // Has to spell the namespace and class name registered below, because the fixture looks the
    // class up by this string.
    static constexpr const char* kScriptTypeName = "ScriptAPIPhysicsTests.MouseProbe";
    KEMRA_MOUSE_MESSAGE_MEMBERS
    void Note(const char* message)
    {
        // The line is written before the object may be destroyed, since the name is read from that
        // object.
        Log().push_back(covane::StringToUTF8(get_gameObject()->get_name()) + "." + message);
        if (destroyOnClick && std::string(message) == "OnMouseClicked")
            KE::Object::DestroyImmediateNow(get_gameObject());
    }
    bool destroyOnClick;
};

// Component classes carrying the attributes.
struct NeedsBox : KE::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ScriptAPIPhysicsTests.NeedsBox";
};
// Inherits the box requirement and adds its own, so the engine has to gather records from two
// levels of the hierarchy.
struct NeedsBoxAndRigidbody : NeedsBox
{
    static constexpr const char* kScriptTypeName = "ScriptAPIPhysicsTests.NeedsBoxAndRigidbody";
};
struct Single : KE::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ScriptAPIPhysicsTests.Single";
};
// Has no attribute row of its own; the restriction reaches it only through Single.
struct SingleDerived : Single
{
    static constexpr const char* kScriptTypeName = "ScriptAPIPhysicsTests.SingleDerived";
};
// Repeats the attribute that Single already carries, which shows whether the search stops at the
// nearest class or goes on to the most basic one.
struct SingleFurther : SingleDerived
{
    static constexpr const char* kScriptTypeName = "ScriptAPIPhysicsTests.SingleFurther";
};

constexpr covane::MethodDef kProbeMethods[] = {
    KEMRA_MOUSE_MESSAGE_ROWS(MouseProbe),
};
constexpr covane::FieldDef kProbeFields[] = {COVANE_FIELD(MouseProbe, destroyOnClick, covane::kFieldPublic)};
constexpr covane::ClassDef kMouseProbe = covane::With(covane::DeclareClass(kAssembly, "ScriptAPIPhysicsTests",
    "MouseProbe", "KemraEngine.MonoBehaviour", covane::kTypePublic, sizeof(MouseProbe)), kProbeFields, kProbeMethods);
COVANE_REGISTER_CLASS(MouseProbe, kMouseProbe)
#define COMPONENT_CLASS(Type, parent)                                                                              \
    constexpr covane::ClassDef k##Type =                                                                           \
        covane::DeclareClass(kAssembly, "ScriptAPIPhysicsTests", #Type, parent, covane::kTypePublic, sizeof(Type)); \
    COVANE_REGISTER_CLASS(Type, k##Type)
COMPONENT_CLASS(NeedsBox, "KemraEngine.MonoBehaviour")
COMPONENT_CLASS(NeedsBoxAndRigidbody, "ScriptAPIPhysicsTests.NeedsBox")
COMPONENT_CLASS(Single, "KemraEngine.MonoBehaviour")
COMPONENT_CLASS(SingleDerived, "ScriptAPIPhysicsTests.Single")
COMPONENT_CLASS(SingleFurther, "ScriptAPIPhysicsTests.SingleDerived")
#undef COMPONENT_CLASS

using covane::AttributeType;
using covane::OnClass;
using covane::Record;
// Rows are tied to classes by full name, so a renamed class needs its row renamed as well.
// SingleDerived is left out on purpose of the tests below, which expect it to inherit the
// restriction.
constexpr covane::AttributeRow kComponentAttributes[] = {
    OnClass("ScriptAPIPhysicsTests.NeedsBox", Record("KemraEngine.RequireComponent", AttributeType("KemraEngine.BoxCollider"))),
    OnClass("ScriptAPIPhysicsTests.NeedsBoxAndRigidbody",
        Record("KemraEngine.RequireComponent", AttributeType("KemraEngine.Rigidbody"))),
    OnClass("ScriptAPIPhysicsTests.Single", Record("KemraEngine.DisallowMultipleInclusion")),
    OnClass("ScriptAPIPhysicsTests.SingleFurther", Record("KemraEngine.DisallowMultipleInclusion")),
    OnClass("ScriptAPIPhysicsTests.MouseProbe", Record("KemraEngine.AddComponentMenu", covane::AttributeString("Probes/Mouse"))),
};
COVANE_REGISTER_ATTRIBUTES(ComponentAttributes, kComponentAttributes)

template<class T>
T* Script(::Object& native)
{
    // The cast is unchecked: T has to be the script type that belongs to the native object.
    return static_cast<T*>(ScriptingObjectFromNative(&native));
}

covane::Class* ClassOf(const char* fullName)
{
    return covane::ClassFromFullName(fullName);
}

// One mouse frame: the input manager's state as the frame sees it, then
// DoSendMouseEvents as the player loop calls it, then the next frame.
class MouseEventTests : public PhysicsSceneTest
{
protected:
    void SetUp() override
    {
        // Each class gets its MonoScript once for the whole run, as s_Scripts outlives the
        // fixture. The check is a substring search in the joined names, so a name that begins
        // another one has to come first in this list: after NeedsBoxAndRigidbody, NeedsBox would
        // be found already and skipped.
        for (const char* name : {MouseProbe::kScriptTypeName, NeedsBox::kScriptTypeName,
                 NeedsBoxAndRigidbody::kScriptTypeName, Single::kScriptTypeName, SingleDerived::kScriptTypeName,
                 SingleFurther::kScriptTypeName})
            if (s_Scripts.find(name) == std::string::npos)
            {
                MonoScript::CreateForClass(ClassOf(name));
                s_Scripts += name;
            }
        FillCommonScriptingClasses();
        // A screen manager that already exists is used as it is. m_MadeScreen makes TearDown
        // release only one created here.
        if (GetScreenManagerPtr() == nullptr)
        {
            InitScreenManager();
            m_MadeScreen = true;
        }
        // The previous input manager is kept so that TearDown can put it back after the test's own
        // one has served.
        m_Previous = GetManagerFromContext(kInputManager);
        m_Input = static_cast<InputManager*>(
            CreateObjectFromClassID(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kInputManager, m_Input);
        SetWorldPlaying(true);
        Log().clear();
        // SendMouseEvents keeps its hits and its pointer flag in statics, so they are constructed
        // anew here and again in TearDown; otherwise a box hovered in one test could receive an
        // exit message in the next.
        SendMouseEvents::StaticConstruct();
        m_Eye = &MakeObject("Eye");
        m_Camera = &Add<::Camera>(*m_Eye);
        // The starting point lies over a box placed at x = 0, which the tests rely on when they
        // call Frame without moving the pointer.
        PointAt(512.0f, 384.0f);
    }
    void TearDown() override
    {
        SetWorldPlaying(false);
        // The scene goes first, while the test's input manager is still installed.
        PhysicsSceneTest::TearDown();
        GetGUIElementRegistry().Clear();
        // The context is switched back before the delete, so it does not hold a pointer to a
        // deleted manager.
        SetManagerInContext(kInputManager, m_Previous);
        DeleteObject(m_Input);
        if (m_MadeScreen)
            ReleaseScreenManager();
        SendMouseEvents::StaticConstruct();
    }

    // Places a collider with a probe that logs under the given name. The probe is added through
    // the script object, as a script would do it, while the native object is returned so that
    // tests can move or destroy it.
    Kemra::GameObject& Box(const char* name, float x, float z = 5.0f)
    {
        Kemra::GameObject& box = MakeObject(name, Vector3f(x, 0.0f, z));
        AddBox(box, Vector3f(1.0f, 1.0f, 1.0f));
        Script<KE::GameObject>(box)->AddComponent<MouseProbe>();
        return box;
    }
    void PointAt(float x, float y) { m_Input->SetMousePosition(x, y); }
    // The key stays down until Release, so frames run in between count as holding the button.
    void Press() { m_Input->SetKeyState(kMouse0, 1); }
    void Release() { m_Input->SetKeyState(kMouse0, 0); }
    // The order matters: the log is emptied, the events are sent, and only then does the input
    // manager step on, which turns a fresh press into a held button for the next frame. The log is
    // returned by value, so a later frame does not alter an earlier result.
    std::vector<std::string> Frame()
    {
        Log().clear();
        SendMouseEvents::DoSendMouseEvents(1);
        m_Input->NextFrame();
        return Log();
    }

    // Static, because the scripts made for the classes last longer than one test.
    static std::string s_Scripts;
    InputManager* m_Input = nullptr;
    Kemra::GameObject* m_Eye = nullptr;
    ::Camera* m_Camera = nullptr;

private:
    ::Object* m_Previous = nullptr;
    bool m_MadeScreen = false;
};
std::string MouseEventTests::s_Scripts;

using Lines = std::vector<std::string>;
}

TEST_F(MouseEventTests, PressingAndReleasingInPlaceClicksTheBox)
{
    Box("A", 0.0f);
    EXPECT_EQ((Lines{"A.OnMouseEntered", "A.OnMouseOverObject"}), Frame());
    Press();
    // The press message comes ahead of the hover message, and the enter message is not repeated
    // while the pointer stays on the box.
    EXPECT_EQ((Lines{"A.OnMousePressed", "A.OnMouseOverObject"}), Frame());
    EXPECT_EQ((Lines{"A.OnMouseDragged", "A.OnMouseOverObject"}), Frame());
    EXPECT_EQ((Lines{"A.OnMouseDragged", "A.OnMouseOverObject"}), Frame());
    Release();
    // A release over the object that took the press sends the click first and the release after
    // it. The next frame shows that neither is repeated.
    EXPECT_EQ((Lines{"A.OnMouseClicked", "A.OnMouseReleased", "A.OnMouseOverObject"}), Frame());
    EXPECT_EQ((Lines{"A.OnMouseOverObject"}), Frame());
}

TEST_F(MouseEventTests, MovingFromOneBoxToAnotherExitsTheFirstAndReleasesWithoutAClick)
{
    Box("A", 0.0f);
    // Seen from the origin, the line to B passes x = 3 at A's depth of 5, so A does not cover B.
    Box("B", 30.0f, 50.0f);
    Frame();
    Press();
    EXPECT_EQ((Lines{"A.OnMousePressed", "A.OnMouseOverObject"}), Frame());
    // The pointer position is projected from B's centre, so the test does not depend on the
    // camera's field of view.
    const Vector3f onB = m_Camera->WorldToScreenPoint(Vector3f(30.0f, 0.0f, 50.0f));
    PointAt(onB.x, onB.y);
    // The pressed object is remembered apart from the hovered one: A still gets the drag although
    // the pointer is already on B, and A's exit comes before B's enter.
    EXPECT_EQ((Lines{"A.OnMouseDragged", "A.OnMouseExited", "B.OnMouseEntered", "B.OnMouseOverObject"}), Frame());
    Release();
    // The release goes to A, which took the press. No click is sent, because the pointer is no
    // longer over it.
    EXPECT_EQ((Lines{"A.OnMouseReleased", "B.OnMouseOverObject"}), Frame());
    PointAt(5.0f, 5.0f);
    EXPECT_EQ((Lines{"B.OnMouseExited"}), Frame());
}

TEST_F(MouseEventTests, AGUIPassThatUsedThePointerEmptiesTheHits)
{
    Box("A", 0.0f);
    Frame();
    Press();
    Frame();
    // Stands in for a GUI pass that consumed the pointer. The next frame then looks for no hits
    // and resets the flag, so the box sees the pointer leave.
    SendMouseEvents::SetMouseMoved();
    EXPECT_TRUE(SendMouseEvents::mouseUsed);
    Release();
    // With no hit under the pointer the release is not a click, even though the pointer did not
    // move.
    EXPECT_EQ((Lines{"A.OnMouseReleased", "A.OnMouseExited"}), Frame());
    EXPECT_FALSE(SendMouseEvents::mouseUsed);
    // The flag lasts for one frame, so the box is found again and entered anew.
    EXPECT_EQ((Lines{"A.OnMouseEntered", "A.OnMouseOverObject"}), Frame());
}

TEST_F(MouseEventTests, ACameraWithEventMaskZeroOrMissingThePointerHitsNothing)
{
    Box("A", 0.0f);
    Frame();
    // A zero mask takes the camera out of the hit search, which the box sees as the pointer
    // leaving. Setting all bits brings it back.
    m_Camera->SetEventMask(0);
    EXPECT_EQ((Lines{"A.OnMouseExited"}), Frame());
    m_Camera->SetEventMask(-1);
    EXPECT_EQ((Lines{"A.OnMouseEntered", "A.OnMouseOverObject"}), Frame());
    PointAt(2000.0f, 384.0f);
    EXPECT_EQ((Lines{"A.OnMouseExited"}), Frame()) << "outside the pixel rectangle";
}

TEST_F(MouseEventTests, ACameraDrawingIntoATextureIsSkippedWhenAsked)
{
    Box("A", 0.0f);
    ::RenderTexture* texture = static_cast<::RenderTexture*>(
        CreateObjectFromClassID(::RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The texture's size keeps the pointer at (512, 384) inside the camera's target, so the empty
    // result comes from the skip and not from a miss.
    texture->SetWidth(1024);
    texture->SetHeight(768);
    m_Camera->SetTargetTexture(texture);
    EXPECT_EQ((Lines{}), Frame()) << "the player loop's call skips it";
    // Calls the sender directly with 0, because Frame passes 1 and would skip the camera again.
    // The log therefore has to be emptied by hand.
    Log().clear();
    SendMouseEvents::DoSendMouseEvents(0);
    EXPECT_EQ((Lines{"A.OnMouseEntered", "A.OnMouseOverObject"}), Log());
    // Detached before it is destroyed, so the camera is not left pointing at a dead texture.
    m_Camera->SetTargetTexture(nullptr);
    DestroyObjectImmediate(texture, false);
}

TEST_F(MouseEventTests, ALaterCameraClearingOnlyDepthKeepsTheEarlierHitAndOneClearingColourErasesIt)
{
    Box("A", 0.0f);
    m_Camera->SetDepth(0.0f);
    Kemra::GameObject& side = MakeObject("Side", Vector3f(0.0f, 0.0f, 0.0f));
    side.GetTransformComponent()->SetRotation(Quaternionf::identity());
    ::Camera& second = Add<::Camera>(side);
    // The greater depth makes this camera come after the first one.
    second.SetDepth(1.0f);
    // With an empty culling mask the camera finds nothing itself, so only its clear flags can
    // change the outcome.
    second.SetCullingMask(0);
    second.SetClearFlags(3);
    EXPECT_EQ((Lines{"A.OnMouseEntered", "A.OnMouseOverObject"}), Frame());
    // Clearing colour paints over what the first camera drew, so that camera's hit is dropped and
    // A is exited. With flags 3, depth only, the earlier picture stays visible and so does its
    // hit.
    second.SetClearFlags(2);
    EXPECT_EQ((Lines{"A.OnMouseExited"}), Frame());
}

TEST_F(MouseEventTests, AClickedHandlerDestroyingItsObjectEndsItsMessagesAndTheFrameGoesOn)
{
    Kemra::GameObject& box = Box("A", 0.0f);
    Script<KE::GameObject>(box)->GetComponent<MouseProbe>()->destroyOnClick = true;
    Box("B", 30.0f, 50.0f);
    Frame();
    Press();
    Frame();
    Release();
    LogCapture capture;
    // The click handler destroys A in the middle of the frame, so the release and hover messages
    // that would normally follow are not delivered, and nothing is logged as an error.
    EXPECT_EQ((Lines{"A.OnMouseClicked"}), Frame());
    EXPECT_EQ(0u, capture.Count());
    EXPECT_FALSE(SendMouseEvents::mouseUsed);
    // Moving on to B shows that the remembered press and hover do not stay stuck on the destroyed
    // object.
    const Vector3f onB = m_Camera->WorldToScreenPoint(Vector3f(30.0f, 0.0f, 50.0f));
    PointAt(onB.x, onB.y);
    EXPECT_EQ((Lines{"B.OnMouseEntered", "B.OnMouseOverObject"}), Frame());
}

TEST_F(MouseEventTests, TheCamerasGUILayerHitComesFirstAndMovingOffTheElementExitsIt)
{
    Box("A", 0.0f);
    Add<::GUILayer>(*m_Eye);
    // The middle half of the screen, in front of the box.
    Kemra::GameObject& panel = MakeObject("Panel", Vector3f(0.5f, 0.5f, 0.0f));
    // Centred at 0.5 with a scale of 0.5, the panel covers 0.25 to 0.75 of the screen in each
    // direction.
    panel.GetTransformComponent()->SetLocalScale(Vector3f(0.5f, 0.5f, 1.0f));
    Add<::GUITexture>(panel);
    Script<KE::GameObject>(panel)->AddComponent<MouseProbe>();
    // The layer's first draw applies the element's enabling.
    GetGUIElementRegistry().ApplyPending();
    // The GUI hit and the collider hit are tracked side by side: the panel in front gets its
    // messages first but does not keep them from the box behind it.
    EXPECT_EQ((Lines{"Panel.OnMouseEntered", "Panel.OnMouseOverObject", "A.OnMouseEntered", "A.OnMouseOverObject"}),
        Frame());
    PointAt(900.0f, 384.0f);
    EXPECT_EQ((Lines{"Panel.OnMouseExited", "A.OnMouseExited"}), Frame());
    // Elements on layer 2 are drawn, never hit.
    panel.SetLayer(2);
    // Back over the panel's area, only the box responds, so the missing panel messages are due to
    // the layer and not to the position.
    PointAt(512.0f, 384.0f);
    EXPECT_EQ((Lines{"A.OnMouseEntered", "A.OnMouseOverObject"}), Frame());
}

TEST_F(MouseEventTests, TheHitRecordComparesUnderEngineObjectEquality)
{
    Kemra::GameObject& box = Box("A", 0.0f);
    auto* target = Script<KE::GameObject>(box);
    auto* camera = Script<KE::Camera>(*m_Camera);
    const SendMouseEvents::HitInfo hit{target, camera};
    // A hit counts as true only when both its target and its camera are alive; the next line drops
    // the camera and gets false.
    EXPECT_TRUE(SendMouseEvents::HitInfo::op_Implicit(hit));
    EXPECT_FALSE(SendMouseEvents::HitInfo::op_Implicit(SendMouseEvents::HitInfo{target, nullptr}));
    EXPECT_TRUE(SendMouseEvents::HitInfo::Compare(hit, SendMouseEvents::HitInfo{target, camera}));
    EXPECT_FALSE(SendMouseEvents::HitInfo::Compare(hit, SendMouseEvents::HitInfo{}));
    // The script object behind target is still a non-null pointer after this, but engine equality
    // treats it as null. The hit therefore turns false and compares equal to one whose target
    // really is null.
    DestroyObjectImmediate(&box, false);
    EXPECT_FALSE(SendMouseEvents::HitInfo::op_Implicit(hit));
    EXPECT_TRUE(SendMouseEvents::HitInfo::Compare(hit, SendMouseEvents::HitInfo{nullptr, camera}));
    EXPECT_EQ(3u, covane::ArrayLength(SendMouseEvents::lastHit));
}

namespace
{
// The engine's question to AttributeHelperEngine, as it asks it.
covane::Object* Ask(const ScriptingMethod& helper, const char* className)
{
    // Passes the class as a reflection type, the helper's single argument. An exception is caught
    // in the local and reported as a test failure instead of leaving the call. A null answer is a
    // valid result and means that nothing was found.
    ScriptingInvocation invocation(helper);
    invocation.arguments.AddObject(ScriptingClassGetReflectionType(ClassOf(className)));
    ScriptingObjectPtr exception = nullptr;
    covane::Object* answer = invocation.Invoke(&exception, false);
    EXPECT_EQ(nullptr, exception);
    return answer;
}

std::vector<std::string> TypeNames(covane::Object* types)
{
    std::vector<std::string> names;
    auto* array = static_cast<covane::Array*>(types);
    for (size_t i = 0; i < covane::ArrayLength(array); ++i)
    {
        // A slot without a class is written as "null" and not skipped, so the comparison also
        // checks the array's length and its unused slots.
        covane::Class* klass = covane::ClassFromReflectionType(covane::ArrayGetObject(array, i));
        names.push_back(klass != nullptr ? std::string(klass->nameSpace) + "." + klass->name : "null");
    }
    return names;
}
}

TEST_F(MouseEventTests, RequiredComponentsAreOwnRecordsDerivedClassFirst)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    // A single record is answered with three slots, one per type the attribute can name, and the
    // unused ones stay null.
    EXPECT_EQ((Lines{"KemraEngine.BoxCollider", "null", "null"}),
        TypeNames(Ask(common.getRequiredComponents, NeedsBox::kScriptTypeName)));
    // With records from two classes the types are collected into an array of just the right
    // length, the derived class's own type first.
    EXPECT_EQ((Lines{"KemraEngine.Rigidbody", "KemraEngine.BoxCollider"}),
        TypeNames(Ask(common.getRequiredComponents, NeedsBoxAndRigidbody::kScriptTypeName)));
    // No record at all gives null, not an empty array.
    EXPECT_EQ(nullptr, Ask(common.getRequiredComponents, Single::kScriptTypeName));
}

TEST_F(MouseEventTests, TheMostBasicDisallowingClassAnswers)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    // SingleFurther has its own record, yet the answer is Single for all three: the search keeps
    // going up and the last match wins.
    for (const char* asked : {Single::kScriptTypeName, SingleDerived::kScriptTypeName, SingleFurther::kScriptTypeName})
        EXPECT_EQ(ClassOf(Single::kScriptTypeName),
            covane::ClassFromReflectionType(Ask(common.getParentTypeDisallowingMultipleInclusion, asked)))
            << asked;
    EXPECT_EQ(nullptr, Ask(common.getParentTypeDisallowingMultipleInclusion, NeedsBox::kScriptTypeName));
}

TEST_F(MouseEventTests, AddingAComponentHonoursRequiredAndSingleInstanceClasses)
{
    Kemra::GameObject& holder = MakeObject("Holder");
    KE::GameObject* script = Script<KE::GameObject>(holder);
    // One call has to bring in both requirements, the inherited box as well as the class's own
    // rigidbody.
    ASSERT_NE(nullptr, script->AddComponent<NeedsBoxAndRigidbody>());
    EXPECT_NE(nullptr, holder.QueryComponent<BoxCollider>()) << "the required box was added first";
    EXPECT_NE(nullptr, holder.QueryComponent<Rigidbody>());

    ASSERT_NE(nullptr, script->AddComponent<SingleDerived>());
    // Capturing starts after the successful add, so the count below covers the two refusals alone.
    LogCapture capture;
    // Neither class is SingleDerived itself. The base and the further derived class are both
    // refused because all three share Single as the class that forbids a second instance, and the
    // message names the component already present.
    EXPECT_EQ(nullptr, script->AddComponent<Single>());
    EXPECT_EQ(nullptr, script->AddComponent<SingleFurther>());
    EXPECT_EQ(2u, capture.CountContaining("because a 'SingleDerived' is already added to the game object!"));
}

TEST_F(MouseEventTests, TheMenuRecordKeepsItsPathAndOrderZero)
{
    covane::MetaVector<covane::Object*> records;
    covane::Object* exception = nullptr;
    ASSERT_TRUE(covane::GetClassAttributesOfKind(ClassOf(MouseProbe::kScriptTypeName),
        ClassOf("KemraEngine.AddComponentMenu"), false, records, &exception));
    ASSERT_EQ(1u, records.size());
    // Mirrors the fields of the attribute object so that they can be read through a cast. Their
    // order and types have to match the real class, or the reads land on the wrong bytes.
    struct Menu : covane::Object
    {
        covane::String* menuPath;
        int32_t order;
    };
    EXPECT_EQ("Probes/Mouse", covane::StringToUTF8(static_cast<Menu*>(records[0])->menuPath));
    // The table row gives only the path, so the order has its default of 0.
    EXPECT_EQ(0, static_cast<Menu*>(records[0])->order);
    // A class may carry several of these records, which is what the attribute's usage has to
    // permit.
    const covane::AttributeUsage usage = covane::GetAttributeUsage(ClassOf("KemraEngine.RequireComponent"));
    EXPECT_TRUE(usage.allowMultiple);
}
