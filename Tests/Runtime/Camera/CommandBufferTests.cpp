/*
 * These tests record commands into a buffer's byte stream, run it against a recording device and
 * check what came out: property values, draws, active targets, plug-in events and log messages.
 * Several build damaged streams by cutting or patching recorded bytes, since the recorders
 * themselves write whole records. Plug-in events serve as probes: their callback runs in the
 * middle of a buffer and shows how far execution got and which target was active. Errors are
 * logged once per message, so tests that expect one per run give each buffer its own name. The
 * device, the capabilities and the current camera are shared state, which each test or the fixture
 * puts back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Graphics/TestShaderSource.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// Where plug-in callbacks leave their event numbers. It is set for the length of a test and null
// outside, when events are ignored.
std::vector<int>* s_PluginEvents = nullptr;
// Buffers take a plain function pointer, which cannot carry a fixture along, so the callback
// reaches the running test's list through the static pointer.
void RecordPluginEvent(int eventID)
{
    if (s_PluginEvents != nullptr)
        s_PluginEvents->push_back(eventID);
}

// The new buffer starts with one reference, which belongs to the caller and is given back with
// Release under the same memory label.
RenderingCommandBuffer* NewBuffer(const char* name)
{
    RenderingCommandBuffer* buffer = KEMRA_NEW(RenderingCommandBuffer, kMemRenderer)();
    buffer->SetName(name);
    return buffer;
}

// Runs each test against a recording device and makes sure a temporary texture pool exists.
class CommandBufferTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        // The device is a member of the fixture, so the previous one has to be put back before the
        // fixture is destroyed.
        m_Previous = SetGfxDevice(&m_Device);
        GraphicsCaps& caps = GetGraphicsCaps();
        m_SavedRenderToTexture = caps.hasRenderToTexture;
        caps.hasRenderToTexture = true;
        // Remembers whether the pool was already there, so that TearDown destroys just a pool this
        // fixture created.
        m_OwnPool = GetTemporaryRenderTexturePool() == nullptr;
        if (m_OwnPool)
            TemporaryRenderTexturePool::Create();
        s_PluginEvents = &m_PluginEvents;
    }
    void TearDown() override
    {
        s_PluginEvents = nullptr;
        if (m_OwnPool)
        {
            // Textures still held go back before the pool itself is destroyed.
            GetTemporaryRenderTexturePool()->ReleaseAll();
            TemporaryRenderTexturePool::Destroy();
        }
        GetGraphicsCaps().hasRenderToTexture = m_SavedRenderToTexture;
        // The base class cleans up while the recording device is still current; the previous
        // device returns after that.
        CameraFixture::TearDown();
        SetGfxDevice(m_Previous);
    }

    RecordingGfxDevice m_Device{kGfxRendererNull};
    GfxDevice* m_Previous = nullptr;
    bool m_SavedRenderToTexture = false;
    bool m_OwnPool = false;
    std::vector<int> m_PluginEvents;
};

// Each recorder writes its record at a 4-byte boundary, code first, in the
// stream's fixed size.
TEST_F(CommandBufferTest, EachRecordHasItsCodeAndSize)
{
    const float red[4] = {1, 0, 0, 1};
    struct Case
    {
        const char* what;
        // A plain function pointer works because the lambdas capture nothing; the colour is passed
        // in for that reason.
        void (*record)(RenderingCommandBuffer&, const float*);
        uint32_t code;
        size_t size;
    };
    // Sizes include the 4-byte code: a global float is 4 + 4 + 4 = 12, a vector 4 + 4 + 16 = 24, a
    // matrix 4 + 4 + 64 = 72. Blit takes 34 bytes, which is not a multiple of four, so a record
    // after it needs two bytes of padding before it can start.
    const Case cases[] = {
        {"DrawRenderer", [](RenderingCommandBuffer& b, const float*) { b.RecordDrawRenderer(1, 2, 0, -1); }, 0, 16},
        {"DrawMesh", [](RenderingCommandBuffer& b, const float*) { b.RecordDrawMesh(Matrix4x4f::Identity(), 1, 2, 0, 0); },
            1, 84},
        {"DrawProcedural",
            [](RenderingCommandBuffer& b, const float*) {
                b.RecordDrawProcedural(Matrix4x4f::Identity(), 2, -1, kPrimitiveTriangles, 3, 1);
            },
            2, 92},
        {"DrawProceduralIndirect",
            [](RenderingCommandBuffer& b, const float*) {
                b.RecordDrawProceduralIndirect(Matrix4x4f::Identity(), 2, -1, kPrimitiveTriangles, 5, 16);
            },
            3, 92},
        {"SetRenderTarget",
            [](RenderingCommandBuffer& b, const float*) { b.RecordSetRenderTarget(RenderTargetRef::Builtin(2)); }, 4, 24},
        {"SetRenderTargets",
            [](RenderingCommandBuffer& b, const float*) {
                const RenderTargetRef colors[2] = {RenderTargetRef::Builtin(2), RenderTargetRef::Temporary(7)};
                b.RecordSetRenderTargets(2, colors, RenderTargetRef::Builtin(2));
            },
            5, 124},
        {"Blit",
            [](RenderingCommandBuffer& b, const float*) {
                b.RecordBlit(RenderTargetRef::Builtin(1), RenderTargetRef::Temporary(7));
            },
            6, 34},
        {"ClearRenderTarget", [](RenderingCommandBuffer& b, const float* c) { b.RecordClearRenderTarget(true, true, c); },
            7, 32},
        {"GetTemporaryRT", [](RenderingCommandBuffer& b, const float*) { b.RecordGetTemporaryRT(7, 16, 16); }, 8, 36},
        {"ReleaseTemporaryRT", [](RenderingCommandBuffer& b, const float*) { b.RecordReleaseTemporaryRT(7); }, 9, 8},
        {"SetGlobalFloat", [](RenderingCommandBuffer& b, const float*) { b.RecordSetGlobalFloat(5, 1.5f); }, 10, 12},
        {"SetGlobalVector",
            [](RenderingCommandBuffer& b, const float*) { b.RecordSetGlobalVector(5, Vector4f(1, 2, 3, 4)); }, 11, 24},
        {"SetGlobalMatrix",
            [](RenderingCommandBuffer& b, const float*) { b.RecordSetGlobalMatrix(5, Matrix4x4f::Identity()); }, 12, 72},
        {"SetGlobalTexture",
            [](RenderingCommandBuffer& b, const float*) { b.RecordSetGlobalTexture(5, RenderTargetRef::Temporary(7)); },
            13, 20},
        {"IssuePluginEvent",
            [](RenderingCommandBuffer& b, const float*) { b.RecordIssuePluginEvent(&RecordPluginEvent, 3); }, 15, 16},
    };
    for (const Case& c : cases)
    {
        RenderingCommandBuffer buffer;
        // A one-byte-off start proves the record begins aligned.
        buffer.RecordSetGlobalFloat(1, 0.0f);
        // Sizes are measured from here, which leaves the leading record out of them.
        const size_t start = buffer.GetStream().size();
        c.record(buffer, red);
        const dynamic_array<uint8_t>& stream = buffer.GetStream();
        uint32_t code = 0;
        // Copied out because the stream is plain bytes, not an array of integers.
        std::memcpy(&code, stream.data() + start, 4);
        EXPECT_EQ(c.code, code) << c.what;
        EXPECT_EQ(c.size, stream.size() - start) << c.what;
    }
}

TEST_F(CommandBufferTest, SetGlobalFloatIsTwelveLittleEndianBytes)
{
    RenderingCommandBuffer buffer;
    buffer.RecordSetGlobalFloat(5, 1.5f);
    // The three values in recording order, low byte first: code 10, name 5, and 1.5f, whose bits
    // are 0x3fc00000.
    const uint8_t expected[] = {0x0a, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0xc0, 0x3f};
    ASSERT_EQ(sizeof(expected), buffer.GetStream().size());
    EXPECT_EQ(0, std::memcmp(expected, buffer.GetStream().data(), sizeof(expected)));
}

TEST_F(CommandBufferTest, ExecutingSetsGlobalValuesAndRestoresThePassStencilFlag)
{
    ShaderPassContext context;
    context.applyStencil = 0;
    const int floatName = FastPropertyName::IDFromName("_CommandBufferFloat");
    const int vectorName = FastPropertyName::IDFromName("_CommandBufferVector");
    RenderingCommandBuffer buffer;
    buffer.SetName("Globals");
    buffer.RecordSetGlobalFloat(floatName, 2.5f);
    buffer.RecordSetGlobalVector(vectorName, Vector4f(1, 2, 3, 4));
    buffer.Execute(context);
    const ShaderPropertySheet& sheet = context.properties;
    // Values set by a buffer land in the property sheet of the pass context it was run with, and
    // are looked up there by name and type.
    EXPECT_EQ(2.5f, sheet.GetFloatAt(sheet.FindPropertyPosition(floatName, ShaderPropertySheet::kFloat)));
    EXPECT_EQ(Vector4f(1, 2, 3, 4), sheet.GetVectorAt(sheet.FindPropertyPosition(vectorName, ShaderPropertySheet::kVector)));
    EXPECT_EQ(0u, context.applyStencil);
}

TEST_F(CommandBufferTest, AnEmptyBufferTouchesNoDevice)
{
    ShaderPassContext context;
    RenderingCommandBuffer buffer;
    // Forgets whatever was recorded earlier, so the check sees the calls of Execute alone.
    m_Device.calls.clear();
    buffer.Execute(context);
    EXPECT_TRUE(m_Device.calls.empty());
}

// Code 16 as the first record names previous command 16 and stops there.
TEST_F(CommandBufferTest, AnUnknownCodeLogsOnceAndEndsTheBuffer)
{
    ShaderPassContext context;
    RenderingCommandBuffer buffer;
    buffer.SetName("Unknown first");
    // One above 15, the highest code in the table of records above.
    const uint32_t code = 16;
    buffer.SetStream(reinterpret_cast<const uint8_t*>(&code), 4);
    RenderingCommandBuffer tail;
    // A valid event placed behind the unknown code. The length of an unknown record cannot be
    // known, so nothing after it can be read reliably, and the event must not run.
    tail.RecordIssuePluginEvent(&RecordPluginEvent, 1);
    dynamic_array<uint8_t> bytes;
    // The memory starts out unset; the two copies below fill it completely, 4 bytes of code and
    // then the tail.
    bytes.resize_uninitialized(4 + tail.GetStream().size());
    std::memcpy(bytes.data(), &code, 4);
    std::memcpy(bytes.data() + 4, tail.GetStream().data(), tail.GetStream().size());
    buffer.SetStream(bytes.data(), bytes.size());
    LogCapture log;
    buffer.Execute(context);
    // The second run meets the same error with the same text, and the log must still hold it once.
    buffer.Execute(context);
    EXPECT_EQ(1u, log.CountContaining("Unknown RenderingCommandBuffer command: 16 (previous command: 16) in Unknown first"));
    EXPECT_TRUE(m_PluginEvents.empty());
}

// A stream cut anywhere runs the whole records before the cut and logs the
// cut one, never reading past the end (the sanitizer runs hold that).
TEST_F(CommandBufferTest, AStreamCutAtEveryByteRunsOnlyItsWholeRecords)
{
    RenderingCommandBuffer whole;
    whole.RecordIssuePluginEvent(&RecordPluginEvent, 1);
    const size_t first = whole.GetStream().size();
    // A property block gives the mesh record a part of variable length, so some cuts fall inside
    // its data and not just inside its fixed fields.
    const uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    whole.RecordDrawMesh(Matrix4x4f::Identity(), 0, 0, 0, 0, block, 6);
    const size_t second = whole.GetStream().size();
    whole.RecordIssuePluginEvent(&RecordPluginEvent, 2);
    const size_t total = whole.GetStream().size();
    for (size_t cut = 0; cut < total; ++cut)
    {
        ShaderPassContext context;
        RenderingCommandBuffer buffer;
        // The buffer's name is part of the message, and a message is logged once; without a name
        // per cut, just the first cut would be seen in the log.
        buffer.SetName(("Cut at " + std::to_string(cut)).c_str());
        buffer.SetStream(whole.GetStream().data(), cut);
        m_PluginEvents.clear();
        LogCapture log;
        buffer.Execute(context);
        // Event 1 runs as soon as its record is whole. Event 2 closes the stream, so no cut in
        // this loop leaves it complete.
        EXPECT_EQ(cut >= first ? std::vector<int>{1} : std::vector<int>{}, m_PluginEvents) << cut;
        // A cut at 0 or exactly between two records leaves a valid, shorter stream and logs
        // nothing.
        EXPECT_EQ(cut == 0 || cut == first || cut == second ? 0u : 1u, log.CountContaining("RenderingCommandBuffer: truncated command"))
            << cut;
    }
    ShaderPassContext context;
    m_PluginEvents.clear();
    // The uncut stream is the control: both events run, in order, around the mesh draw.
    whole.Execute(context);
    EXPECT_EQ((std::vector<int>{1, 2}), m_PluginEvents);
}

// Runs of global floats, broken by another record and cut at every byte: the
// floats of the whole records before the cut are set, in order, and a cut
// inside a float record is logged like any other.
TEST_F(CommandBufferTest, RunsOfGlobalFloatsSetEveryWholeRecordBeforeACut)
{
    RenderingCommandBuffer whole;
    const struct
    {
        // Name 1 appears twice, before and after the vector, so the order of the writes can be
        // seen in its final value.
        int name;
        float value;
    } floats[] = {{1, 1.0f}, {2, 2.0f}, {3, 3.0f}, {1, 4.0f}, {4, 5.0f}};
    // The end of each record, the vector's included: 12, 24, 36, 60, 72 and 84.
    std::vector<size_t> ends;
    for (int i = 0; i < 5; ++i)
    {
        if (i == 3)
        {
            whole.RecordSetGlobalVector(9, Vector4f(1, 2, 3, 4));
            ends.push_back(whole.GetStream().size());
        }
        whole.RecordSetGlobalFloat(floats[i].name, floats[i].value);
        ends.push_back(whole.GetStream().size());
    }
    const size_t total = whole.GetStream().size();
    for (size_t cut = 0; cut <= total; ++cut)
    {
        ShaderPassContext context;
        RenderingCommandBuffer buffer;
        // Each error is logged once per message: a name of its own per cut.
        buffer.SetName(("Floats cut at " + std::to_string(cut)).c_str());
        buffer.SetStream(whole.GetStream().data(), cut);
        LogCapture log;
        buffer.Execute(context);
        // What the whole records before the cut leave each name with.
        float expected[5] = {0, 0, 0, 0, 0};
        bool set[5] = {false, false, false, false, false};
        // `record` counts records and `i` counts floats. The vector sits before float 3, so from
        // there on `record` is one ahead. At a cut of 71 name 1 still holds 1; from 72 on its
        // second record is whole and it holds 4.
        for (int i = 0, record = 0; i < 5; ++i, ++record)
        {
            if (i == 3)
                ++record;
            if (ends[size_t(record)] > cut)
                break;
            expected[floats[i].name] = floats[i].value;
            set[floats[i].name] = true;
        }
        for (int name = 1; name <= 4; ++name)
        {
            const int position = context.properties.FindPropertyPosition(name, ShaderPropertySheet::kFloat);
            // Checks absence as well as presence: a float whose record was cut must not appear in
            // the sheet at all.
            ASSERT_EQ(set[name], position >= 0) << "name " << name << " cut " << cut;
            if (position >= 0)
            {
                EXPECT_EQ(expected[name], context.properties.GetFloatAt(position)) << "name " << name << " cut " << cut;
            }
        }
        // 0 is named apart because the list holds the ends of records, not the start of the
        // stream.
        const bool onABoundary = cut == 0 || std::find(ends.begin(), ends.end(), cut) != ends.end();
        EXPECT_EQ(onABoundary ? 0u : 1u, log.CountContaining("RenderingCommandBuffer: truncated command")) << cut;
    }
}

TEST_F(CommandBufferTest, APluginEventWithoutACallbackIsSkippedWithAnError)
{
    ShaderPassContext context;
    RenderingCommandBuffer buffer;
    buffer.SetName("No callback");
    buffer.RecordIssuePluginEvent(nullptr, 4);
    // This record's size is known, unlike that of an unknown code, so a null callback costs just
    // its own command and event 5 still runs.
    buffer.RecordIssuePluginEvent(&RecordPluginEvent, 5);
    LogCapture log;
    buffer.Execute(context);
    EXPECT_EQ(1u, log.CountContaining("RenderingCommandBuffer: plug-in event 4 without a callback in No callback"));
    EXPECT_EQ(std::vector<int>{5}, m_PluginEvents);
}

TEST_F(CommandBufferTest, ProceduralDrawsDrawEachPassWithoutGeometryAndRefuseBadFields)
{
    const int savedApiLevel = GetGraphicsCaps().gles.apiLevel;
    GetGraphicsCaps().gles.apiLevel = 1;
    Shader* shader = NewTestShader("Shader \"Test/TwoPasses\" { SubShader { Pass { " KEMRA_TEST_PROGRAMS " } "
                                   "Pass { " KEMRA_TEST_PROGRAMS " } } }");
    Material* material = Material::CreateMaterial(shader, 0);
    // The rows below rely on exactly two passes: 0 and 1 are valid, and 2 is the first index out
    // of range.
    ASSERT_EQ(2, material->GetPassCount());
    ShaderPassContext context;
    RenderingCommandBuffer buffer;
    buffer.SetName("Procedural");
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(1, 2, 3));
    const int32_t materialID = material->GetInstanceID();
    // Pass -1 means one draw for each pass, so this record gives two equal draws, while the next
    // one names pass 1 and gives a single draw.
    buffer.RecordDrawProcedural(matrix, materialID, -1, kPrimitiveTriangles, 3, 2);
    buffer.RecordDrawProcedural(matrix, materialID, 1, kPrimitivePoints, 5, 1);
    // From here three records must draw nothing: topology 9, pass 2 of a two-pass material, and a
    // material ID of 0.
    buffer.RecordDrawProcedural(matrix, materialID, 0, 9, 3, 1);
    buffer.RecordDrawProcedural(matrix, materialID, 2, kPrimitiveTriangles, 3, 1);
    buffer.RecordDrawProcedural(matrix, 0, 0, kPrimitiveTriangles, 3, 1);
    // Indirect: the argument buffer and offset reach the device as recorded.
    buffer.RecordDrawProceduralIndirect(matrix, materialID, -1, kPrimitiveLines, 7, 32);
    buffer.RecordDrawProceduralIndirect(matrix, materialID, 0, 11, 7, 0);
    LogCapture log;
    buffer.Execute(context);
    typedef RecordingGfxDevice::NullGeometryDraw Draw;
    // Two draws from pass -1 and one from the named pass; the refused records leave no gap and do
    // not stop the ones after them.
    const std::vector<Draw> expected = {{kPrimitiveTriangles, 3, 2}, {kPrimitiveTriangles, 3, 2}, {kPrimitivePoints, 5, 1}};
    EXPECT_EQ(expected, m_Device.nullGeometryDraws);
    const std::vector<Draw> indirect = {{kPrimitiveLines, 7, 32}, {kPrimitiveLines, 7, 32}};
    EXPECT_EQ(indirect, m_Device.nullGeometryIndirectDraws);
    EXPECT_EQ(1u, log.CountContaining("RenderingCommandBuffer: invalid topology 11 in DrawProceduralIndirect"));
    EXPECT_EQ(1u, log.CountContaining("RenderingCommandBuffer: invalid topology 9 in DrawProcedural"));
    EXPECT_EQ(1u, log.CountContaining("RenderingCommandBuffer: invalid pass index 2 in DrawProcedural"));
    // The material goes first, because it was created from the shader.
    DestroyObjectImmediate(material, false);
    DestroyObjectImmediate(shader, false);
    GetGraphicsCaps().gles.apiLevel = savedApiLevel;
}

// A draw's property block reaches the device before each of its passes,
// with the recorded values; a draw without one hands nothing over.
TEST_F(CommandBufferTest, ADrawHandsItsPropertyBlockToTheDeviceForEachPass)
{
    const int savedApiLevel = GetGraphicsCaps().gles.apiLevel;
    GetGraphicsCaps().gles.apiLevel = 1;
    Shader* shader = NewTestShader("Shader \"Test/TwoPasses\" { SubShader { Pass { " KEMRA_TEST_PROGRAMS " } "
                                   "Pass { " KEMRA_TEST_PROGRAMS " } } }");
    Material* material = Material::CreateMaterial(shader, 0);
    const int colorID = FastPropertyName::IDFromName("_Color");
    ShaderPropertySheet properties;
    properties.SetVector(colorID, Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    // The sheet gives its streamed size before it is written, so the block is allocated to fit
    // exactly.
    std::vector<uint8_t> block(properties.GetStreamedSize());
    properties.WriteToStream(block.data());

    std::vector<Vector4f> handed;
    // A missing sheet or a missing colour becomes (-1, -1, -1, -1), so an unexpected call shows up
    // as a wrong entry instead of going unnoticed.
    m_Device.onPerObjectProperties = [&](const ShaderPropertySheet* sheet) {
        const int index = sheet != nullptr ? sheet->FindPropertyIndex(colorID, ShaderPropertySheet::kVector) : -1;
        handed.push_back(index >= 0 ? sheet->GetValueAt<Vector4f>(index) : Vector4f(-1, -1, -1, -1));
    };
    RenderingCommandBuffer buffer;
    buffer.SetName("Blocks");
    buffer.RecordDrawProcedural(Matrix4x4f::Identity(), material->GetInstanceID(), -1, kPrimitiveTriangles, 3, 1,
        block.data(), int32_t(block.size()));
    // Drawn without a block: it adds a third draw, but no third entry in `handed`.
    buffer.RecordDrawProcedural(Matrix4x4f::Identity(), material->GetInstanceID(), 0, kPrimitiveTriangles, 3, 1);
    ShaderPassContext context;
    buffer.Execute(context);
    // The callback refers to local variables of this test and must be gone before they are.
    m_Device.onPerObjectProperties = nullptr;

    EXPECT_EQ(3u, m_Device.nullGeometryDraws.size());
    const std::vector<Vector4f> expected(2, Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(expected, handed);
    DestroyObjectImmediate(material, false);
    DestroyObjectImmediate(shader, false);
    GetGraphicsCaps().gles.apiLevel = savedApiLevel;
}

// Temporaries are held by name; a release moves the last into the hole; an
// unknown name does nothing; the rest go back to the pool at the end.
TEST_F(CommandBufferTest, TemporariesAreHeldByNameUntilReleased)
{
    Camera& camera = MakeCamera("Temporaries");
    // Temporaries are requested with a camera current; the last line of the test clears it again.
    GetRenderManager().SetCurrentCamera(&camera);
    TemporaryRenderTexturePool& pool = *GetTemporaryRenderTexturePool();
    const size_t inUse = pool.GetInUseCount();
    ShaderPassContext context;
    RenderingCommandBuffer buffer;
    buffer.SetName("Temporaries");
    for (int name : {101, 102, 103})
        buffer.RecordGetTemporaryRT(name, 8, 8);
    // 999 was not requested, so this release must leave the three held textures alone.
    buffer.RecordReleaseTemporaryRT(999);
    buffer.RecordReleaseTemporaryRT(101);
    buffer.Execute(context);
    ASSERT_EQ(2u, buffer.GetTemporaryCount());
    // Releasing 101 frees slot 0, and 103, the last entry, moves there while 102 keeps slot 1.
    // Code that uses the indices must not expect the order of the requests to survive a release.
    EXPECT_EQ(103, buffer.GetTemporaryNameID(0));
    EXPECT_EQ(102, buffer.GetTemporaryNameID(1));
    EXPECT_EQ(inUse + 2, pool.GetInUseCount());
    // Getting a temporary also publishes it as a global texture under its name.
    EXPECT_GE(context.properties.FindPropertyPosition(103, ShaderPropertySheet::kTexture), 0);

    // A copy holds none of them, so only the original gives them back.
    RenderingCommandBuffer copy(buffer);
    EXPECT_EQ(0u, copy.GetTemporaryCount());
    EXPECT_EQ(buffer.GetStream().size(), copy.GetStream().size());
    EXPECT_EQ(1, copy.GetRefCount());
    LogCapture log;
    // The copy is released first: were it to hold the same textures, the original's release would
    // be the second one and log an error.
    copy.ReleaseTemporaries();
    buffer.ReleaseTemporaries();
    EXPECT_EQ(inUse, pool.GetInUseCount());
    EXPECT_EQ(0u, log.CountContaining("Attempting to release RenderTexture"));
    GetRenderManager().SetCurrentCamera(nullptr);
}

// By name: a temporary the buffer does not hold fails with the warning once;
// built-in types 1 and 2 may stand for the back buffer, the others must exist.
TEST_F(CommandBufferTest, UnresolvedTargetsWarnOnceAndSkipTheCommand)
{
    Camera& camera = MakeCamera("Resolve");
    GetRenderManager().SetCurrentCamera(&camera);
    const int name = FastPropertyName::IDFromName("_MissingTemporary");
    RenderingCommandBuffer buffer;
    buffer.SetName("Resolving");
    RenderTexture* texture = nullptr;
    LogCapture log;
    // Type 0 with no name (-1) resolves without a lookup, unlike the named requests that follow.
    EXPECT_TRUE(buffer.ResolveRenderTarget(0, -1, "SetRenderTarget", texture));
    EXPECT_FALSE(buffer.ResolveRenderTarget(0, name, "SetRenderTarget", texture));
    // The same request again: it fails again, but its warning is not repeated.
    EXPECT_FALSE(buffer.ResolveRenderTarget(0, name, "SetRenderTarget", texture));
    EXPECT_EQ(1u, log.CountContaining("CommandBuffer: temporary render texture _MissingTemporary not found while "
                                      "executing Resolving (SetRenderTarget)"));
    EXPECT_TRUE(buffer.ResolveRenderTarget(1, -1, "Blit source", texture));
    EXPECT_TRUE(buffer.ResolveRenderTarget(2, -1, "Blit source", texture));
    // The message names the type, so 3 and 9 each get one warning of their own.
    for (int type : {3, 9})
    {
        EXPECT_FALSE(buffer.ResolveRenderTarget(type, -1, "Blit source", texture)) << type;
        EXPECT_EQ(1u, log.CountContaining("CommandBuffer: built-in render texture type " + std::to_string(type) +
                                          " not found while executing Resolving (Blit source)"));
    }
    GetRenderManager().SetCurrentCamera(nullptr);
}

// A buffer that changes targets leaves the previous ones active.
TEST_F(CommandBufferTest, ChangedRenderTargetsAreRestoredAfterwards)
{
    RenderTexture& before = MakeTexture(16, 16);
    RenderTexture& inside = MakeTexture(8, 8);
    // A reference into the shared table. Support is claimed just while the textures are created,
    // and put back before the assertion, which may leave the test early.
    bool& supported = GetGraphicsCaps().supportsRenderTextureFormat[before.GetColorFormat()];
    const bool savedSupported = supported;
    supported = true;
    const bool created = before.Create() && inside.Create();
    supported = savedSupported;
    ASSERT_TRUE(created);
    RenderTexture::SetActive(&before);
    ShaderPassContext context;
    RenderingCommandBuffer buffer;
    buffer.SetName("Targets");
    buffer.RecordSetRenderTarget(RenderTargetRef::Texture(inside.GetInstanceID()));
    // Runs inside the buffer, after the target change, and notes the active width: 8 means the
    // recorded target was in force at that moment, and 0 would mean none was.
    buffer.RecordIssuePluginEvent([](int) { s_PluginEvents->push_back(RenderTexture::GetActive() != nullptr ? RenderTexture::GetActive()->GetWidth() : 0); }, 0);
    buffer.Execute(context);
    EXPECT_EQ(std::vector<int>{8}, m_PluginEvents);
    EXPECT_EQ(&before, RenderTexture::GetActive());
    // Leaves no texture of this test active after it ends.
    RenderTexture::SetActive(nullptr);
}

// Several targets at once: a count outside 1..8 is refused with an error; one
// unresolved colour target leaves the targets as they were; resolved ones
// become active together.
TEST_F(CommandBufferTest, SetRenderTargetsActivatesOnlyWhenEveryTargetResolves)
{
    RenderTexture& before = MakeTexture(16, 16);
    RenderTexture& first = MakeTexture(8, 8);
    RenderTexture& second = MakeTexture(8, 8);
    bool& supported = GetGraphicsCaps().supportsRenderTextureFormat[before.GetColorFormat()];
    const bool savedSupported = supported;
    supported = true;
    const bool created = before.Create() && first.Create() && second.Create();
    supported = savedSupported;
    ASSERT_TRUE(created);
    // The probe for each case: 8 is the width of the new targets, and 16 that of the texture
    // active before.
    const auto activeWidth = [](int) {
        s_PluginEvents->push_back(RenderTexture::GetActive() != nullptr ? RenderTexture::GetActive()->GetWidth() : 0);
    };
    const RenderTargetRef depth = RenderTargetRef::Texture(first.GetInstanceID());
    struct Case
    {
        int count;
        RenderTargetRef second;
        int activeWidth;
        const char* message;
    };
    // Each case gives the count to patch in, the second colour target, the width expected inside
    // the buffer, and the message, or null where none is looked for.
    const Case cases[] = {
        {2, RenderTargetRef::Texture(second.GetInstanceID()), 8, nullptr},
        {2, RenderTargetRef::Temporary(FastPropertyName::IDFromName("_NotHeld")), 16,
            "CommandBuffer: temporary render texture _NotHeld not found"},
        {0, RenderTargetRef(), 16, "RenderingCommandBuffer: 0 colour targets in SetRenderTargets of Targets 0"},
        {9, RenderTargetRef(), 16, "RenderingCommandBuffer: 9 colour targets in SetRenderTargets of Targets 9"},
    };
    for (const Case& c : cases)
    {
        RenderTexture::SetActive(&before);
        const RenderTargetRef colors[2] = {RenderTargetRef::Texture(first.GetInstanceID()), c.second};
        RenderingCommandBuffer buffer;
        buffer.SetName(("Targets " + std::to_string(c.count)).c_str());
        // Recorded with a valid count of 2 in each case; the wrong counts are written into the
        // bytes afterwards, so it is execution that has to refuse them.
        buffer.RecordSetRenderTargets(2, colors, depth);
        // The count sits right after the code.
        dynamic_array<uint8_t> bytes;
        bytes.resize_uninitialized(buffer.GetStream().size());
        std::memcpy(bytes.data(), buffer.GetStream().data(), bytes.size());
        const int32_t count = c.count;
        // Offset 4 skips the 32-bit code.
        std::memcpy(bytes.data() + 4, &count, 4);
        buffer.SetStream(bytes.data(), bytes.size());
        // Appended behind the patched record, so a refused command is also shown not to end the
        // buffer.
        buffer.RecordIssuePluginEvent(activeWidth, 0);
        m_PluginEvents.clear();
        LogCapture log;
        ShaderPassContext context;
        buffer.Execute(context);
        EXPECT_EQ(std::vector<int>{c.activeWidth}, m_PluginEvents) << c.count;
        // Holds for each case, whether the targets were changed or the command was refused.
        EXPECT_EQ(&before, RenderTexture::GetActive()) << c.count;
        if (c.message != nullptr)
        {
            EXPECT_EQ(1u, log.CountContaining(c.message)) << c.message;
        }
    }
    RenderTexture::SetActive(nullptr);
}

// Lists hold one reference per entry; a light has four events; a copy holds
// copies of its own.
TEST_F(CommandBufferTest, EventListsHoldReferencesAndCopyDeep)
{
    CommandBufferEventLists* lights = CreateCommandBufferEventLists(CommandBufferEventLists::kLightEventCount);
    RenderingCommandBuffer* buffer = NewBuffer("Shared");
    buffer->RecordIssuePluginEvent(&RecordPluginEvent, 7);
    EXPECT_TRUE(lights->AddCommandBuffer(kLightEventAfterShadowMap, buffer));
    // The same buffer may stand in a list twice, and it then runs twice.
    EXPECT_TRUE(lights->AddCommandBuffer(kLightEventAfterShadowMap, buffer));
    // Events run from 0 to 3, so 4 is refused and takes no reference. The count is 3: the
    // creator's own and one for each of the two entries.
    EXPECT_FALSE(lights->AddCommandBuffer(4, buffer));
    EXPECT_EQ(3, buffer->GetRefCount());

    CommandBufferEventLists* copy = CopyCommandBufferEventLists(*lights);
    ASSERT_EQ(2u, copy->GetList(kLightEventAfterShadowMap).size());
    EXPECT_NE(buffer, copy->GetList(kLightEventAfterShadowMap)[0]);
    // The copy made buffers of its own, so the original's count does not move.
    EXPECT_EQ(3, buffer->GetRefCount());
    ShaderPassContext context;
    ExecuteCommandBuffersForEvent(*copy, kLightEventAfterShadowMap, context);
    // The copied buffers carry the recorded stream and run by themselves, one event for each
    // entry.
    EXPECT_EQ((std::vector<int>{7, 7}), m_PluginEvents);

    // One call removes both entries of the buffer and drops both references, from 3 to the
    // creator's 1.
    lights->RemoveCommandBuffer(kLightEventAfterShadowMap, buffer);
    EXPECT_EQ(1, buffer->GetRefCount());
    EXPECT_TRUE(lights->GetList(kLightEventAfterShadowMap).empty());
    // Gives back the creator's reference, the last one, under the label the buffer was allocated
    // with.
    buffer->Release(kMemRenderer);
    DestroyCommandBufferEventLists(copy);
    DestroyCommandBufferEventLists(lights);
}
} // namespace
