#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Runtime/Substance/SubstanceTestSupport.h"

namespace
{
const float kTint[4] = {0.25f, 0.5f, 0.75f, 1.0f};

class SubstanceTransferTests : public SubstanceFixture
{
protected:
    // The streamed and the type-tree reader bring back what was written.
    template<class T>
    void ExpectRoundTrips(T& original)
    {
        const std::vector<uint8_t> bytes = WriteObjectBytes(original);
        T* streamed = Create<T>();
        EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedReader>(*streamed, bytes));
        EXPECT_EQ(bytes, WriteObjectBytes(*streamed)) << T::GetClassStringStatic() << " streamed";
        TypeTree tree;
        GenerateTypeTree(original, tree, 0);
        T* viaTree = Create<T>();
        ReadObjectWithTypeTree(tree, bytes, *viaTree);
        EXPECT_EQ(bytes, WriteObjectBytes(*viaTree)) << T::GetClassStringStatic() << " type tree";
    }
};

TEST_F(SubstanceTransferTests, PackagesMaterialsAndTexturesRoundTrip)
{
    SubstanceArchive* package = MakePackage();
    ExpectRoundTrips(*package);

    ProceduralMaterial* material = MakeTintMaterial(package, kProceduralCacheOnLoad, kTint);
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

TEST_F(SubstanceTransferTests, AnOutputFormatOutsideItsRangeReadsAsZero)
{
    ProceduralTexture* texture = ProceduralTexture::CreateFromCode(kDefaultAwakeFromLoad, kMemBaseObject);
    m_Objects.push_back(texture->GetInstanceID());
    texture->GetOutput().Format = 7;
    const std::vector<uint8_t> bytes = WriteObjectBytes(*texture);
    ProceduralTexture* read = Create<ProceduralTexture>();
    ReadObjectBytes<StreamedReader>(*read, bytes);
    EXPECT_EQ(0, read->GetOutput().Format);
    read->DeriveFormats();
    EXPECT_EQ(kTexFormatPVRTC_RGBA4, read->GetOutput().textureFormat);
}
} // namespace
