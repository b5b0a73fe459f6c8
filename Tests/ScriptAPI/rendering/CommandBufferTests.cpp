// Command buffers from script: each recording member writes the same bytes as
// the engine's own recorder, a released buffer refuses every member, and the
// camera's and the light's lists hold their own references.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/CommandBuffer.h"
#include "ScriptAPI/rendering/MaterialPropertyBlock.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/ScriptAPI/rendering/RenderingWorld.h"

using namespace renderingtests;
namespace KE = KemraEngine;
namespace KR = KemraEngine::Rendering;

namespace
{
// The script object keeps the engine's buffer as an untyped pointer in m_Ptr, so this cast is
// where the two sides meet. The reference is borrowed and adds nothing to the reference count.
// Release sets m_Ptr to null, so a test must not call this afterwards.
RenderingCommandBuffer& Native(KR::CommandBuffer* buffer)
{
    return *static_cast<RenderingCommandBuffer*>(buffer->m_Ptr);
}

// Copies the stream into a vector, so that two recordings compare byte for byte with a plain
// EXPECT_EQ.
std::vector<uint8_t> Bytes(const RenderingCommandBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetStream().begin(), buffer.GetStream().end());
}

KE::Matrix4x4 ScriptMatrix()
{
    KE::Matrix4x4 m{};
    // Fills the sixteen floats in memory order from m00 with 0, 0.5, 1 up to 7.5. Each value
    // differs, so a transposed or shifted matrix changes the recorded bytes. This relies on the
    // fields lying next to each other as plain floats.
    for (int i = 0; i < 16; ++i)
        (&m.m00)[i] = float(i) * 0.5f;
    return m;
}

// The same sixteen values in the engine's matrix type. The bytes are copied without reordering, so
// the tests also rely on both types sharing one memory layout.
Matrix4x4f NativeMatrix()
{
    KE::Matrix4x4 m = ScriptMatrix();
    Matrix4x4f native;
    std::memcpy(&native, &m, sizeof(native));
    return native;
}

// A script RenderTargetIdentifier[] holding `targets`.
covane::Array* Identifiers(const std::vector<KR::RenderTargetIdentifier>& targets)
{
    covane::Array* array =
        covane::ArrayNew(covane::ClassFromFullName(KR::RenderTargetIdentifier::kScriptTypeName), int64_t(targets.size()));
    // The elements are value types stored inline in the script array, so one block copy fills it.
    // The native struct must therefore have the same size and field order as the script's element
    // type.
    std::memcpy(covane::ArrayElements(array), targets.data(), targets.size() * sizeof(KR::RenderTargetIdentifier));
    return array;
}

// Both recorders are given this function's address. These tests record the event and compare the
// bytes without executing the buffer, so the body can stay empty.
void PluginCallback(int) {}

class CommandBufferTests : public RenderingTest
{
protected:
    // Releases what NewBuffer handed out before the base class takes its world down. Releasing a
    // buffer twice raises nothing, but a test that releases one itself should still take it out of
    // the list.
    void TearDown() override
    {
        for (KR::CommandBuffer* buffer : m_Buffers)
            buffer->Release();
        RenderingTest::TearDown();
    }

    // The pointer goes into the list before the test sees it, so the buffer is released even when
    // an ASSERT ends the test early.
    KR::CommandBuffer* NewBuffer()
    {
        m_Buffers.push_back(KR::CommandBuffer::New());
        return m_Buffers.back();
    }

    // A material over an empty shader of the engine's.
    KE::Material* NewMaterial()
    {
        // Material::New wants a script shader, so the engine object is created first and then
        // wrapped. Both script objects go through Own, the shader before the material built on it.
        auto* shader = static_cast<::Shader*>(
            CreateObjectFromClassID(::Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        auto* script = Own(static_cast<KE::Shader*>(ScriptingObjectFromNative(shader)));
        return Own(KE::Material::New(script));
    }

    std::vector<KR::CommandBuffer*> m_Buffers;
};
}

// Each row runs a script member and the engine calls it should amount to, on two separate buffers,
// then compares the streams. To cover a new member, add a row with both halves; the loop at the
// end needs no change.
TEST_F(CommandBufferTests, EachMemberRecordsWhatTheEnginesRecorderWrites)
{
    KE::Material* material = NewMaterial();
    // The recorder takes objects as instance IDs and not as pointers. The expected halves
    // therefore pass this number for the material and 0 where the script passes a null mesh or
    // renderer.
    const int32_t materialID = material->GetInstanceID();
    // The same colour the ClearRenderTarget row makes with Color::Make(1, 0, 0, 0.5f). The alpha
    // of 0.5 differs from the other channels, so a lost or moved alpha would show.
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    const struct
    {
        const char* what;
        std::function<void(KR::CommandBuffer&)> script;
        std::function<void(RenderingCommandBuffer&)> engine;
    } cases[] = {
        {"DrawMesh, null mesh", [&](KR::CommandBuffer& b) { b.DrawMesh(nullptr, ScriptMatrix(), material, 1, -1); },
            [&](RenderingCommandBuffer& b) { b.RecordDrawMesh(NativeMatrix(), 0, materialID, 1, -1); }},
        {"DrawMesh with a property block, as it stood",
            [&](KR::CommandBuffer& b) {
                // The block is changed to white after the draw is recorded. The expected bytes
                // hold 0.25, 0.5, 0.75, so the draw must have copied the block's contents and not
                // kept a reference to it.
                KE::MaterialPropertyBlock* block = KE::MaterialPropertyBlock::New();
                block->SetColor(4, KE::Color::Make(0.25f, 0.5f, 0.75f, 1));
                b.DrawMeshWithProperties(nullptr, ScriptMatrix(), material, 1, -1, block);
                block->SetColor(4, KE::Color::Make(1, 1, 1, 1));
            },
            [&](RenderingCommandBuffer& b) {
                // Builds the expected block by hand: the colour goes in as a plain vector with its
                // numbers unconverted, then the sheet is written into a buffer of exactly its
                // streamed size. The hash is computed before the sheet is measured and written.
                ShaderPropertySheet sheet;
                sheet.SetVector(4, Vector4f(0.25f, 0.5f, 0.75f, 1));
                sheet.ComputeHash();
                std::vector<uint8_t> block(sheet.GetStreamedSize());
                sheet.WriteToStream(block.data());
                b.RecordDrawMesh(NativeMatrix(), 0, materialID, 1, -1, block.data(), int32_t(block.size()));
            }},
        {"DrawMesh with an empty or null block records none",
            [&](KR::CommandBuffer& b) {
                // An empty block and a null block must both give the plain draw without block
                // bytes. Two draws are still expected, because a missing block must not drop the
                // draw itself.
                b.DrawMeshWithProperties(nullptr, ScriptMatrix(), material, 1, -1, KE::MaterialPropertyBlock::New());
                b.DrawMeshWithProperties(nullptr, ScriptMatrix(), material, 1, -1, nullptr);
            },
            [&](RenderingCommandBuffer& b) {
                b.RecordDrawMesh(NativeMatrix(), 0, materialID, 1, -1);
                b.RecordDrawMesh(NativeMatrix(), 0, materialID, 1, -1);
            }},
        {"DrawProcedural",
            [&](KR::CommandBuffer& b) { b.DrawProcedural(ScriptMatrix(), material, -1, 5, 7, 3); },
            [&](RenderingCommandBuffer& b) { b.RecordDrawProcedural(NativeMatrix(), materialID, -1, 5, 7, 3); }},
        {"DrawRenderer", [&](KR::CommandBuffer& b) { b.DrawRenderer(nullptr, material, 2, 0); },
            [&](RenderingCommandBuffer& b) { b.RecordDrawRenderer(0, materialID, 2, 0); }},
        {"SetRenderTarget by name",
            [](KR::CommandBuffer& b) { b.SetRenderTarget(KR::RenderTargetIdentifier::FromNameID(7)); },
            [](RenderingCommandBuffer& b) { b.RecordSetRenderTarget(RenderTargetRef::Temporary(7)); }},
        {"SetRenderTarget camera target",
            [](KR::CommandBuffer& b) {
                // The builtin type is expected to reach the stream by its number: CameraTarget
                // here has to match Builtin(2) in the engine's half.
                b.SetRenderTarget(KR::RenderTargetIdentifier::FromBuiltin(KR::BuiltinRenderTextureType::CameraTarget));
            },
            [](RenderingCommandBuffer& b) { b.RecordSetRenderTarget(RenderTargetRef::Builtin(2)); }},
        {"Blit texture to name",
            [&](KR::CommandBuffer& b) {
                // This identifier is written out field by field instead of through a factory
                // function. Its third field, 1234, is what the expected half names as
                // Texture(1234); the target beside it goes by name, so swapping source and
                // destination would change the bytes.
                b.Blit(KR::RenderTargetIdentifier{0, -1, 1234}, KR::RenderTargetIdentifier::FromNameID(9), material, 3);
            },
            [&](RenderingCommandBuffer& b) {
                b.RecordBlit(RenderTargetRef::Texture(1234), RenderTargetRef::Temporary(9), materialID, 3);
            }},
        {"ClearRenderTarget",
            [](KR::CommandBuffer& b) { b.ClearRenderTarget(true, false, KE::Color::Make(1, 0, 0, 0.5f), 0.25f); },
            [&](RenderingCommandBuffer& b) { b.RecordClearRenderTarget(true, false, red, 0.25f); }},
        {"GetTemporaryRT",
            [](KR::CommandBuffer& b) { b.GetTemporaryRT(11, -2, 64, 24, KE::FilterMode::Point, 3, 1, 2); },
            [](RenderingCommandBuffer& b) { b.RecordGetTemporaryRT(11, -2, 64, 24, 0, 3, 1, 2); }},
        {"ReleaseTemporaryRT", [](KR::CommandBuffer& b) { b.ReleaseTemporaryRT(11); },
            [](RenderingCommandBuffer& b) { b.RecordReleaseTemporaryRT(11); }},
        {"SetGlobalFloat", [](KR::CommandBuffer& b) { b.SetGlobalFloat(5, 1.5f); },
            [](RenderingCommandBuffer& b) { b.RecordSetGlobalFloat(5, 1.5f); }},
        {"SetGlobalColor as it stands",
            [](KR::CommandBuffer& b) { b.SetGlobalColor(6, KE::Color::Make(0.5f, 0.25f, 0.125f, 1)); },
            [](RenderingCommandBuffer& b) { b.RecordSetGlobalVector(6, Vector4f(0.5f, 0.25f, 0.125f, 1)); }},
        {"SetGlobalMatrix", [](KR::CommandBuffer& b) { b.SetGlobalMatrix(8, ScriptMatrix()); },
            [](RenderingCommandBuffer& b) { b.RecordSetGlobalMatrix(8, NativeMatrix()); }},
        {"SetGlobalTexture",
            [](KR::CommandBuffer& b) { b.SetGlobalTexture(12, KR::RenderTargetIdentifier::FromNameID(11)); },
            [](RenderingCommandBuffer& b) { b.RecordSetGlobalTexture(12, RenderTargetRef::Temporary(11)); }},
        {"SetRenderTarget, two colours and a depth",
            [](KR::CommandBuffer& b) {
                // The two colours are of different kinds, a name and a texture, and the depth is a
                // third kind. A reversed colour list or a depth mistaken for a colour therefore
                // cannot match the expected record.
                b.SetRenderTargets(Identifiers({KR::RenderTargetIdentifier::FromNameID(3),
                                       KR::RenderTargetIdentifier{0, -1, 1234}}),
                    KR::RenderTargetIdentifier::FromBuiltin(KR::BuiltinRenderTextureType::CameraTarget));
            },
            [](RenderingCommandBuffer& b) {
                const RenderTargetRef colors[] = {RenderTargetRef::Temporary(3), RenderTargetRef::Texture(1234)};
                b.RecordSetRenderTargets(2, colors, RenderTargetRef::Builtin(2));
            }},
        {"SetRenderTarget, nine colours keep their count",
            [](KR::CommandBuffer& b) {
                b.SetRenderTargets(Identifiers(std::vector<KR::RenderTargetIdentifier>(
                                       9, KR::RenderTargetIdentifier::FromNameID(4))),
                    KR::RenderTargetIdentifier::FromNameID(5));
            },
            [](RenderingCommandBuffer& b) {
                // Eight entries stand beside a count of nine. The row relies on the recorder
                // storing the count as given while reading no more than eight references from the
                // array; a ninth read would run past its end.
                const RenderTargetRef colors[8] = {RenderTargetRef::Temporary(4), RenderTargetRef::Temporary(4),
                    RenderTargetRef::Temporary(4), RenderTargetRef::Temporary(4), RenderTargetRef::Temporary(4),
                    RenderTargetRef::Temporary(4), RenderTargetRef::Temporary(4), RenderTargetRef::Temporary(4)};
                b.RecordSetRenderTargets(9, colors, RenderTargetRef::Temporary(5));
            }},
        {"IssuePluginEvent",
            [](KR::CommandBuffer& b) { b.IssuePluginEvent(reinterpret_cast<void*>(&PluginCallback), 42); },
            [](RenderingCommandBuffer& b) { b.RecordIssuePluginEvent(&PluginCallback, 42); }},
    };
    for (const auto& row : cases)
    {
        // Each row gets a fresh buffer, so its bytes start at the beginning of the stream and one
        // failing row does not disturb the next.
        KR::CommandBuffer* buffer = NewBuffer();
        row.script(*buffer);
        RenderingCommandBuffer expected;
        row.engine(expected);
        // The row's text is attached to the failure, since the byte vectors alone would not tell
        // which member differs.
        EXPECT_EQ(Bytes(expected), Bytes(Native(buffer))) << row.what;
        // The size the script reads is checked against the engine's stream, not against the script
        // buffer's own, so the property is tested apart from the bytes.
        EXPECT_EQ(int32_t(expected.GetStream().size()), buffer->get_sizeInBytes()) << row.what;
    }
}

TEST_F(CommandBufferTests, ANewBufferIsEmptyAndKeepsItsNameAndClearDropsTheCommands)
{
    KR::CommandBuffer* buffer = NewBuffer();
    EXPECT_EQ(0, buffer->get_sizeInBytes());
    EXPECT_EQ("", Utf8(buffer->get_name()));
    buffer->set_name(Text("Outline"));
    EXPECT_EQ("Outline", Utf8(buffer->get_name()));
    // Reads the name from the engine's object as well, which shows that it is stored there and not
    // just in the script wrapper.
    EXPECT_EQ("Outline", Native(buffer).GetName());
    buffer->SetGlobalFloat(5, 1.5f);
    // These bytes are spelled out on purpose. In the table test both halves end in the engine's
    // stream format, so a change to that format would move them together and pass; here it fails.
    const std::vector<uint8_t> expected = {0x0a, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0xc0, 0x3f};
    EXPECT_EQ(expected, Bytes(Native(buffer)));
    buffer->Clear();
    EXPECT_EQ(0, buffer->get_sizeInBytes());
    // Null is accepted as a name and reads back as empty text, the same as on a new buffer.
    buffer->set_name(nullptr);
    EXPECT_EQ("", Utf8(buffer->get_name()));
}

TEST_F(CommandBufferTests, AReleasedBufferRefusesEveryMemberAndASecondReleaseIsHarmless)
{
    // Made directly and not through NewBuffer, because the test releases it itself and TearDown
    // should not see it.
    KR::CommandBuffer* buffer = KR::CommandBuffer::New();
    buffer->Release();
    EXPECT_EQ(nullptr, buffer->m_Ptr);
    // An empty class name from RaisedBy means that nothing was raised. The first Release has
    // already cleared m_Ptr, so the second one finds no buffer to let go of.
    EXPECT_EQ("", RaisedBy([&] { buffer->Release(); }).className);
    const std::function<void()> members[] = {
        [&] { buffer->get_sizeInBytes(); },
        [&] { buffer->set_name(Text("x")); },
        [&] { buffer->SetGlobalFloat(1, 2.0f); },
        [&] { buffer->DrawMesh(nullptr, ScriptMatrix(), nullptr, 0, -1); },
        [&] { buffer->SetRenderTarget(KR::RenderTargetIdentifier::FromNameID(1)); },
        [&] {
            // A real array is passed here. A null one has its own exception,
            // System.ArgumentNullException, which could hide whether the released buffer was
            // noticed.
            buffer->SetRenderTargets(Identifiers({KR::RenderTargetIdentifier::FromNameID(1)}),
                KR::RenderTargetIdentifier::FromNameID(2));
        },
        [&] { buffer->IssuePluginEvent(reinterpret_cast<void*>(&PluginCallback), 1); },
        [&] { buffer->DrawProcedural(ScriptMatrix(), nullptr, 0, 0, 3, 1); },
    };
    for (const auto& member : members)
        EXPECT_EQ("System.NullReferenceException", RaisedBy(member).className);
}

TEST_F(CommandBufferTests, SeveralTargetsNeedTheirList)
{
    KR::CommandBuffer* buffer = NewBuffer();
    EXPECT_EQ("System.ArgumentNullException",
        RaisedBy([&] { buffer->SetRenderTargets(nullptr, KR::RenderTargetIdentifier::FromNameID(2)); }).className);
    // The refusal must come before anything is written: a record begun and then abandoned would
    // leave bytes in the stream.
    EXPECT_EQ(0, buffer->get_sizeInBytes());
}

TEST_F(CommandBufferTests, TheCamerasListsHoldTheirOwnReferencesAndRefuseBadArguments)
{
    KE::Camera* camera = NewGameObject("Eye")->AddComponent<KE::Camera>();
    ::Camera& native = *ScriptingObjectToNative<::Camera>(camera);
    KR::CommandBuffer* first = NewBuffer();
    KR::CommandBuffer* second = NewBuffer();
    // The first buffer goes in twice around the second, and once more under another event. That
    // makes duplicates, order and separation by event all visible in the checks below.
    camera->AddCommandBuffer(KR::CameraEvent::AfterEverything, first);
    camera->AddCommandBuffer(KR::CameraEvent::AfterEverything, second);
    camera->AddCommandBuffer(KR::CameraEvent::AfterEverything, first);
    camera->AddCommandBuffer(KR::CameraEvent::BeforeSkybox, first);
    // The count adds up every event: three entries under AfterEverything and one under
    // BeforeSkybox.
    EXPECT_EQ(4, camera->get_commandBufferCount());
    // Each entry holds a reference of its own, duplicates included: three entries of this buffer
    // plus the script's reference make 4.
    EXPECT_EQ(4, Native(first).GetRefCount());
    // An ASSERT and not an EXPECT, because the next line indexes the list and would read past the
    // end of a shorter one.
    ASSERT_EQ(3u, native.GetCommandBuffers().GetList(kCameraEventAfterEverything).size());
    EXPECT_EQ(&Native(second), native.GetCommandBuffers().GetList(kCameraEventAfterEverything)[1]);

    // Events outside the range are refused at both ends, 23 when adding and -1 when removing. A
    // null buffer is refused too, with a different exception. The count of 4 checked afterwards
    // shows that none of these calls changed a list.
    EXPECT_EQ("System.ArgumentException",
        RaisedBy([&] { camera->AddCommandBuffer(KR::CameraEvent(23), first); }).className);
    EXPECT_EQ("System.ArgumentException",
        RaisedBy([&] { camera->RemoveCommandBuffers(KR::CameraEvent(-1)); }).className);
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([&] { camera->AddCommandBuffer(KR::CameraEvent::AfterEverything, nullptr); }).className);
    EXPECT_EQ(4, camera->get_commandBufferCount());

    // Removing takes every entry of the buffer out of that event only.
    camera->RemoveCommandBuffer(KR::CameraEvent::AfterEverything, first);
    // Both AfterEverything entries of the first buffer are gone, 4 - 2 = 2. The second buffer
    // stays under that event and the first stays under BeforeSkybox.
    EXPECT_EQ(2, camera->get_commandBufferCount());
    // The two removed entries gave back their references, 4 - 2 = 2: the script's and the one held
    // under BeforeSkybox.
    EXPECT_EQ(2, Native(first).GetRefCount());
    camera->RemoveCommandBuffers(KR::CameraEvent::BeforeSkybox);
    EXPECT_EQ(1, Native(first).GetRefCount());

    // The script's release leaves the camera's reference working.
    RenderingCommandBuffer* kept = &Native(second);
    // The engine pointer had to be fetched before this call, since Release clears m_Ptr and Native
    // could not reach the buffer any more.
    second->Release();
    // The second buffer was the last one made, so dropping the last entry removes exactly it from
    // what TearDown releases. Making another buffer in between would break this.
    m_Buffers.pop_back();
    EXPECT_EQ(1, kept->GetRefCount());
    EXPECT_EQ(kept, native.GetCommandBuffers().GetList(kCameraEventAfterEverything)[0]);
    // This gives up the one counted reference left on the second buffer, so kept must not be used
    // below this line.
    camera->RemoveAllCommandBuffers();
    EXPECT_EQ(0, camera->get_commandBufferCount());
}

TEST_F(CommandBufferTests, TheLightsListsHaveFourEvents)
{
    KE::Light* light = NewGameObject("Lamp")->AddComponent<KE::Light>();
    ::Light& native = *ScriptingObjectToNative<::Light>(light);
    KR::CommandBuffer* buffer = NewBuffer();
    light->AddCommandBuffer(KR::LightEvent::AfterScreenspaceMask, buffer);
    EXPECT_EQ(1u, native.GetCommandBuffers().GetList(kLightEventAfterScreenspaceMask).size());
    // The event 4 is the first value past the light's four events and has to be refused.
    EXPECT_EQ("System.ArgumentException",
        RaisedBy([&] { light->AddCommandBuffer(KR::LightEvent(4), buffer); }).className);
    // One reference is the script's and one the light's. The refused call must not have taken a
    // third.
    EXPECT_EQ(2, Native(buffer).GetRefCount());
    light->RemoveCommandBuffer(KR::LightEvent::AfterScreenspaceMask, buffer);
    EXPECT_EQ(0u, native.GetCommandBuffers().GetCommandBufferCount());
    light->AddCommandBuffer(KR::LightEvent::BeforeShadowMap, buffer);
    // The buffer is added again under another event first, so that clearing every list has an
    // entry to remove; the count then falls back to the script's single reference.
    light->RemoveAllCommandBuffers();
    EXPECT_EQ(1, Native(buffer).GetRefCount());
}
