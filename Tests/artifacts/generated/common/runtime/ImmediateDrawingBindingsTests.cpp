// The natives of GL, Gizmos and CullingGroup on the recording device, the
// GUI layer's hit test, and the row walk of the immediate-drawing,
// screen-element, culling-group, gizmo, playable and scene-loading classes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Core/MainThreadCallbackQueue.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineCullingGroupBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineGLBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineGUIElementBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineMaterialBindings.h"
#include "artifacts/generated/common/runtime/KemraEnginePlayableBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineSceneManagerBindings.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace
{
// Each row of these classes, with the C++ type its native must have.
struct TypedRow
{
    // Class and member joined by "::", without a parameter list.
    std::string name;
    const char* signature;
};
// The signature text comes from the function's declared type, so a changed declaration in a
// bindings header changes what the row test expects without an edit here.
#define TYPED_ROW(klass, member, function) \
    TypedRow{std::string(klass) + "::" + member, covane::InternalCallSignatureText<decltype(&function)>()}

// The expected side of the row test: 25 entries written out and 21 of Playable through a shorter
// macro. A row added to the table for one of these classes needs an entry here, or the test stops
// at it.
std::vector<TypedRow> NativeRows()
{
    return {
        TYPED_ROW("KemraEngine.GL", "Begin", GL_CUSTOM_Begin),
        TYPED_ROW("KemraEngine.GL", "ClearWithSkybox", GL_CUSTOM_ClearWithSkybox),
        TYPED_ROW("KemraEngine.GL", "End", GL_CUSTOM_End),
        TYPED_ROW("KemraEngine.GL", "INTERNAL_CALL_Color", GL_CUSTOM_INTERNAL_CALL_Color),
        TYPED_ROW("KemraEngine.GL", "INTERNAL_CALL_Internal_Clear", GL_CUSTOM_INTERNAL_CALL_Internal_Clear),
        TYPED_ROW("KemraEngine.GL", "INTERNAL_CALL_LoadProjectionMatrix", GL_CUSTOM_INTERNAL_CALL_LoadProjectionMatrix),
        TYPED_ROW("KemraEngine.GL", "LoadIdentity", GL_CUSTOM_LoadIdentity),
        TYPED_ROW("KemraEngine.GL", "LoadOrtho", GL_CUSTOM_LoadOrtho),
        TYPED_ROW("KemraEngine.GL", "MultiTexCoord2", GL_CUSTOM_MultiTexCoord2),
        TYPED_ROW("KemraEngine.GL", "PopMatrix", GL_CUSTOM_PopMatrix),
        TYPED_ROW("KemraEngine.GL", "PushMatrix", GL_CUSTOM_PushMatrix),
        TYPED_ROW("KemraEngine.GL", "TexCoord2", GL_CUSTOM_TexCoord2),
        TYPED_ROW("KemraEngine.GL", "Vertex3", GL_CUSTOM_Vertex3),
        TYPED_ROW("KemraEngine.Gizmos", "INTERNAL_CALL_DrawLine", Gizmos_CUSTOM_INTERNAL_CALL_DrawLine),
        TYPED_ROW("KemraEngine.Gizmos", "INTERNAL_CALL_DrawSphere", Gizmos_CUSTOM_INTERNAL_CALL_DrawSphere),
        TYPED_ROW("KemraEngine.Gizmos", "INTERNAL_CALL_DrawWireCube", Gizmos_CUSTOM_INTERNAL_CALL_DrawWireCube),
        TYPED_ROW("KemraEngine.Gizmos", "INTERNAL_CALL_DrawWireSphere", Gizmos_CUSTOM_INTERNAL_CALL_DrawWireSphere),
        TYPED_ROW("KemraEngine.Gizmos", "INTERNAL_set_color", Gizmos_CUSTOM_INTERNAL_set_color),
        TYPED_ROW("KemraEngine.GUITexture", "get_texture", GUITexture_Get_Custom_PropTexture),
        TYPED_ROW("KemraEngine.GUITexture", "set_texture", GUITexture_Set_Custom_PropTexture),
        TYPED_ROW("KemraEngine.GUITexture", "INTERNAL_set_pixelInset", GUITexture_CUSTOM_INTERNAL_set_pixelInset),
        TYPED_ROW("KemraEngine.GUILayer", "INTERNAL_CALL_HitTest", GUILayer_CUSTOM_INTERNAL_CALL_HitTest),
        TYPED_ROW("KemraEngine.CullingGroup", "Dispose", CullingGroup_CUSTOM_Dispose),
        TYPED_ROW("KemraEngine.CullingGroup", "FinalizerFailure", CullingGroup_CUSTOM_FinalizerFailure),
        TYPED_ROW("KemraEngine.SceneManagement.SceneManager", "LoadSceneAsyncNameIndexInternal",
            SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal),
#define PLAYABLE_ROW(member, function) TYPED_ROW("KemraEngine.Experimental.Director.Playable", member, function)
        PLAYABLE_ROW("ClearInputs", Playable_CUSTOM_ClearInputs),
        PLAYABLE_ROW("ConnectInternal", Playable_CUSTOM_ConnectInternal),
        PLAYABLE_ROW("DisconnectInternal", Playable_CUSTOM_DisconnectInternal),
        PLAYABLE_ROW("GenerateUniqueId", Playable_CUSTOM_GenerateUniqueId),
        PLAYABLE_ROW("get_inputCount", Playable_Get_Custom_PropInputCount),
        PLAYABLE_ROW("get_outputCount", Playable_Get_Custom_PropOutputCount),
        PLAYABLE_ROW("get_state", Playable_Get_Custom_PropState),
        PLAYABLE_ROW("get_time", Playable_Get_Custom_PropTime),
        PLAYABLE_ROW("GetInput", Playable_CUSTOM_GetInput),
        PLAYABLE_ROW("GetInputs", Playable_CUSTOM_GetInputs),
        PLAYABLE_ROW("GetInputsInternal", Playable_CUSTOM_GetInputsInternal),
        PLAYABLE_ROW("GetInputWeightInternal", Playable_CUSTOM_GetInputWeightInternal),
        PLAYABLE_ROW("GetOutput", Playable_CUSTOM_GetOutput),
        PLAYABLE_ROW("GetOutputs", Playable_CUSTOM_GetOutputs),
        PLAYABLE_ROW("GetOutputsInternal", Playable_CUSTOM_GetOutputsInternal),
        PLAYABLE_ROW("GetUniqueIDInternal", Playable_CUSTOM_GetUniqueIDInternal),
        PLAYABLE_ROW("InstantiateEnginePlayable", Playable_CUSTOM_InstantiateEnginePlayable),
        PLAYABLE_ROW("ReleaseEnginePlayable", Playable_CUSTOM_ReleaseEnginePlayable),
        PLAYABLE_ROW("set_state", Playable_Set_Custom_PropState),
        PLAYABLE_ROW("set_time", Playable_Set_Custom_PropTime),
        PLAYABLE_ROW("SetInputWeightInternal", Playable_CUSTOM_SetInputWeightInternal),
#undef PLAYABLE_ROW
    };
}
#undef TYPED_ROW

// Puts a recording device in place of the current one for the length of a test, so that the GL
// natives can be judged by the calls and state they leave on it. The matrix stacks and the
// immediate draw state are global, which is why they are reset around each test.
class GLBindingsTests : public BindingsTest
{
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // The device that was current is kept so that TearDown can put it back.
        m_Previous = SetGfxDevice(&m_Device);
        GetGLMatrixStacks() = GLMatrixStacks();
    }
    void TearDown() override
    {
        // A test may have left a pointer to its own local ChannelAssigns in this state, and that
        // object is gone by now.
        GetImmediateDrawState() = ImmediateDrawState{};
        GetGLMatrixStacks() = GLMatrixStacks();
        // Has to happen before the fixture is destroyed, because m_Device is a member and would
        // otherwise stay current after its end.
        SetGfxDevice(m_Previous);
        BindingsTest::TearDown();
    }

    // Keeps the recorded calls whose name contains "Matrix", in the order they were made, so tests
    // can compare order without listing unrelated device calls.
    std::vector<std::string> MatrixCalls() const
    {
        std::vector<std::string> matrices;
        for (const std::string& call : m_Device.calls)
            if (call.find("Matrix") != std::string::npos)
                matrices.push_back(call);
        return matrices;
    }

    static Matrix4x4f Translation(float x)
    {
        Matrix4x4f matrix = Matrix4x4f::Identity();
        // Tests give each matrix a different x, so a view, world or projection matrix that ends up
        // in the wrong place shows.
        matrix.Get(0, 3) = x;
        return matrix;
    }

    RecordingGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
};

// Compares bytes, not values within a tolerance: 0.0 and -0.0 would count as different. That suits
// matrices that are passed through unchanged or built by the same function.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(&a, &b, sizeof(Matrix4x4f)) == 0;
}
}

// Checks the internal call table and the list above against each other, in both directions: a row
// without an entry fails by name, and an entry without a row fails in the final count.
TEST(ImmediateDrawingRowTests, EveryRowOfTheseClassesIsANativeOfItsType)
{
    const std::vector<TypedRow> natives = NativeRows();
    const std::set<std::string> classes = {"KemraEngine.GL", "KemraEngine.Gizmos", "KemraEngine.CullingGroup",
        "KemraEngine.GUITexture", "KemraEngine.GUILayer", "KemraEngine.Experimental.Director.Playable",
        "KemraEngine.SceneManagement.SceneManager"};
    int rows = 0;
    for (const InternalCallRow& row : kInternalCallTable)
    {
        if (classes.count(row.className) == 0)
            continue;
        ++rows;
        const std::string name = std::string(row.className) + "::" + row.member;
        const TypedRow* typed = nullptr;
        for (const TypedRow& candidate : natives)
            if (candidate.name == name)
                typed = &candidate;
        // Has to be an ASSERT, since typed is dereferenced below.
        ASSERT_NE(nullptr, typed) << name;
        EXPECT_NE(nullptr, row.function) << name;
        // Scripting's start-up registered the list (BindingsWorld).
        EXPECT_NO_THROW(ResolveInternalCallForSlot((name + "()").c_str(), typed->signature)) << name;
    }
    // The 44 rows of these classes, GL's clear and the scene load.
    EXPECT_EQ(46, rows);
    // Each counted row found an entry, so with no repeated names equal sizes mean that no entry is
    // left without a row.
    EXPECT_EQ(size_t(rows), natives.size());
}

TEST_F(GLBindingsTests, BeginStartsTheTableModesAndRaisesForEveryOther)
{
    for (int mode : {1, 4, 5, 7})
    {
        // A refused mode would raise here, outside RaisedBy, and fail the test; an accepted one
        // must leave the primitive open until End.
        GL_CUSTOM_Begin(mode);
        EXPECT_TRUE(m_Device.GetImmediateMode().IsOpen()) << mode;
        GL_CUSTOM_End();
    }
    // Covers the gaps between the accepted modes and the values just outside them, 0 and 8.
    for (int mode : {0, 2, 3, 6, 8})
    {
        const Raised raised = RaisedBy([&] { GL_CUSTOM_Begin(mode); });
        EXPECT_EQ("KemraEngine.KemraException", raised.className) << mode;
        EXPECT_EQ("Invalid mode for GL.Begin", raised.message) << mode;
        // The End of the loop above closed the last primitive, so an open one here could only come
        // from the refused Begin.
        EXPECT_FALSE(m_Device.GetImmediateMode().IsOpen()) << mode;
    }
}

TEST_F(GLBindingsTests, APrimitiveDrawsWithTheVertexInputsOfTheLastSetPass)
{
    ChannelAssigns channels;
    channels.Bind(0, 0);
    // The unequal pair 2 and 3 makes the source map and the target map differ, so mixing them up
    // would fail the comparison.
    channels.Bind(2, 3);
    // The state holds the address of this local, so the primitive has to be drawn while it is in
    // scope; TearDown clears the pointer.
    GetImmediateDrawState().channels = &channels;
    GL_CUSTOM_Begin(4);
    for (int i = 0; i < 3; ++i)
        GL_CUSTOM_Vertex3(float(i), 0.0f, 0.0f);
    GL_CUSTOM_End();
    // Stops the test if no draw reached the device, because the next lines read through the
    // pointer.
    ASSERT_NE(nullptr, m_Device.lastDrawChannels);
    // The maps are compared, not the addresses, so the device may keep a copy of the channels.
    EXPECT_EQ(channels.GetSourceMap(), m_Device.lastDrawChannels->GetSourceMap());
    EXPECT_EQ(channels.GetTargetMap(), m_Device.lastDrawChannels->GetTargetMap());
}

TEST_F(GLBindingsTests, TextureCoordinatesReachTheirUnitsAndUnitsOutsideTheFourChangeNothing)
{
    ImmediateModeGeometry& immediate = m_Device.GetImmediateMode();
    GL_CUSTOM_TexCoord2(0.25f, 0.5f);
    // TexCoord2 writes the same pair to all four units and sets z to 0; MultiTexCoord2 below
    // changes a single unit.
    for (int unit = 0; unit < 4; ++unit)
    {
        EXPECT_EQ(0.25f, immediate.GetCurrentVertex().texCoords[unit].x) << unit;
        EXPECT_EQ(0.5f, immediate.GetCurrentVertex().texCoords[unit].y) << unit;
        EXPECT_EQ(0.0f, immediate.GetCurrentVertex().texCoords[unit].z) << unit;
    }
    GL_CUSTOM_MultiTexCoord2(2, 0.75f, 1.0f);
    EXPECT_EQ(0.75f, immediate.GetCurrentVertex().texCoords[2].x);
    EXPECT_EQ(0.25f, immediate.GetCurrentVertex().texCoords[1].x) << "another unit stays";
    // A copy, not a reference: it has to keep the old values while the calls below act on the live
    // vertex.
    const ImmediateVertex before = immediate.GetCurrentVertex();
    // -1 and 4 lie just outside the valid units 0 to 3, and the large values would land far from
    // the array if used as an index. Comparing the whole vertex also catches a write to a
    // neighbouring field.
    for (int unit : {-1, 4, -100000, 100000})
    {
        GL_CUSTOM_MultiTexCoord2(unit, 9.0f, 9.0f);
        EXPECT_EQ(0, std::memcmp(&before, &immediate.GetCurrentVertex(), sizeof(ImmediateVertex))) << unit;
    }
}

TEST_F(GLBindingsTests, LoadIdentitySetsTheViewAloneAndLoadOrthoTheUnitSquare)
{
    // Both matrices start away from identity and differ from each other, so it shows which of them
    // LoadIdentity touched.
    m_Device.SetProjectionMatrix(Translation(3.0f));
    m_Device.SetViewMatrix(Translation(4.0f));
    m_Device.calls.clear();
    // The device's view setter resets the world matrix itself.
    GL_CUSTOM_LoadIdentity();
    // The exact list also fails on an extra SetWorldMatrix or SetProjectionMatrix call.
    EXPECT_EQ(std::vector<std::string>{"SetViewMatrix"}, MatrixCalls());
    EXPECT_TRUE(SameMatrix(Matrix4x4f::Identity(), m_Device.GetViewMatrix()));
    EXPECT_TRUE(SameMatrix(Translation(3.0f), m_Device.GetProjectionMatrix()));

    // Moved away from identity again; otherwise the last check would pass on what LoadIdentity
    // left behind.
    m_Device.SetViewMatrix(Translation(4.0f));
    GL_CUSTOM_LoadOrtho();
    Matrix4x4f ortho;
    // x and y run from 0 to 1, with depth from -1 to 100. The expected matrix is built by SetOrtho
    // itself so that the byte comparison can hold.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    EXPECT_TRUE(SameMatrix(ortho, m_Device.GetProjectionMatrix()));
    EXPECT_TRUE(SameMatrix(Matrix4x4f::Identity(), m_Device.GetViewMatrix()));
}

TEST_F(GLBindingsTests, PopMatrixPutsBackWhatPushMatrixSaw)
{
    // The view goes first because the device's view setter resets the world matrix; set the other
    // way round, the world translation would be lost before the push.
    m_Device.SetViewMatrix(Translation(2.0f));
    m_Device.SetWorldMatrix(Translation(1.0f));
    m_Device.SetProjectionMatrix(Translation(3.0f));
    GL_CUSTOM_PushMatrix();
    // All three are changed after the push, so each one found restored below must have come from
    // its stack.
    m_Device.SetViewMatrix(Translation(8.0f));
    m_Device.SetWorldMatrix(Translation(7.0f));
    Matrix4x4f projection = Translation(9.0f);
    GL_CUSTOM_INTERNAL_CALL_LoadProjectionMatrix(&projection);
    EXPECT_TRUE(SameMatrix(projection, m_Device.GetProjectionMatrix()));
    m_Device.calls.clear();
    GL_CUSTOM_PopMatrix();
    // The order matters as it does in the setup above: setting the view after the world matrix
    // would wipe the world matrix just restored.
    EXPECT_EQ((std::vector<std::string>{"SetViewMatrix", "SetWorldMatrix", "SetProjectionMatrix"}), MatrixCalls());
    EXPECT_TRUE(SameMatrix(Translation(1.0f), m_Device.GetWorldMatrix()));
    EXPECT_TRUE(SameMatrix(Translation(2.0f), m_Device.GetViewMatrix()));
    EXPECT_TRUE(SameMatrix(Translation(3.0f), m_Device.GetProjectionMatrix()));
}

TEST_F(GLBindingsTests, TheSixteenthPushIsRefusedOncePerStack)
{
    // Each stack starts at depth 1, so fifteen pushes bring it to 16, which is full.
    for (int i = 0; i < 15; ++i)
        GL_CUSTOM_PushMatrix();
    // Created after the fifteen good pushes, so the count covers the refused one alone: one
    // message each from the world, view and projection stacks.
    LogCapture log;
    GL_CUSTOM_PushMatrix();
    EXPECT_EQ(3u, log.CountContaining("Matrix stack full depth reached"));
    const GLMatrixStacks& stacks = GetGLMatrixStacks();
    // A refused push leaves the depth at 16 and does not count past the end.
    EXPECT_EQ(16, stacks.world.m_Depth);
    EXPECT_EQ(16, stacks.view.m_Depth);
    EXPECT_EQ(16, stacks.projection.m_Depth);
}

TEST_F(GLBindingsTests, APopWithoutAPushLogsPerStackAndSetsTheUnchangedTops)
{
    // Set on the device but never pushed, so the stack's top is still identity. The pop writes
    // that top to the device, and the 5 is gone.
    m_Device.SetWorldMatrix(Translation(5.0f));
    m_Device.calls.clear();
    LogCapture log;
    GL_CUSTOM_PopMatrix();
    EXPECT_EQ(3u, log.CountContaining("Matrix stack empty"));
    // The bottom entry is never removed, so there is still a top to set.
    EXPECT_EQ(1, GetGLMatrixStacks().world.m_Depth);
    EXPECT_EQ((std::vector<std::string>{"SetViewMatrix", "SetWorldMatrix", "SetProjectionMatrix"}), MatrixCalls());
    EXPECT_TRUE(SameMatrix(Matrix4x4f::Identity(), m_Device.GetWorldMatrix())) << "the identity the stack started with";
}

TEST_F(GLBindingsTests, ClearWithSkyboxOfNoCameraAndTheGizmosTouchNoDevice)
{
    // Drops whatever was recorded during setup, so the final check sees just the calls made by
    // this test.
    m_Device.calls.clear();
    GL_CUSTOM_ClearWithSkybox(true, nullptr);
    Vector3f a(0.0f, 0.0f, 0.0f);
    Vector3f b(1.0f, 1.0f, 1.0f);
    ColorRGBAf color(1.0f, 0.0f, 0.0f, 1.0f);
    Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(&a, &b);
    Gizmos_CUSTOM_INTERNAL_CALL_DrawWireSphere(&a, 2.0f);
    Gizmos_CUSTOM_INTERNAL_CALL_DrawSphere(&a, 2.0f);
    Gizmos_CUSTOM_INTERNAL_CALL_DrawWireCube(&a, &b);
    Gizmos_CUSTOM_INTERNAL_set_color(&color);
    EXPECT_TRUE(m_Device.calls.empty());
}

namespace
{
// Makes script CullingGroup objects backed by real native groups. There is no teardown for them,
// so each test has to dispose of the groups it makes, or they stay listed in the shared manager.
class CullingGroupBindingsTests : public BindingsTest
{
protected:
    // A script CullingGroup holding a new group that the manager lists.
    ScriptingObjectPtr NewGroupObject()
    {
        ScriptingObjectPtr object = ScriptingNewObject(covane::ClassFromFullName("KemraEngine.CullingGroup"));
        // An EXPECT because gtest's ASSERT macros return without a value and can't be used in a
        // function that returns one.
        EXPECT_NE(nullptr, object);
        CullingGroup* group = KEMRA_NEW(CullingGroup, kMemCulling)();
        GetCullingGroupManager().Add(*group);
        // The script object now holds the pointer through which Dispose and FinalizerFailure find
        // the group.
        ScriptingObjectRecordField<CullingGroup>(object) = group;
        return object;
    }
};

constexpr const char* kNotDisposed = "Culling group was not disposed. You have to call Dispose explicitly from the "
                                     "main thread. This will likely result in a crash.";
}

TEST_F(CullingGroupBindingsTests, DisposeTwiceDisposesOnce)
{
    ScriptingObjectPtr kept = NewGroupObject();
    ScriptingObjectPtr object = NewGroupObject();
    CullingGroupManager& manager = GetCullingGroupManager();
    // Taken after both groups exist and used as a base, so groups that other code has listed don't
    // matter.
    const int groups = manager.GetGroupCount();
    CullingGroup_CUSTOM_Dispose(object);
    EXPECT_EQ(groups - 1, manager.GetGroupCount());
    // The cleared field is how a later call can tell that the group is gone.
    EXPECT_EQ(nullptr, ScriptingObjectRecordField<CullingGroup>(object));
    // Neither a second Dispose nor a null object may change the count.
    CullingGroup_CUSTOM_Dispose(object);
    CullingGroup_CUSTOM_Dispose(nullptr);
    EXPECT_EQ(groups - 1, manager.GetGroupCount());
    // The remaining group must still have a place in the manager after its neighbour was removed.
    EXPECT_GE(ScriptingObjectRecordField<CullingGroup>(kept)->GetManagerIndex(), 0) << "the other group stays";
    CullingGroup_CUSTOM_Dispose(kept);
    EXPECT_EQ(groups - 2, manager.GetGroupCount());
}

// Run on the test's own thread, the finalizer takes the group out of the manager before it
// returns; the next test covers the deferred case.
TEST_F(CullingGroupBindingsTests, TheFinalizerLogsOnceAndDisposes)
{
    ScriptingObjectPtr object = NewGroupObject();
    const int groups = GetCullingGroupManager().GetGroupCount();
    LogCapture log;
    CullingGroup_CUSTOM_FinalizerFailure(object);
    EXPECT_EQ(1u, log.CountContaining(kNotDisposed));
    EXPECT_EQ(groups - 1, GetCullingGroupManager().GetGroupCount());
    EXPECT_EQ(nullptr, ScriptingObjectRecordField<CullingGroup>(object));
}

// Follows the two halves of a finalizer on a foreign thread: the script object lets go of its
// group at once, while the removal from the manager waits in the callback queue until the main
// thread runs it.
TEST_F(CullingGroupBindingsTests, AFinalizerOnAnotherThreadLeavesTheManagerToTheMainThread)
{
    MainThreadCallbackQueue* queue = GetMainThreadCallbackQueue();
    ASSERT_NE(nullptr, queue);
    ScriptingObjectPtr object = NewGroupObject();
    const int groups = GetCullingGroupManager().GetGroupCount();
    LogCapture log;
    std::thread finalizer([object] { CullingGroup_CUSTOM_FinalizerFailure(object); });
    // Joined before anything is checked, so the thread's writes are complete and visible to the
    // reads below.
    finalizer.join();
    EXPECT_EQ(nullptr, ScriptingObjectRecordField<CullingGroup>(object));
    EXPECT_EQ(groups, GetCullingGroupManager().GetGroupCount()) << "not from the finaliser's thread";
    // Runs the queued removal here, in the place of the main thread's own step; the count drops
    // only now.
    queue->ExecuteAll();
    EXPECT_EQ(groups - 1, GetCullingGroupManager().GetGroupCount());
    // Counted over both halves, so the queued part must not log the message a second time.
    EXPECT_EQ(1u, log.CountContaining(kNotDisposed));
}

namespace
{
// A camera with a GUI layer on the headless 1024 x 768 screen, and GUI
// textures on game objects of their own.
class ScreenElementBindingsTests : public BindingsTest
{
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // Another test may already have made the screen manager; the flag makes TearDown release
        // just the one created here.
        m_MadeScreen = GetScreenManagerPtr() == nullptr;
        if (m_MadeScreen)
            InitScreenManager();
        // The registry is global, and an element left in it by another test could be hit instead
        // of the ones made here.
        GetGUIElementRegistry().Clear();
        Kemra::GameObject& eye = NewGameObject("Eye");
        AddComponent<Camera>(eye);
        m_Layer = &AddComponent<GUILayer>(eye);
    }
    void TearDown() override
    {
        // The objects go first, while the registry, render manager and screen manager they may
        // refer to still exist; the camera changes left pending are applied before the screen is
        // released.
        DestroyOwned();
        GetGUIElementRegistry().Clear();
        GetRenderManager().ApplyPendingCameraChanges();
        if (m_MadeScreen)
            ReleaseScreenManager();
        BindingsTest::TearDown();
    }

    template<class T>
    T& AddComponent(Kemra::GameObject& gameObject)
    {
        auto* component = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // Defaults are set before the component is added and awoken, so it never awakes with unset
        // fields.
        component->Reset();
        gameObject.AddComponentAndAwake(component);
        return *component;
    }

    // An element covering viewport [x, x + w) x [y, y + h) at depth z.
    GUITexture& AddElement(const char* name, float x, float y, float w, float h, float z)
    {
        Kemra::GameObject& gameObject = NewGameObject(name);
        Transform* transform = gameObject.GetTransformComponent();
        // The position is the centre and the scale is the size: x 0.25 with width 0.5 gives centre
        // 0.5 and scale 0.5, which covers 0.25 to 0.75.
        transform->SetPosition(Vector3f(x + w * 0.5f, y + h * 0.5f, z));
        transform->SetLocalScale(Vector3f(w, h, 1.0f));
        GUITexture& element = AddComponent<GUITexture>(gameObject);
        // New elements wait in a pending list; applying it here lets the next hit test find this
        // one.
        GetGUIElementRegistry().ApplyPending();
        return element;
    }

    ScriptingObjectPtr HitAt(float x, float y)
    {
        // The point is in pixels, whereas AddElement takes viewport fractions.
        Vector3f position(x, y, 0.0f);
        return GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectFromNative(m_Layer), &position);
    }

    GUILayer* m_Layer = nullptr;
    bool m_MadeScreen = false;
};
}

TEST_F(ScreenElementBindingsTests, TheHitTestAnswersTheTopElementUnderThePointOrNull)
{
    // On the 1024 x 768 screen Back covers pixels 0 to 512 by 0 to 384, and Front 256 to 768 by
    // 192 to 576. So (100, 100) is in Back alone, (400, 300) is in both and goes to Front with its
    // higher z, (700, 500) is in Front alone, and (900, 700) is in neither.
    GUITexture& back = AddElement("Back", 0.0f, 0.0f, 0.5f, 0.5f, 0.0f);
    GUITexture& front = AddElement("Front", 0.25f, 0.25f, 0.5f, 0.5f, 1.0f);
    const struct
    {
        float x, y;
        ::Object* expected;
    } cases[] = {
        {100.0f, 100.0f, &back},
        {400.0f, 300.0f, &front},
        {700.0f, 500.0f, &front},
        {900.0f, 700.0f, nullptr},
    };
    for (const auto& c : cases)
    {
        ScriptingObjectPtr hit = HitAt(c.x, c.y);
        // A null hit is turned into a null native pointer, so the case without an element uses the
        // same comparison.
        EXPECT_EQ(c.expected, hit != nullptr ? static_cast<::Object*>(ScriptingObjectGetCachedPtr(hit)) : nullptr)
            << c.x << ", " << c.y;
        if (c.expected != nullptr)
        {
            // The answer must be the element's own script object, not merely another object
            // pointing at the same native one.
            EXPECT_EQ(ScriptingObjectFromNative(c.expected), hit);
        }
    }
}

TEST_F(ScreenElementBindingsTests, AMissingLayerRaisesWithoutAMessage)
{
    Vector3f position(1.0f, 1.0f, 0.0f);
    // The position is valid, so the null layer is the one thing that can raise here.
    const Raised raised = RaisedBy([&] { GUILayer_CUSTOM_INTERNAL_CALL_HitTest(nullptr, &position); });
    EXPECT_EQ("System.NullReferenceException", raised.className);
    EXPECT_EQ("", raised.message);
}
