/*
 * Checks how packages, procedural materials and procedural textures are written and read back. The
 * round trip helper writes an object once, derives a byte-swapped copy with the help of its type
 * tree, and feeds both forms to plain and tree-driven readers. The other tests look at what
 * reading changes on purpose: flags, an old size field and a format out of range. They start from
 * the fixture's tint material or from a bare texture, and compare either bytes or single fields.
 */
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Runtime/Substance/SubstanceTestSupport.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

namespace
{
const float kTint[4] = {0.25f, 0.5f, 0.75f, 1.0f};

class SubstanceTransferTests : public SubstanceFixture
{
protected:
    // The four readers (stream and type tree, each also byte-swapped) bring
    // back what was written.
    template<class T>
    void ExpectRoundTrips(T& original)
    {
        const std::vector<uint8_t> bytes = WriteObjectBytes(original);
        TypeTree tree;
        GenerateTypeTree(original, tree, 0);
        std::vector<uint8_t> swapped = bytes;
        // The swap is done in place and needs the tree to know where each value starts and how
        // wide it is, so the tree is generated first. A failed assertion leaves only this helper,
        // not the test that called it.
        ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), swapped.data(), swapped.size(), false));
        const char* const kReaders[] = {"stream", "swapped stream", "type tree", "swapped type tree"};
        for (int reader = 0; reader < 4; ++reader)
        {
            // A new object for each reader, so that nothing read by the one before can hide a
            // field that was missed.
            T* read = Create<T>();
            switch (reader)
            {
                // The stream readers also report how many bytes they took, which must be the whole
                // buffer; a field read too short or too long shows up here.
                case 0: EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedReader>(*read, bytes)); break;
                case 1: EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedSwapReader>(*read, swapped)); break;
                case 2: ReadObjectWithTypeTree(tree, bytes, *read); break;
                default: ReadObjectWithTypeTree(tree, swapped, *read, kSwapEndianess); break;
            }
            // Writing the object again compares every stored field at once, without naming them.
            // State that is not written is not covered.
            EXPECT_EQ(bytes, WriteObjectBytes(*read)) << T::GetClassStringStatic() << " " << kReaders[reader];
        }
    }
};

TEST_F(SubstanceTransferTests, PackagesMaterialsAndTexturesRoundTrip)
{
    SubstanceArchive* package = MakePackage();
    ExpectRoundTrips(*package);

    ProceduralMaterial* material = MakeTintMaterial(package, kProceduralCacheOnLoad, kTint);
    // The lists and the hash get contents here so that the round trip also covers elements and
    // strings, not just empty lengths.
    material->GetData().m_Inputs[0].enumValues = {{3, "three"}};
    material->GetData().m_Inputs[0].componentLabels = {"r", "g", "b", "a"};
    material->GetData().m_Hash.bytes[0] = 0xAB;
    ExpectRoundTrips(*material);

    ProceduralTexture* texture = TextureOf(material);
    texture->GetBakedData() = {1, 2, 3, 4};
    texture->GetBakedParameters() = {1, 1, 1, 4};
    ExpectRoundTrips(*texture);
}

TEST_F(SubstanceTransferTests, ReadingSetsTheFlagRulesAndTheLoadingBehaviour)
{
    ProceduralMaterial* material = MakeTintMaterial(MakePackage(), kProceduralCacheOnRequest, kTint);
    // A plain assignment, so the first-generation flag set by the helper is lost. It is expected
    // again after reading, while the changed and loading flags are expected to be gone.
    material->GetData().m_Flags = kProceduralInputsChanged | kProceduralReadable | kProceduralLoadingFromFlag;
    material->GetData().m_Inputs[0].flags = kSubstanceInputClearedOnRead;
    const std::vector<uint8_t> bytes = WriteObjectBytes(*material);
    ProceduralMaterial* read = Create<ProceduralMaterial>();
    ReadObjectBytes<StreamedReader>(*read, bytes);
    EXPECT_EQ(uint32_t(kProceduralReadable | kProceduralFirstGeneration), read->GetData().m_Flags);
    EXPECT_EQ(kProceduralCacheOnRequest, read->GetData().m_LoadingBehavior);
    EXPECT_EQ(uint32_t(kSubstanceInputDirty), read->GetData().m_Inputs[0].flags);
    EXPECT_EQ("Tint", read->GetData().m_PrototypeName);
}

// Data of stored version 2 held one "m_MaximumSize" where later versions
// hold a width and a height; it fills both, and a missing mip flag is true.
TEST_F(SubstanceTransferTests, AVersionTwoMaximumSizeFillsWidthAndHeight)
{
    ProceduralMaterial* material = MakeTintMaterial(MakePackage(), kProceduralGenerate, kTint);
    // The two sizes differ so that the source of the height can be told: 7 comes from the width
    // field, 23130 (0x5A5A) would be the stored height.
    material->SetSize(7, 0x5A5A);
    material->SetGenerateMipmaps(false);
    TypeTree tree;
    GenerateTypeTree(*material, tree, 0);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*material);
    // The renaming below is made for the fields of version 6; a new version stops the test here.
    ASSERT_EQ(6, tree.Nodes()[0].m_Version);
    // Only the tree is made to look old. The bytes stay as written, so each node must keep its
    // type and place.
    tree.Nodes()[0].m_Version = 2;
    const char* const renamed[][2] = {
        {"m_Width", "m_MaximumSize"}, {"m_Height", "m_RetiredSize"}, {"m_GenerateMipmaps", "m_RetiredMipmaps"}};
    for (const auto& [from, to] : renamed)
    {
        const TypeTreeIterator field = FindTreeChild(TypeTreeIterator(tree), from);
        ASSERT_FALSE(field.IsNull()) << from;
        // Changes the node's name alone. A reader that looks fields up by name no longer finds the
        // old one, yet can still step over its bytes.
        tree.InternString(tree.Nodes()[field.GetPosition()].m_NameStrOffset, to);
    }
    ProceduralMaterial* read = Create<ProceduralMaterial>();
    // Starting values that differ from the expected 7, 7 and true, so the checks cannot pass on
    // what was there before.
    read->SetSize(1, 1);
    read->SetGenerateMipmaps(false);
    ReadObjectWithTypeTree(tree, bytes, *read);
    EXPECT_EQ(7, read->GetWidth());
    EXPECT_EQ(7, read->GetHeight());
    EXPECT_TRUE(read->GetGenerateMipmaps());
    EXPECT_EQ("Tint", read->GetData().m_PrototypeName) << "the fields after the size still read";
    EXPECT_EQ(kProceduralGenerate, read->GetData().m_LoadingBehavior);
}

TEST_F(SubstanceTransferTests, AnOutputFormatOutsideItsRangeReadsAsZero)
{
    ProceduralTexture* texture = ProceduralTexture::CreateFromCode(kDefaultAwakeFromLoad, kMemBaseObject);
    m_Objects.push_back(texture->GetInstanceID());
    texture->GetOutput().Format = 7;
    const std::vector<uint8_t> bytes = WriteObjectBytes(*texture);
    ProceduralTexture* read = Create<ProceduralTexture>();
    ReadObjectBytes<StreamedReader>(*read, bytes);
    EXPECT_EQ(0, read->GetOutput().Format);
    // Format 0 is now the input of the derivation, so the texture format follows the corrected
    // value and not the 7 that was written.
    read->DeriveFormats();
    EXPECT_EQ(kTexFormatPVRTC_RGBA4, read->GetOutput().textureFormat);
}
} // namespace
