/*
 * Follows procedural materials through the whole system: loading queues them, a generation thread
 * works on snapshots of their data, and the main thread takes the results back and uploads them.
 * The tests load materials, let WaitWhileBusy() or Update() carry the work across, and read the
 * uploads kept by the recording device. Many end by checking that no snapshot is alive and no
 * generation is pending, since either left over would mean lost work. The last part covers
 * resource budgets and image inputs, whose pixels the main thread has to supply during generation.
 */
#include <cstring>

#include "Platform/Substance/substance.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Runtime/Substance/SubstanceTestSupport.h"

namespace
{
const float kTint[4] = {0.25f, 0.5f, 0.75f, 1.0f};

class SubstanceSystemTests : public SubstanceFixture
{
};

// Compares every byte with the channel it belongs to, i % 4, and reports the first pixel on
// failure. The ASSERT macros leave only this helper, so a calling test goes on after a mismatch.
void ExpectSolid(const RecordingGfxDevice::TextureUpload* upload, const uint8_t rgba[4])
{
    ASSERT_NE(nullptr, upload);
    ASSERT_EQ(8, upload->width);
    ASSERT_EQ(8u * 8u * 4u, upload->bytes.size());
    for (size_t i = 0; i < upload->bytes.size(); ++i)
        ASSERT_EQ(rgba[i % 4], upload->bytes[i]) << i << " of " << int(upload->bytes[0]) << " " << int(upload->bytes[1])
                                                 << " " << int(upload->bytes[2]) << " " << int(upload->bytes[3]);
}

TEST_F(SubstanceSystemTests, NoSystemUntilAProceduralMaterialNeedsOne)
{
    // Asking for the system must not create it; the load below does that.
    EXPECT_EQ(nullptr, GetSubstanceSystem());
    ProceduralMaterial* material = MakeTintMaterial(MakePackage(), kProceduralGenerate, kTint);
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(FindProceduralMaterialSystem(), GetSubstanceSystem());
    ASSERT_NE(nullptr, GetSubstanceSystem());
    // The queued work is finished before the test ends, so none is left running when the fixture
    // is taken down.
    GetSubstanceSystemForLoad().WaitWhileBusy();
}

TEST_F(SubstanceSystemTests, ALoadedMaterialIsLinkedGeneratedAndUploaded)
{
    ProceduralMaterial* material = MakeTintMaterial(MakePackage(), kProceduralGenerate, kTint);
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    ProceduralMaterialSystem& system = GetSubstanceSystemForLoad();
    // This holds however quick the generation thread is, because a result counts as done only
    // after the main thread has integrated it, and that happens in the wait.
    EXPECT_TRUE(system.IsBusy());
    float progress = 0.0f;
    system.WaitWhileBusy(&progress);
    EXPECT_FLOAT_EQ(1.0f, progress);
    EXPECT_FALSE(system.IsBusy());
    const uint8_t expected[4] = {64, 128, 191, 255};
    ExpectSolid(LastUpload(TextureOf(material)), expected);
    EXPECT_NE(nullptr, material->GetEngineHandle());
    EXPECT_EQ(0, material->GetPendingGenerations());
    // The snapshot made for the generation has been released along with its result.
    EXPECT_EQ(0, system.GetLiveSnapshotCount());
    EXPECT_FALSE(material->IsBroken());
}

// After the ordinary textures were reloaded, a generated material generates
// again, a baked one uploads its pixels again, and with unloading a material
// whose texture holds only the placeholder is left alone; each is marked.
TEST_F(SubstanceSystemTests, ReloadAllRegeneratesOrReuploadsEachMaterial)
{
    ProceduralMaterial* generated = MakeTintMaterial(MakePackage(), kProceduralGenerate, kTint);
    generated->AwakeFromLoad(kDefaultAwakeFromLoad);
    ProceduralMaterial* waiting = MakeTintMaterial(MakePackage(), kProceduralDoNothing, kTint);
    waiting->AwakeFromLoad(kDefaultAwakeFromLoad);
    ProceduralMaterial* baked = MakeTintMaterial(nullptr, kProceduralBaked, kTint);
    ProceduralTexture* bakedTexture = TextureOf(baked);
    // The baked texture gets 4 * 4 pixels of four bytes and matching parameters. It has to awake
    // with them in place, before its material does, for the pixels to reach the device.
    bakedTexture->GetBakedData().assign(4 * 4 * 4, 0x33);
    bakedTexture->GetBakedParameters() = {4, 4, 1, kTexFormatRGBA32};
    bakedTexture->AwakeFromLoad(kDidLoadFromDisk);
    baked->AwakeFromLoad(kDefaultAwakeFromLoad);
    ProceduralMaterialSystem& system = GetSubstanceSystemForLoad();
    system.WaitWhileBusy();
    // These states are the starting point for the reload: 4 after a generated result, 1 for the
    // placeholder alone and 3 after baked pixels.
    ASSERT_EQ(4, TextureOf(generated)->GetOutput().uploadState);
    ASSERT_EQ(1, TextureOf(waiting)->GetOutput().uploadState);
    ASSERT_EQ(3, bakedTexture->GetOutput().uploadState);
    // The baked pixels went to the device; a reload finds them again.
    bakedTexture->GetBakedData().assign(4 * 4 * 4, 0x44);

    // Uploads from here on belong to the reload, which lets the loop below count those of the
    // waiting texture.
    const size_t uploadsBefore = m_Device.textureUploads.size();
    const uint8_t red[4] = {255, 0, 0, 255};
    // The values are written straight into the inputs, bypassing the setter, so no input is marked
    // changed. Red pixels afterwards prove that the reload generates again without relying on such
    // marks.
    generated->GetData().m_Inputs[0].value.scalar[1] = 0.0f;
    generated->GetData().m_Inputs[0].value.scalar[2] = 0.0f;
    generated->GetData().m_Inputs[0].value.scalar[0] = 1.0f;
    ProceduralMaterial::ReloadAll(true, true);
    // The call returns only when its generations are finished, so the uploads can be checked
    // without another wait.
    EXPECT_FALSE(system.IsBusy());
    for (ProceduralMaterial* material : {generated, waiting, baked})
        EXPECT_TRUE(material->GetData().m_Flags & kProceduralReloaded);
    ExpectSolid(LastUpload(TextureOf(generated)), red);
    EXPECT_EQ(4, TextureOf(generated)->GetOutput().uploadState);
    ASSERT_NE(nullptr, LastUpload(bakedTexture));
    // The new 0x44 and not the old 0x33 shows that the pixels were read from the baked data again.
    EXPECT_EQ(0x44, LastUpload(bakedTexture)->bytes[0]);
    EXPECT_EQ(3, bakedTexture->GetOutput().uploadState);
    EXPECT_EQ(1, TextureOf(waiting)->GetOutput().uploadState) << "the placeholder stays";
    size_t waitingUploads = 0;
    // Adds one for each upload since the reload that went to the waiting material's texture; the
    // sum must stay zero.
    for (size_t i = uploadsBefore; i < m_Device.textureUploads.size(); ++i)
        waitingUploads += m_Device.textureUploads[i].texture == TextureOf(waiting)->GetTextureID();
    EXPECT_EQ(0u, waitingUploads);
    EXPECT_EQ(0, system.GetLiveSnapshotCount());
}

TEST_F(SubstanceSystemTests, AValueSetWhileGeneratingSurvivesTheSnapshot)
{
    ProceduralMaterial* material = MakeTintMaterial(MakePackage(), kProceduralGenerate, kTint);
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    const float red[4] = {1, 0, 0, 1};
    // Loading has already queued work with the old tint. When that work comes back, its snapshot
    // must not overwrite the value set here in the meantime.
    material->SetInputByName("tint", red);
    ProceduralMaterialSystem& system = GetSubstanceSystemForLoad();
    system.WaitWhileBusy();
    EXPECT_EQ(1.0f, material->FindInput("tint")->value.scalar[0]);
    // The first generation may have used either tint, so the pixels are checked only after a
    // second one that is sure to see red.
    material->RebuildTextures();
    system.WaitWhileBusy();
    const uint8_t expected[4] = {255, 0, 0, 255};
    ExpectSolid(LastUpload(TextureOf(material)), expected);
}

// Ten materials regenerate 200 times while the main thread changes their
// inputs; each frame's Update hands work over and takes results back.
TEST_F(SubstanceSystemTests, ManyMaterialsRegenerateWhileInputsChange)
{
    SubstanceArchive* package = MakePackage();
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < 10; ++i)
    {
        materials.push_back(MakeTintMaterial(package, kProceduralGenerate, kTint));
        materials.back()->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    ProceduralMaterialSystem& system = GetSubstanceSystemForLoad();
    for (int round = 0; round < 200; ++round)
    {
        // The rounds go through the ten materials in turn, so each is changed twenty times and
        // material i is last set in round 190 + i.
        ProceduralMaterial* material = materials[round % materials.size()];
        const float tint[4] = {float(round % 5) / 4.0f, 0.5f, 0.0f, 1.0f};
        material->SetInputByName("tint", tint);
        material->RebuildTextures();
        // One update per round without waiting for the work to finish, so requests pile up while
        // earlier ones are still being generated.
        system.Update(false);
    }
    system.WaitWhileBusy();
    // A last rebuild with the inputs at rest makes the final pixels predictable, whatever the
    // earlier requests happened to catch.
    for (ProceduralMaterial* material : materials)
        material->RebuildTextures();
    system.WaitWhileBusy();
    for (size_t i = 0; i < materials.size(); ++i)
    {
        const int lastRound = 190 + int(i);
        // For material 3 the last round is 193, and 193 % 5 = 3 gives a red of 0.75, or 191.75
        // with the half added, cut to 191.
        const uint8_t expected[4] = {uint8_t(int(float(lastRound % 5) / 4.0f * 255.0f + 0.5f)), 128, 0, 255};
        ExpectSolid(LastUpload(TextureOf(materials[i])), expected);
        EXPECT_EQ(0, materials[i]->GetPendingGenerations()) << i;
    }
    EXPECT_EQ(0, system.GetLiveSnapshotCount());
    EXPECT_FALSE(system.IsBusy());
}

// Two generations of one material whose results reach the main thread before
// one integration (as when the generation thread is quicker than a frame)
// end both; the material counts none pending afterwards.
TEST_F(SubstanceSystemTests, TwoGenerationsIntegratedTogetherBothEnd)
{
    ProceduralMaterial* material = MakeTintMaterial(MakePackage(), kProceduralGenerate, kTint);
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    ProceduralMaterialSystem& system = GetSubstanceSystemForLoad();
    system.WaitWhileBusy();
    ASSERT_EQ(0, material->GetPendingGenerations());

    // The generation thread is idle: its two generations run here, in turn.
    for (const float red : {1.0f, 0.0f})
    {
        const float tint[4] = {red, 0.5f, 0.0f, 1.0f};
        material->SetInputByName("tint", tint);
        // The test bypasses the normal request, so it has to count the generation itself. Each of
        // the two snapshots takes one off again when its result is integrated.
        material->AddPendingGenerations(1);
        // The snapshot copies the material's data at this moment, so the first carries red 1 and
        // the second red 0.
        ProceduralMaterialData* snapshot = ProceduralMaterialSystem::NewSnapshot(material->GetData());
        snapshot->m_Flags |= kProceduralFirstGeneration;
        system.GenerateSnapshot(snapshot);
    }
    // Both results are waiting when this integration starts. The later one must win, which gives a
    // red of 0, and both must be counted off; handling only the newest would leave one pending for
    // good.
    system.WaitWhileBusy();
    const uint8_t expected[4] = {0, 128, 0, 255};
    ExpectSolid(LastUpload(TextureOf(material)), expected);
    EXPECT_EQ(0, material->GetPendingGenerations());
    EXPECT_EQ(0, system.GetLiveSnapshotCount());
}

TEST_F(SubstanceSystemTests, AResultForADestroyedTextureIsDropped)
{
    ProceduralMaterial* material = MakeTintMaterial(MakePackage(), kProceduralGenerate, kTint);
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    ProceduralMaterialSystem& system = GetSubstanceSystemForLoad();
    // The texture goes while its generation is still under way or waiting to be integrated. The
    // wait must nevertheless end, upload nothing and release the snapshot.
    DeleteObject(TextureOf(material));
    const size_t uploads = m_Device.textureUploads.size();
    system.WaitWhileBusy();
    EXPECT_EQ(uploads, m_Device.textureUploads.size());
    EXPECT_EQ(0, system.GetLiveSnapshotCount());
    EXPECT_FALSE(system.IsBusy());
}
} // namespace

namespace
{
TEST(SubstanceBudgetTests, ProcessorTablesAndBudgetsByIndex)
{
    struct Case
    {
        int usage;
        int processors;
        int firstAtOne;
    };
    // The index of the first entry at 1; every entry before it is 9.
    const Case cases[] = {{1, 4, 1}, {2, 4, 2}, {0, 4, 32}, {2, 1, 1}, {2, 0, 1}, {3, 4, 32}};
    for (const Case& c : cases)
    {
        const SubstanceHardResources resources = ProceduralMaterialSystem::MakeResources(c.usage, c.processors, 5);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(i < c.firstAtOne ? 9 : 1, resources.processorUsage[i]) << c.usage << " " << c.processors << " " << i;
        EXPECT_EQ(5u, resources.memoryBudget);
    }
    // The first three budgets are 64, 128 and 256 MiB. Index 3 gives 0, while 4 and 5 give 1, so a
    // budget of 0 and the smallest budget are different cases.
    const std::pair<int, uint32_t> budgets[] = {
        {0, 67108864u}, {1, 134217728u}, {2, 268435456u}, {3, 0u}, {4, 1u}, {5, 1u}};
    for (const auto& [index, budget] : budgets)
        EXPECT_EQ(budget, ProceduralMaterialSystem::GetBudgetOfIndex(index)) << index;
}
} // namespace

namespace
{
// The output copies an image input. A size of 1 and 1 is 2^1 = 2 pixels each way, the same as the
// source texture used below.
const char kCopyPackage[] = "kpkg 1\ngraph Copy\ninput 1 source 5\ninput 2 $outputsize 8 1 1\n"
                            "output 10 copy image source\nend\n";

class SubstanceImageInputTests : public SubstanceFixture
{
protected:
    // Turns the tint material into one for the copy graph before it awakes: the graph name is
    // replaced, the third input is cut off and the first becomes the image. The second keeps its
    // identity as the output size and only gets the exponents 1 and 1.
    ProceduralMaterial* MakeCopyMaterial(int32_t sourceTexture)
    {
        const float none[4] = {0, 0, 0, 0};
        ProceduralMaterial* material = MakeTintMaterial(MakePackage(kCopyPackage), kProceduralGenerate, none);
        ProceduralMaterialData& data = material->GetData();
        data.m_PrototypeName = "Copy";
        data.m_Inputs.resize(2);
        data.m_Inputs[0].name = "source";
        data.m_Inputs[0].type = 8;
        data.m_Inputs[0].internalType = Substance_IType_Image;
        data.m_Inputs[0].value.texture = PPtr<Texture2D>::FromInstanceID(sourceTexture);
        data.m_Inputs[1].value.scalar[0] = data.m_Inputs[1].value.scalar[1] = 1;
        return material;
    }
};

// The generation thread asks the main thread for the input's pixels and
// waits; the main thread's Update serves the request.
TEST_F(SubstanceImageInputTests, AnImageInputIsServedFromItsTexture)
{
    Texture2D* source = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad);
    m_Objects.push_back(source->GetInstanceID());
    ASSERT_TRUE(source->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1));
    // The pixels are to be read back on the main thread, so the texture has to be readable.
    source->SetIsReadable(true);
    // Four different pixels, so that a swapped row or column would show in the result.
    const uint8_t pixels[16] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
    std::memcpy(source->GetRawImageData(), pixels, sizeof(pixels));
    ProceduralMaterial* material = MakeCopyMaterial(source->GetInstanceID());
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The wait has to serve the pixel request as well as collect results; if it only waited, both
    // threads would wait for each other.
    GetSubstanceSystemForLoad().WaitWhileBusy();
    const RecordingGfxDevice::TextureUpload* upload = LastUpload(TextureOf(material));
    ASSERT_NE(nullptr, upload);
    ASSERT_EQ(2, upload->width);
    // Rows come flipped, as extraction hands them to the kit.
    const std::vector<uint8_t> expected = {70, 80, 90, 255, 100, 110, 120, 255, 10, 20, 30, 255, 40, 50, 60, 255};
    EXPECT_EQ(expected, upload->bytes);
    EXPECT_EQ(0, GetSubstanceSystemForLoad().GetLiveSnapshotCount());
}

TEST_F(SubstanceImageInputTests, AnInputWhoseTextureIsGoneReadsRed)
{
    // The material starts without a texture and gets the ID of a real one below, so the reference
    // is valid when loading begins.
    ProceduralMaterial* material = MakeCopyMaterial(0);
    Texture2D* source = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad);
    const int32_t id = source->GetInstanceID();
    material->GetData().m_Inputs[0].value.texture = PPtr<Texture2D>::FromInstanceID(id);
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Deleted after the load has queued the work but before the main thread serves any request, so
    // the lookup by ID finds nothing. Generation must still finish, with opaque work replaced by
    // red: 255, 0, 0.
    DeleteObject(source);
    GetSubstanceSystemForLoad().WaitWhileBusy();
    const RecordingGfxDevice::TextureUpload* upload = LastUpload(TextureOf(material));
    ASSERT_NE(nullptr, upload);
    EXPECT_EQ(255, upload->bytes[0]);
    EXPECT_EQ(0, upload->bytes[1]);
    EXPECT_EQ(0, upload->bytes[2]);
}
} // namespace
