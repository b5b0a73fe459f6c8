// Panels turning widgets into draw calls, and the draw calls turning the
// panel's quads into meshes and choosing their clipping materials.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Game/UIKit/SpringPosition.h"
#include "Game/UIKit/UIDrawCall.h"
#include "Game/UIKit/UIPanel.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"

namespace uikit
{
namespace
{
using KemraEngine::Vector2;
using KemraEngine::Vector3;
using KemraEngine::Vector4;

// Every other kit shader the clip tests reach is named after this one: the soft-clip test expects
// the same text followed by " (SoftClip)". A material that is to be clipped must therefore be
// built over this name.
constexpr const char* kBaseShader = "UIKit/Unlit Transparent Colored";

// Reports its object being switched off and on: "Name.OnDisable", "Name.OnEnable".
struct ActivityRecorder : KemraEngine::MonoBehaviour
{
    // The same text is the class name in kActivity below. The namespace there is empty, so the
    // bare name is also the full name; change both together.
    static constexpr const char* kScriptTypeName = "UIKitTestActivity";
    void Record(const char* line)
    {
        // The list is shared by all recorders and filtered by object name afterwards, so two
        // recorded objects need different names for their entries to be told apart.
        Notifications().push_back(covane::StringToUTF8(get_gameObject()->get_name()) + "." + line);
    }
    void OnEnable() { Record("OnEnable"); }
    void OnDisable() { Record("OnDisable"); }
};
// The callbacks are private script methods, so they have to be listed here for the runtime to find
// them by name; a callback added to the struct needs its own entry.
constexpr covane::MethodDef kActivityMethods[] = {
    COVANE_METHOD(ActivityRecorder, OnEnable, covane::kMethodPrivate),
    COVANE_METHOD(ActivityRecorder, OnDisable, covane::kMethodPrivate),
};
constexpr covane::ClassDef kActivity = covane::WithMethods(covane::DeclareClass("Game.dll", "", "UIKitTestActivity",
    "KemraEngine.MonoBehaviour", covane::kTypePublic, sizeof(ActivityRecorder)), kActivityMethods);
COVANE_REGISTER_CLASS(ActivityRecorder, kActivity)

// The kit's shader names in a name map of slot 4, for Shader.Find; the draw
// calls only choose by name here, nothing is drawn.
class UIPanelTest : public UIKitTest
{
protected:
    // Puts a fresh shader map in the manager slot after the base fixture is up, then fills it. An
    // ASSERT that fails in here skips the test body, but gtest still runs TearDown.
    void SetUp() override
    {
        UIKitTest::SetUp();
        // Kept so that TearDown can put back whatever held the slot before this test.
        m_Previous = GetManagerFromContext(kScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(
            CreateObjectFromClassID(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kScriptMapper, m_Mapper);
        // The first four are the plain shader and its three clip variants. The depth shader serves
        // the depth pass, and the last one has no clip variant in the map, which the fallback test
        // relies on.
        for (const char* file : {"UIKit-Unlit-TransparentColored.shader", "UIKit-Unlit-TransparentColored-HardClip.shader",
                 "UIKit-Unlit-TransparentColored-AlphaClip.shader", "UIKit-Unlit-TransparentColored-SoftClip.shader",
                 "UIKit-Depth.shader", "Unlit-Color.shader"})
        {
            std::string error;
            // Binary mode hands the shader source over byte for byte, without newline translation.
            std::ifstream in(FindSourceTreeFolder("Data/Shaders") / file, std::ios::binary);
            const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ::Shader* shader = shadertests::NewPackedShader(source, error);
            ASSERT_NE(nullptr, shader) << file << ": " << error;
            Own(*shader);
            shader->ParseIfNeeded();
            // The key is the shader's own name and not the file's:
            // UIKit-Unlit-TransparentColored.shader is found as "UIKit/Unlit Transparent Colored".
            m_Mapper->AddShader(shader, shader->GetName());
        }
    }

    void TearDown() override
    {
        // The base fixture goes first, while the test's map is still in place. The map is deleted
        // only after the previous one is back in the slot, so the slot does not point at a deleted
        // object.
        UIKitTest::TearDown();
        SetManagerInContext(kScriptMapper, m_Previous);
        DeleteObject(m_Mapper);
    }

    // A material over a named shader of the map.
    KemraEngine::Material* MaterialOf(const char* shaderName, const char* name)
    {
        // Looks in the map SetUp filled, so only the shaders listed there can be expected. The
        // check is an EXPECT because gtest's ASSERT macros do not compile in a function that
        // returns a value.
        KemraEngine::Shader* shader = KemraEngine::Shader::Find(covane::StringNew(shaderName));
        EXPECT_TRUE(Game::IsLive(shader)) << shaderName;
        KemraEngine::Material* material = KemraEngine::Material::New(shader);
        // The name shows up in the tests: a panel calls the draw-call object for a material named
        // "Kit" "_UIDrawCall [Kit]".
        material->set_name(covane::StringNew(name));
        Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(material)));
        return material;
    }

    // Makes a 10 x 10 widget at x under the shared root. It adds no panel itself, yet one is on
    // the root when it returns, because the static-panel test fetches it before a frame has run.
    // Depth sets the widget's place among the quads of its material.
    QuadWidget* MakeQuad(const char* name, KemraEngine::Object* material, int32_t depth, float x)
    {
        // The root is made on first use and then shared. A test that loops over cases sets m_Root
        // to null to get a new root, and with it a new panel, for the next case.
        if (m_Root == nullptr)
            m_Root = MakeObject("UI Root");
        QuadWidget* quad = MakeWith<QuadWidget>(name, m_Root);
        quad->set_material(material);
        quad->SetDepth(depth);
        TransformOf(quad)->set_localPosition(Vector3(x, 0.0f, 0.0f));
        TransformOf(quad)->set_localScale(Vector3(10.0f, 10.0f, 1.0f));
        return quad;
    }

    // Needs a root, so call it after MakeQuad or after setting m_Root by hand.
    UIPanel* PanelOfRoot() { return m_Root->GetComponent<UIPanel>(); }

    // Makes a draw call that belongs to no panel. The tests play the panel's part by calling Set
    // and the setters, and the renderer's part by calling OnWillRenderObject.
    UIDrawCall* MakeDrawCall(KemraEngine::Material* material)
    {
        UIDrawCall* drawCall = MakeWith<UIDrawCall>("Draw call");
        drawCall->SetMaterial(material);
        return drawCall;
    }

    static ::Mesh* NativeOf(KemraEngine::Mesh* mesh)
    {
        // A null or destroyed script mesh gives null here, which the helpers below turn into zero
        // counts or an empty list. A test can therefore ask about a mesh that was not made yet.
        return Game::IsLive(mesh) ? static_cast<::Mesh*>(ScriptingObjectGetCachedPtr(mesh)) : nullptr;
    }

    static uint32_t VertexCount(KemraEngine::Mesh* mesh)
    {
        ::Mesh* native = NativeOf(mesh);
        return native != nullptr ? native->GetVertexCount() : 0;
    }

    static uint32_t IndexCount(KemraEngine::Mesh* mesh)
    {
        ::Mesh* native = NativeOf(mesh);
        // A mesh without a submesh has no entry 0 to read, so it counts as having no indices.
        return native != nullptr && native->GetSubMeshCount() > 0 ? native->GetSubMeshFull(0).indexCount : 0;
    }

    // Returns the x of each vertex in mesh order. A quad takes four vertices in a row, so element
    // 4 * k is the first corner of the k-th quad, which is how the tests recognise widgets and
    // their order.
    static std::vector<float> XsOf(KemraEngine::Mesh* mesh)
    {
        std::vector<float> xs;
        ::Mesh* native = NativeOf(mesh);
        if (native == nullptr)
            return xs;
        // Positions are read as three floats straight from the mesh's vertex channel, so this sees
        // what the draw call uploaded and not the lists it was given.
        StrideIterator<Vector3f> it =
            native->GetChannelIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
        for (uint32_t i = 0; i < native->GetVertexCount(); ++i, ++it)
            xs.push_back((*it).x);
        return xs;
    }

    // Picks the mesh filled last. The flag reads the other way round from its name: true stands
    // for mesh0 and false for mesh1. Ask again after every Set or frame, because the draw call
    // swaps meshes and a pointer kept from before may be the older one.
    static KemraEngine::Mesh* Shown(UIDrawCall* drawCall)
    {
        return drawCall->useSecondMesh ? drawCall->mesh0.Get() : drawCall->mesh1.Get();
    }

    // n quads' worth of buffers (the count need not be whole quads).
    struct Buffers
    {
        BufferList<Vector3>* verts = BufferList<Vector3>::New();
        BufferList<Vector2>* uvs = BufferList<Vector2>::New();
        BufferList<KemraEngine::Color>* cols = BufferList<KemraEngine::Color>::New();
        // Replaces the contents with n vertices, keeping the three lists equally long. The
        // positions are simply x = 0, 1, 2 and so on, since the draw-call tests look at counts and
        // indices and not at shapes.
        void Fill(int32_t n)
        {
            verts->Clear();
            uvs->Clear();
            cols->Clear();
            for (int32_t i = 0; i < n; ++i)
            {
                verts->Add(Vector3(float(i), 0.0f, 0.0f));
                uvs->Add(Vector2(0.0f, 0.0f));
                cols->Add(KemraEngine::Color{1.0f, 1.0f, 1.0f, 1.0f});
            }
        }
    };

    static std::vector<int32_t> Indices(UIDrawCall* drawCall)
    {
        std::vector<int32_t> out;
        // A draw call has no index array until a Set has built one; that reads as an empty list.
        if (drawCall->indices == nullptr)
            return out;
        const auto* data = reinterpret_cast<const int32_t*>(covane::ArrayElements(drawCall->indices));
        // Copied out, so the result does not change when a later Set writes the array again.
        out.assign(data, data + covane::ArrayLength(drawCall->indices));
        return out;
    }

    ScriptMapper* m_Mapper = nullptr;
    ::Object* m_Previous = nullptr;
};

TEST_F(UIPanelTest, DrawCallIndicesRunQuadByQuad)
{
    UIDrawCall* drawCall = MakeDrawCall(MaterialOf(kBaseShader, "Kit"));
    Buffers buffers;
    buffers.Fill(4);
    drawCall->Set(buffers.verts, nullptr, nullptr, buffers.uvs, buffers.cols);
    // One quad is two triangles sharing the edge from corner 2 to corner 0: 0, 1, 2 and 2, 3, 0.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 3, 0}), Indices(drawCall));
    buffers.Fill(8);
    drawCall->Set(buffers.verts, nullptr, nullptr, buffers.uvs, buffers.cols);
    // The array has to grow with the vertices, and each further quad repeats the pattern shifted
    // by 4, so the second one starts at 4, 5, 6.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}), Indices(drawCall));
    EXPECT_EQ(8u, VertexCount(Shown(drawCall)));
    EXPECT_EQ(12u, IndexCount(Shown(drawCall)));
    // Two triangles a quad, or half the vertex count: 8 / 2 = 4.
    EXPECT_EQ(4, drawCall->GetTriangles());
}

TEST_F(UIPanelTest, DrawCallRefusesBrokenQuadsAndTooManyVertices)
{
    struct Case
    {
        int32_t n;
        bool drawn;
    };
    // 6 is not a whole number of quads and 0 is empty. 64996 and 65000 are both multiples of 4, so
    // only the upper limit separates them: the count must stay below 65000, which makes 64996 the
    // largest that is drawn.
    for (Case c : {Case{6, false}, Case{0, false}, Case{64996, true}, Case{65000, false}})
    {
        UIDrawCall* drawCall = MakeDrawCall(MaterialOf(kBaseShader, "Kit"));
        Buffers buffers;
        buffers.Fill(4);
        // A good quad goes in first, so a refused Set has something to take away. Without it, the
        // zero count below would also hold for a draw call that ignored the bad input and kept its
        // old picture.
        drawCall->Set(buffers.verts, nullptr, nullptr, buffers.uvs, buffers.cols);
        ASSERT_EQ(4u, VertexCount(Shown(drawCall)));
        buffers.Fill(c.n);
        // Capturing starts after the good Set, so the counts below belong to the Set under test
        // alone.
        LogCapture log;
        drawCall->Set(buffers.verts, nullptr, nullptr, buffers.uvs, buffers.cols);
        if (c.drawn)
        {
            EXPECT_EQ(uint32_t(c.n), VertexCount(Shown(drawCall))) << c.n;
            EXPECT_EQ(0u, log.Count()) << c.n;
            continue;
        }
        EXPECT_EQ(0u, VertexCount(Shown(drawCall))) << c.n;
        ASSERT_EQ(1u, log.Count()) << c.n;
        const std::string message = log.Entries()[0].message;
        // The error has to end with the refused vertex count, for example " 65000".
        const std::string tail = " " + std::to_string(c.n);
        EXPECT_EQ(tail, message.substr(message.size() - tail.size())) << message;
    }
}

TEST_F(UIPanelTest, DrawCallMeshesAlternateAndTheThirdSetReusesItsIndices)
{
    UIDrawCall* drawCall = MakeDrawCall(MaterialOf(kBaseShader, "Kit"));
    Buffers buffers;
    buffers.Fill(4);
    drawCall->Set(buffers.verts, nullptr, nullptr, buffers.uvs, buffers.cols);
    // The first Set fills mesh1 and leaves mesh0 unmade; the second makes mesh0, and the third
    // comes back to mesh1.
    EXPECT_TRUE(Game::IsLive(drawCall->mesh1));
    EXPECT_FALSE(Game::IsLive(drawCall->mesh0));
    // Kept to compare by address later: the vertex count stays at 4, so the same array must serve
    // all three Sets.
    covane::Array* indices = drawCall->indices;
    drawCall->Set(buffers.verts, nullptr, nullptr, buffers.uvs, buffers.cols);
    EXPECT_TRUE(Game::IsLive(drawCall->mesh0));
    // The array is not rebuilt in the second Set, but this mesh has not received it yet, so an
    // upload tied only to a rebuilt array would leave the mesh without triangles.
    EXPECT_EQ(6u, IndexCount(drawCall->mesh0.Get())) << "a new mesh takes the indices";
    KemraEngine::Mesh* first = drawCall->mesh1.Get();
    drawCall->Set(buffers.verts, nullptr, nullptr, buffers.uvs, buffers.cols);
    // The mesh object itself is reused and not replaced, and its six indices are still there after
    // the refill.
    EXPECT_EQ(first, drawCall->mesh1.Get());
    EXPECT_EQ(indices, drawCall->indices);
    EXPECT_EQ(6u, IndexCount(first));
    EXPECT_EQ(52, int32_t(first->get_hideFlags()));
}

TEST_F(UIPanelTest, DrawCallFeedsTheClipRectangleToItsClippedMaterial)
{
    UIDrawCall* drawCall = MakeDrawCall(MaterialOf(kBaseShader, "Kit"));
    drawCall->SetClipping(UIDrawCall::SoftClip);
    // A draw call takes half sizes in z and w, unlike a panel: this rectangle is centred on (100,
    // 50) and reaches 200 to each side and 100 up and down.
    drawCall->SetClipRange(Vector4(100.0f, 50.0f, 200.0f, 100.0f));
    drawCall->SetClipSoftness(Vector2(40.0f, 0.0f));
    // The clipped material is made in this callback and not by the setters, so it has to be called
    // before the material can be looked at.
    drawCall->OnWillRenderObject();
    ASSERT_TRUE(Game::IsLive(drawCall->clippedMaterial));
    KemraEngine::Material* clipped = drawCall->clippedMaterial.Get();
    EXPECT_EQ("UIKit/Unlit Transparent Colored (SoftClip)", covane::StringToUTF8(clipped->get_shader()->get_name()));
    EXPECT_EQ(52, int32_t(clipped->get_hideFlags()));
    const Vector2 offset = clipped->get_mainTextureOffset();
    const Vector2 scale = clipped->get_mainTextureScale();
    // The rectangle travels in the main texture's offset and scale. The offset is -centre / half
    // size, here -100 / 200 and -50 / 100; the scale is 1 / half size, here 1 / 200 and 1 / 100. A
    // position p times scale plus offset is then -1 to 1 inside: x = 300 gives 1.5 - 0.5 = 1, the
    // right edge.
    EXPECT_FLOAT_EQ(-0.5f, offset.x);
    EXPECT_FLOAT_EQ(-0.5f, offset.y);
    EXPECT_FLOAT_EQ(0.005f, scale.x);
    EXPECT_FLOAT_EQ(0.01f, scale.y);
    const Vector4 sharpness = clipped->GetVector(covane::StringNew(UIDrawCall::kSharpnessProperty));
    // Sharpness is half size over softness, 200 / 40 = 5. A softness of 0 cannot be divided by, so
    // that axis takes 1000, which makes the edge practically hard.
    EXPECT_FLOAT_EQ(5.0f, sharpness.x);
    EXPECT_FLOAT_EQ(1000.0f, sharpness.y);
}

TEST_F(UIPanelTest, DrawCallWithoutItsVariantFallsBackToNoClipping)
{
    // The map holds no hard-clip variant of this shader, so the lookup by name has to fail.
    UIDrawCall* drawCall = MakeDrawCall(MaterialOf("Unlit/Color", "Plain"));
    drawCall->SetClipping(UIDrawCall::HardClip);
    drawCall->OnWillRenderObject();
    // The draw call resets its own mode, so the getter no longer reports the clipping that was
    // asked for.
    EXPECT_EQ(UIDrawCall::None, drawCall->GetClipping());
    EXPECT_FALSE(Game::IsLive(drawCall->clippedMaterial));
}

TEST_F(UIPanelTest, DrawCallDepthPassDrawsTheDepthMaterialFirst)
{
    KemraEngine::Material* material = MaterialOf(kBaseShader, "Kit");
    UIDrawCall* drawCall = MakeDrawCall(material);
    Buffers buffers;
    buffers.Fill(4);
    drawCall->Set(buffers.verts, nullptr, nullptr, buffers.uvs, buffers.cols);
    drawCall->SetDepthPass(true);
    drawCall->OnWillRenderObject();
    covane::Array* materials = drawCall->meshRenderer->get_sharedMaterials();
    // The depth material comes first in the renderer's list and the panel's material second; the
    // order is part of what is tested.
    ASSERT_EQ(2u, covane::ArrayLength(materials));
    EXPECT_EQ("UIKit/Depth", covane::StringToUTF8(static_cast<KemraEngine::Material*>(
        covane::ArrayGetObject(materials, 0))->get_shader()->get_name()));
    // Compares as scripts do with ==, by the engine object behind the two references.
    EXPECT_TRUE(KemraEngine::Object::op_Equality(
        static_cast<KemraEngine::Object*>(covane::ArrayGetObject(materials, 1)), material));
    drawCall->SetDepthPass(false);
    drawCall->OnWillRenderObject();
    // Turning the pass off must also destroy the depth material, not just drop it from the
    // renderer's list.
    EXPECT_FALSE(Game::IsLive(drawCall->depthMaterial));
    EXPECT_EQ(1u, covane::ArrayLength(drawCall->meshRenderer->get_sharedMaterials()));
}

TEST_F(UIPanelTest, ThreeWidgetsOfOneMaterialFillOneDrawCallInDepthOrder)
{
    KemraEngine::Material* material = MaterialOf(kBaseShader, "Kit");
    // Made in the order 3, 1, 2, so neither the order of making nor its reverse can pass for the
    // depth order.
    MakeQuad("C", material, 3, 200.0f);
    MakeQuad("A", material, 1, 0.0f);
    MakeQuad("B", material, 2, 100.0f);
    RunFrames(1);
    UIPanel* panel = PanelOfRoot();
    ASSERT_NE(nullptr, panel);
    ASSERT_EQ(1, panel->DrawCallCount());
    UIDrawCall* drawCall = panel->DrawCallAt(0);
    KemraEngine::Mesh* mesh = Shown(drawCall);
    EXPECT_EQ(12u, VertexCount(mesh));
    EXPECT_EQ(18u, IndexCount(mesh));
    const std::vector<float> xs = XsOf(mesh);
    ASSERT_EQ(12u, xs.size());
    // The quads are 10 wide and 100 apart, so the limits 50 and 150 separate them whatever the
    // pivot: the first corners must come from A at 0, B at 100 and C at 200.
    EXPECT_LT(xs[0], 50.0f);
    EXPECT_GT(xs[4], 50.0f);
    EXPECT_LT(xs[4], 150.0f);
    EXPECT_GT(xs[8], 150.0f);
    EXPECT_EQ("_UIDrawCall [Kit]", covane::StringToUTF8(drawCall->get_gameObject()->get_name()));
}

TEST_F(UIPanelTest, TwoMaterialsGiveTwoDrawCallsAndHidingTheLastWidgetDestroysOne)
{
    // Both materials use the same shader and both widgets have depth 0, so only the material can
    // split them into two draw calls.
    QuadWidget* a = MakeQuad("A", MaterialOf(kBaseShader, "One"), 0, 0.0f);
    MakeQuad("B", MaterialOf(kBaseShader, "Two"), 0, 100.0f);
    RunFrames(1);
    UIPanel* panel = PanelOfRoot();
    ASSERT_EQ(2, panel->DrawCallCount());
    a->set_enabled(false);
    RunFrames(2);
    ASSERT_EQ(1, panel->DrawCallCount());
    // The survivor must be B's draw call; the count alone would not show which one went.
    EXPECT_EQ("_UIDrawCall [Two]", covane::StringToUTF8(panel->DrawCallAt(0)->get_gameObject()->get_name()));
}

TEST_F(UIPanelTest, AMovedParentReTransformsWithoutAFill)
{
    KemraEngine::Material* material = MaterialOf(kBaseShader, "Kit");
    m_Root = MakeObject("UI Root");
    // The group stands between the root and the widget, so the widget can move in the panel's
    // space without its own transform being touched.
    KemraEngine::GameObject* group = MakeObject("Group", m_Root);
    QuadWidget* quad = MakeWith<QuadWidget>("Quad", group);
    quad->set_material(material);
    TransformOf(quad)->set_localScale(Vector3(10.0f, 10.0f, 1.0f));
    RunFrames(1);
    // The widget counts how often it is asked for its geometry. The count must stay the same while
    // the mesh still moves by 50, which means the stored vertices were transformed again.
    const int32_t fills = quad->fills;
    UIDrawCall* drawCall = PanelOfRoot()->DrawCallAt(0);
    const float before = XsOf(Shown(drawCall))[0];
    TransformOf(group)->set_localPosition(Vector3(50.0f, 0.0f, 0.0f));
    RunFrames(1);
    EXPECT_EQ(fills, quad->fills);
    EXPECT_FLOAT_EQ(before + 50.0f, XsOf(Shown(drawCall))[0]);
}

TEST_F(UIPanelTest, TheClipRangeReachesTheDrawCallsAsHalfSizes)
{
    MakeQuad("A", MaterialOf(kBaseShader, "Kit"), 0, 0.0f);
    RunFrames(1);
    UIPanel* panel = PanelOfRoot();
    panel->SetClipping(UIDrawCall::HardClip);
    // A panel takes full sizes in z and w and hands half sizes to its draw calls: 400 x 200
    // arrives as 200 and 100. No frame runs before the check, so the setters must pass the values
    // on at once.
    panel->SetClipRange(Vector4(0.0f, 0.0f, 400.0f, 200.0f));
    const Vector4 range = panel->DrawCallAt(0)->GetClipRange();
    EXPECT_EQ(0.0f, range.x);
    EXPECT_EQ(0.0f, range.y);
    EXPECT_EQ(200.0f, range.z);
    EXPECT_EQ(100.0f, range.w);
    panel->SetClipping(UIDrawCall::None);
    const Vector4 screen = panel->DrawCallAt(0)->GetClipRange();
    // Without clipping the draw calls get half the screen size in place of the panel's own range.
    EXPECT_EQ(kScreenWidth * 0.5f, screen.z);
    EXPECT_EQ(kScreenHeight * 0.5f, screen.w);
}

TEST_F(UIPanelTest, SettingTheSameClipRangeDoesNotPauseCulling)
{
    MakeQuad("A", MaterialOf(kBaseShader, "Kit"), 0, 0.0f);
    RunFrames(1);
    UIPanel* panel = PanelOfRoot();
    panel->SetClipRange(Vector4(0.0f, 0.0f, 400.0f, 200.0f));
    // The first change only leaves this small mark, too short to pause anything; a change that
    // finds the mark sets a real pause.
    EXPECT_FLOAT_EQ(0.001f, panel->cullTime) << "the first change";
    panel->SetClipRange(Vector4(10.0f, 0.0f, 400.0f, 200.0f));
    const float paused = panel->cullTime;
    EXPECT_GT(paused, 0.1f);
    // The range equals the current one, so the end of the pause must not be pushed back. A caller
    // that sets the same range each frame would otherwise keep culling paused.
    panel->SetClipRange(Vector4(10.0f, 0.0f, 400.0f, 200.0f));
    EXPECT_EQ(paused, panel->cullTime);
}

// While culling pauses after a clip change, a disabled widget stays hidden.
TEST_F(UIPanelTest, ADisabledWidgetIsNotDrawnWhileCullingPauses)
{
    KemraEngine::Material* material = MaterialOf(kBaseShader, "Kit");
    MakeQuad("A", material, 0, 0.0f);
    QuadWidget* b = MakeQuad("B", material, 1, 100.0f);
    RunFrames(1);
    UIPanel* panel = PanelOfRoot();
    panel->SetClipping(UIDrawCall::SoftClip);
    ASSERT_EQ(8u, VertexCount(Shown(panel->DrawCallAt(0))));
    b->set_enabled(false);
    // Two changes are needed, since the first one after the panel is made does not start the
    // pause.
    panel->SetClipRange(Vector4(0.0f, 0.0f, 400.0f, 200.0f));
    panel->SetClipRange(Vector4(0.0f, 0.0f, 600.0f, 400.0f));
    RunFrames(1);
    ASSERT_EQ(1, panel->DrawCallCount());
    EXPECT_EQ(4u, VertexCount(Shown(panel->DrawCallAt(0))));
}

// Draw calls outlive scene loads, so their panel takes them with it.
TEST_F(UIPanelTest, DestroyingAPanelDestroysItsDrawCalls)
{
    MakeQuad("A", MaterialOf(kBaseShader, "One"), 0, 0.0f);
    MakeQuad("B", MaterialOf(kBaseShader, "Two"), 0, 100.0f);
    RunFrames(1);
    // Searches the whole scene and not the panel's list, because the list is gone once the panel
    // is destroyed.
    ASSERT_EQ(2u, covane::ArrayLength(KemraEngine::Object::FindObjectsOfType<UIDrawCall>()));
    KemraEngine::Object::DestroyNow(m_Root);
    // The pointer would otherwise refer to a destroyed object, and MakeQuad would try to hang new
    // widgets under it.
    m_Root = nullptr;
    RunFrames(1);
    EXPECT_EQ(0u, covane::ArrayLength(KemraEngine::Object::FindObjectsOfType<UIDrawCall>()));
}

TEST_F(UIPanelTest, ATransparentWidgetReappearsWhenItsAlphaRises)
{
    KemraEngine::Material* material = MaterialOf(kBaseShader, "Kit");
    MakeQuad("A", material, 0, 0.0f);
    QuadWidget* b = MakeQuad("B", material, 1, 100.0f);
    RunFrames(1);
    UIPanel* panel = PanelOfRoot();
    // Not zero, but small enough to count as invisible: B must leave the mesh, and its four
    // vertices with it.
    b->SetAlpha(0.0005f);
    RunFrames(1);
    EXPECT_EQ(4u, VertexCount(Shown(panel->DrawCallAt(0))));
    // A widget that was left out for its alpha must still be watched, or a later rise would not
    // bring it back.
    b->SetAlpha(0.5f);
    RunFrames(1);
    EXPECT_EQ(8u, VertexCount(Shown(panel->DrawCallAt(0))));
}

TEST_F(UIPanelTest, SoftClipShrinksTheConstrainAreaByTheSoftness)
{
    MakeQuad("A", MaterialOf(kBaseShader, "Kit"), 0, 0.0f);
    RunFrames(1);
    UIPanel* panel = PanelOfRoot();
    panel->SetClipRange(Vector4(0.0f, 0.0f, 200.0f, 100.0f));
    // The range spans x from -100 to 100 and the bounds from -150 to -50, so the left edge is 50
    // outside. In y, -20 to 20 fits in -50 to 50.
    const Vector3 hard = panel->CalculateConstrainOffset(Vector2(-150.0f, -20.0f), Vector2(-50.0f, 20.0f));
    EXPECT_FLOAT_EQ(50.0f, hard.x);
    panel->SetClipping(UIDrawCall::SoftClip);
    panel->SetClipSoftness(Vector2(10.0f, 10.0f));
    // A softness of 10 narrows the area to -90 to 90, so the same bounds need 60. In y they still
    // fit in -40 to 40.
    const Vector3 soft = panel->CalculateConstrainOffset(Vector2(-150.0f, -20.0f), Vector2(-50.0f, 20.0f));
    EXPECT_FLOAT_EQ(60.0f, soft.x);
    EXPECT_EQ(0.0f, soft.z);
}

// 2 shows the draw-call objects in the hierarchy (hide flags 60: kept, never
// saved, not editable); every other value hides them too (61). Each change
// switches the objects off and on again so that the views notice.
TEST_F(UIPanelTest, DebugInfoShowsOrHidesTheDrawCallObjects)
{
    MakeQuad("A", MaterialOf(kBaseShader, "One"), 0, 0.0f);
    MakeQuad("B", MaterialOf(kBaseShader, "Two"), 0, 100.0f);
    RunFrames(1);
    UIPanel* panel = PanelOfRoot();
    ASSERT_EQ(2, panel->DrawCallCount());
    ASSERT_EQ(1, panel->GetDebugInfo());
    std::vector<KemraEngine::GameObject*> objects;
    for (int32_t i = 0; i < panel->DrawCallCount(); ++i)
    {
        objects.push_back(panel->DrawCallAt(i)->get_gameObject());
        // Added after the panel made the objects, so each recorder sees only what happens to its
        // object from here on.
        objects.back()->AddComponent<ActivityRecorder>();
    }
    struct Row
    {
        int32_t debugInfo;
        int32_t hideFlags;
    };
    // The panel starts at 1 and each row differs from the value before it, so every row is a real
    // change. 0 and 3 show that the hidden flags do not belong to a single value.
    for (Row row : {Row{2, 60}, Row{0, 61}, Row{2, 60}, Row{3, 61}})
    {
        // Drops the entries of adding the recorders and of the previous row, so each row must
        // produce exactly one off and one on.
        Notifications().clear();
        panel->SetDebugInfo(row.debugInfo);
        EXPECT_EQ(row.debugInfo, panel->GetDebugInfo());
        for (KemraEngine::GameObject* object : objects)
        {
            const std::string name = covane::StringToUTF8(object->get_name());
            EXPECT_EQ(row.hideFlags, int32_t(object->get_hideFlags())) << name << " at " << row.debugInfo;
            EXPECT_TRUE(object->get_active()) << name << " at " << row.debugInfo;
            EXPECT_EQ((std::vector<std::string>{"OnDisable", "OnEnable"}), NotificationsOf(name))
                << name << " at " << row.debugInfo;
        }
    }
    // The value it already has leaves the objects alone.
    objects[0]->set_hideFlags(KemraEngine::HideFlags::None);
    Notifications().clear();
    panel->SetDebugInfo(3);
    // Still the value put there by hand; applying the setting again would have written 61.
    EXPECT_EQ(0, int32_t(objects[0]->get_hideFlags()));
    EXPECT_TRUE(Notifications().empty());
}

// An inactive panel object parks its draw calls 10000 below with their
// components off, and re-activation brings them back at once. A disabled
// panel component, or any disabling with releaseOnDisable, destroys them and
// forgets the nodes; enabling it again rebuilds them, so the widget is drawn.
TEST_F(UIPanelTest, DisablingAPanelParksOrReleasesItsDrawCalls)
{
    struct Row
    {
        bool deactivateObject;
        bool releaseOnDisable;
        bool parked;
    };
    // Only the first row parks. Disabling the component releases the draw calls even when
    // releaseOnDisable is off.
    for (Row row : {Row{true, false, true}, Row{true, true, false}, Row{false, false, false}, Row{false, true, false}})
    {
        const std::string name = std::string(row.deactivateObject ? "inactive object" : "disabled panel") +
                                 (row.releaseOnDisable ? ", releaseOnDisable" : "");
        m_Root = nullptr;
        KemraEngine::Material* material = MaterialOf(kBaseShader, "Kit");
        MakeQuad("A", material, 0, 0.0f);
        // Away from the origin, so that parking can be seen to shift y by 10000 relative to the
        // panel and to leave x at 5.
        TransformOf(m_Root)->set_position(Vector3(5.0f, 7.0f, 0.0f));
        RunFrames(1);
        UIPanel* panel = PanelOfRoot();
        panel->releaseOnDisable = row.releaseOnDisable;
        ASSERT_EQ(1, panel->DrawCallCount()) << name;
        UIDrawCall* drawCall = panel->DrawCallAt(0);
        // Reads through the draw call fetched above, so it may be used only while that object
        // lives: before the switch, and afterwards in the parked row alone.
        auto height = [&] { return drawCall->GetCachedTransform()->get_position().y; };
        ASSERT_EQ(7.0f, height()) << name;
        auto turn = [&](bool on) {
            if (row.deactivateObject)
                m_Root->set_active(on);
            else
                panel->set_enabled(on);
        };

        // A refill is pending when the panel goes.
        panel->MarkMaterialAsChanged(material, false);
        turn(false);
        if (row.parked)
        {
            ASSERT_TRUE(Game::IsLive(drawCall)) << name;
            // Checked without running a frame, so the move has to happen within the disabling
            // itself.
            EXPECT_EQ(7.0f - 10000.0f, height()) << name;
            EXPECT_EQ(5.0f, drawCall->GetCachedTransform()->get_position().x) << name;
            EXPECT_FALSE(drawCall->get_enabled()) << name;
            EXPECT_EQ(1, panel->NodeCount()) << name;
            // The pending refill stays queued while the panel is parked; a released panel drops it
            // along with its nodes.
            EXPECT_EQ(1, panel->changedMaterials->_size) << name;
        }
        else
        {
            EXPECT_FALSE(Game::IsLive(drawCall)) << name;
            EXPECT_EQ(0, panel->DrawCallCount()) << name;
            EXPECT_EQ(0, panel->NodeCount()) << name;
            EXPECT_EQ(0, panel->changedMaterials->_size) << name;
        }

        turn(true);
        if (row.parked)
        {
            EXPECT_EQ(7.0f, height()) << name << ": back before any late update";
            EXPECT_TRUE(drawCall->get_enabled()) << name;
        }
        RunFrames(1);
        ASSERT_EQ(1, panel->DrawCallCount()) << name;
        EXPECT_EQ(4u, VertexCount(Shown(panel->DrawCallAt(0)))) << name;
        // Asks the panel again, because after a release the old draw call is destroyed and a new
        // one has taken its place.
        EXPECT_EQ(7.0f, panel->DrawCallAt(0)->GetCachedTransform()->get_position().y) << name;
    }
}

// Bounds left of a 200 x 100 clip area move 50 to the right. The immediate
// move takes the bounds along; the animated one starts the spring towards the
// same place (which, until springs exist, arrives at once) and leaves them.
// Bounds inside already move nothing. Called as scripts call it.
TEST_F(UIPanelTest, ConstrainingMovesTheTargetAtOnceOrThroughTheSpring)
{
    MakeQuad("A", MaterialOf(kBaseShader, "Kit"), 0, 0.0f);
    KemraEngine::GameObject* content = MakeObject("Content", m_Root);
    RunFrames(1);
    UIPanel* panel = PanelOfRoot();
    panel->SetClipRange(Vector4(0.0f, 0.0f, 200.0f, 100.0f));
    // Looked up by name and by its three parameters, so the test also fails if the method is not
    // registered for scripts.
    const covane::Method* method =
        covane::ClassGetMethod(covane::ClassFromFullName(UIPanel::kScriptTypeName), "ConstrainTargetToBounds", 3);
    ASSERT_NE(nullptr, method);
    struct Row
    {
        const char* name;
        float centreX;
        bool immediate;
        bool moved;
        float centreAfter;
    };
    // The bounds are 100 wide and the area runs from -100 to 100. Centred on -100 they span -150
    // to -50 and need 50; centred on 0 they fit.
    for (Row row : {Row{"immediate", -100.0f, true, true, -50.0f}, Row{"spring", -100.0f, false, true, -100.0f},
             Row{"inside, immediate", 0.0f, true, false, 0.0f}, Row{"inside, spring", 0.0f, false, false, 0.0f}})
    {
        KemraEngine::Transform* target = TransformOf(content);
        // Every row starts from the same place, since the immediate row has already moved the
        // target to 60.
        target->set_localPosition(Vector3(10.0f, 20.0f, 0.0f));
        KemraEngine::Bounds bounds =
            KemraEngine::Bounds::Make(Vector3(row.centreX, 0.0f, 0.0f), Vector3(100.0f, 40.0f, 0.0f));
        bool immediate = row.immediate;
        // The target is an object reference and is passed as it is; the other two are values and
        // are passed by address. The call can thus write to the local bounds, whose centre is
        // checked below.
        void* args[] = {target, &bounds, &immediate};
        covane::Object* thrown = nullptr;
        covane::Object* result = covane::RuntimeInvoke(method, panel, args, 3, nullptr, &thrown);
        ASSERT_EQ(nullptr, thrown) << row.name;
        // The result comes back as a boxed bool. It tells whether a correction was needed, so it
        // is true for the spring row although the target has not moved yet.
        EXPECT_EQ(row.moved, *static_cast<bool*>(covane::UnboxValue(result))) << row.name;
        const Vector3 position = target->get_localPosition();
        // The animated branch leaves the target in place and starts its
        // spring towards the constrained position.
        const bool sprung = row.moved && !row.immediate;
        EXPECT_FLOAT_EQ(row.moved && row.immediate ? 60.0f : 10.0f, position.x) << row.name;
        EXPECT_FLOAT_EQ(20.0f, position.y) << row.name;
        SpringPosition* spring = content->GetComponent<SpringPosition>();
        // The spring component stays on the object after its row, so the later rows must check
        // that it is enabled and not just that it exists.
        EXPECT_EQ(sprung, Game::IsLive(spring) && spring->get_enabled()) << row.name;
        if (sprung)
        {
            // The spring's goal is where the immediate move would have ended: 10 + 50 = 60, with y
            // unchanged.
            EXPECT_EQ(Vector3(60.0f, 20.0f, 0.0f), spring->targetPosition) << row.name;
            EXPECT_EQ(13.0f, spring->springStrength) << row.name;
            EXPECT_TRUE(spring->useRealTime && !spring->useWorldSpace) << row.name;
            // Switched off so that the rows after it start without a running spring.
            spring->set_enabled(false);
        }
        EXPECT_FLOAT_EQ(row.centreAfter, bounds.get_center().x) << row.name;
        EXPECT_FLOAT_EQ(0.0f, bounds.get_center().y) << row.name;
    }
}

// A widget on the panel's own object can have no node: the error names its
// path, points at the widget's object, and the widget is not drawn.
TEST_F(UIPanelTest, AWidgetOnThePanelsOwnObjectIsNamedInAnErrorAndNotDrawn)
{
    KemraEngine::Material* material = MaterialOf(kBaseShader, "Kit");
    MakeQuad("A", material, 0, 0.0f);
    UIPanel* inner = MakeWith<UIPanel>("Inner", m_Root);
    RunFrames(1);
    LogCapture log;
    // The widget shares its object with the panel and does not sit below it, which is the case the
    // error is for.
    QuadWidget* own = inner->get_gameObject()->AddComponent<QuadWidget>();
    own->set_material(material);
    // Two frames, so that an error repeated each frame would show up as a second entry.
    RunFrames(2);
    EXPECT_TRUE(KemraEngine::Object::op_Equality(own->panel.Get(), inner));
    ASSERT_EQ(1u, log.CountContaining("\"UI Root/Inner\"")) << "once, with the hierarchy path";
    for (const LogCapture::Entry& entry : log.Entries())
    {
        if (entry.message.find("\"UI Root/Inner\"") == std::string::npos)
            continue;
        EXPECT_EQ(kLogTypeError, LogTypeFromMode(entry.mode)) << entry.message;
        // The entry points at the game object, the place where someone has to move the widget, and
        // not at the panel or the widget component.
        EXPECT_EQ(own->get_gameObject()->GetInstanceID(), entry.instanceID) << entry.message;
    }
    EXPECT_EQ(0, inner->WidgetCount());
    EXPECT_EQ(0, inner->NodeCount());
    EXPECT_EQ(0, inner->DrawCallCount());
    // The outer panel must not adopt the refused widget: it still draws A's four vertices alone.
    ASSERT_EQ(1, PanelOfRoot()->DrawCallCount());
    EXPECT_EQ(4u, VertexCount(Shown(PanelOfRoot()->DrawCallAt(0))));
}

// A widget whose node vanished is named in an error pointing at the panel
// when its material is filled; the rest of the material is still drawn.
TEST_F(UIPanelTest, AWidgetWhoseNodeVanishedIsNamedInAnErrorAndSkipped)
{
    KemraEngine::Material* material = MaterialOf(kBaseShader, "Kit");
    MakeQuad("A", material, 0, 0.0f);
    QuadWidget* b = MakeQuad("B", material, 1, 100.0f);
    RunFrames(1);
    UIPanel* panel = PanelOfRoot();
    ASSERT_EQ(8u, VertexCount(Shown(panel->DrawCallAt(0))));
    // Takes the node away while the widget itself stays enabled, so the next fill comes across a
    // widget without a node.
    panel->RemoveTransform(TransformOf(b));
    ASSERT_EQ(nullptr, panel->GetNode(TransformOf(b)));
    LogCapture log;
    // Nothing else asks for a refill here, and the missing node is reported during a fill.
    panel->MarkMaterialAsChanged(material, false);
    RunFrames(1);
    ASSERT_EQ(1u, log.CountContaining("\"UI Root/B\""));
    for (const LogCapture::Entry& entry : log.Entries())
    {
        if (entry.message.find("\"UI Root/B\"") == std::string::npos)
            continue;
        EXPECT_EQ(kLogTypeError, LogTypeFromMode(entry.mode)) << entry.message;
        // Here the entry points at the panel component, unlike the error for a widget on the
        // panel's own object.
        EXPECT_EQ(panel->GetInstanceID(), entry.instanceID) << entry.message;
    }
    ASSERT_EQ(1, panel->DrawCallCount());
    const std::vector<float> xs = XsOf(Shown(panel->DrawCallAt(0)));
    ASSERT_EQ(4u, xs.size());
    EXPECT_LT(xs[0], 50.0f) << "A is the one drawn";
}

// A static panel does not notice a widget that moves by itself until a widget
// is added or culling pauses or resumes (the first clip change does not pause
// it); a panel that is not static notices at the next frame.
TEST_F(UIPanelTest, AStaticPanelNoticesAMoveOnlyWhenAWidgetIsAddedOrCullingChanges)
{
    enum class Trigger
    {
        None,
        AddWidget,
        PauseCulling,
        ResumeCulling,
    };
    struct Row
    {
        const char* name;
        bool widgetsAreStatic;
        Trigger trigger;
    };
    for (Row row : {Row{"not static", false, Trigger::None}, Row{"widget added", true, Trigger::AddWidget},
             Row{"culling paused", true, Trigger::PauseCulling}, Row{"culling resumed", true, Trigger::ResumeCulling}})
    {
        m_Root = nullptr;
        KemraEngine::Material* material = MaterialOf(kBaseShader, "Kit");
        QuadWidget* a = MakeQuad("A", material, 0, 0.0f);
        UIPanel* panel = PanelOfRoot();
        // Set before the first frame, so the panel has not yet run with the other setting.
        panel->widgetsAreStatic = row.widgetsAreStatic;
        RunFrames(1);
        ASSERT_EQ(1, panel->DrawCallCount()) << row.name;
        const float before = XsOf(Shown(panel->DrawCallAt(0)))[0];
        // Goes back to the panel each time, because the meshes alternate. A has the lowest depth,
        // so its corner stays at index 0 even after B is added.
        auto firstX = [&] { return XsOf(Shown(panel->DrawCallAt(0)))[0]; };
        if (row.trigger == Trigger::ResumeCulling)
        {
            // Two changes start the pause, and the frame after them lets the panel enter it before
            // the widget moves. What is left to notice later is then only the end of the pause.
            panel->SetClipRange(Vector4(0.0f, 0.0f, 400.0f, 200.0f));
            panel->SetClipRange(Vector4(10.0f, 0.0f, 400.0f, 200.0f));
            RunFrames(1);
        }
        TransformOf(a)->set_localPosition(Vector3(30.0f, 0.0f, 0.0f));
        // Short enough for the resume row to stay paused: with the frame above, 3 / 64 s is about
        // 0.05 s, well under 0.15 s.
        RunFrames(2);
        if (row.trigger == Trigger::None)
        {
            EXPECT_FLOAT_EQ(before + 30.0f, firstX()) << row.name;
            continue;
        }
        EXPECT_FLOAT_EQ(before, firstX()) << row.name << ": not noticed yet";
        switch (row.trigger)
        {
        case Trigger::AddWidget:
            // The new widget sits at 100 with a higher depth, so it cannot be mistaken for A; its
            // arrival makes the panel look at the existing transforms again.
            MakeQuad("B", material, 1, 100.0f);
            RunFrames(1);
            break;
        case Trigger::PauseCulling:
            panel->SetClipRange(Vector4(0.0f, 0.0f, 400.0f, 200.0f));
            RunFrames(1);
            EXPECT_FLOAT_EQ(before, firstX()) << row.name << ": the first change does not pause";
            // The second change starts the pause, and going into it is enough for the earlier move
            // to be picked up.
            panel->SetClipRange(Vector4(10.0f, 0.0f, 400.0f, 200.0f));
            RunFrames(1);
            break;
        // Only the resume row gets here, since the row without a trigger has already left the loop
        // body.
        default:
            // The pause of 0.15 s is over within 10 frames of 1/64 s.
            RunFrames(10);
            break;
        }
        EXPECT_FLOAT_EQ(before + 30.0f, firstX()) << row.name;
    }
}
}
}
