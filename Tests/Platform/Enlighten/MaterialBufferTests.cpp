/*
 * Checks how a colour set on a dynamic instance and an emission image combine in an emissive
 * buffer. The fixture builds the two-quad system once per test; the tests then make an instance
 * dynamic, set its colour and fill the buffer from the image, in that order. A colour set before
 * the instance is dynamic is refused, and the colour reaches the buffer only when it is filled
 * from the image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Enlighten/MaterialBuffers.h"
#include "Tests/Platform/Enlighten/EnlightenTestSupport.h"

namespace
{
using namespace enlightentests;

Enlighten::GeoGuid Guid(uint8_t first)
{
    Enlighten::GeoGuid guid{};
    guid.bytes[0] = first;
    return guid;
}

// The two facing quads as instances 0x21 and 0x22, with a workspace, an
// emissive buffer and a lookup workspace of the kit's sizes.
class InstanceEmissionTests : public testing::Test
{
protected:
    void SetUp() override
    {
        GISystemDescription description = FacingQuads(0.2f, 2);
        // The larger hash goes to the first quad, so hash order and cluster order differ, and a
        // lookup that confused the two would write the wrong cluster.
        description.quads[0].instanceHash.bytes[0] = 0x22;
        description.quads[1].instanceHash.bytes[0] = 0x21;
        std::string error;
        ASSERT_TRUE(MakeGISystem(description, made, error)) << error;
        workspaceMemory.resize(Enlighten::CalcDynamicMaterialWorkspaceSize(made.material));
        bufferMemory.resize(Enlighten::CalcEmissiveBufferSize(made.core));
        lookup.resize(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(made.material));
        // The workspace and the buffer are built over these vectors' storage, so the vectors must
        // not be resized afterwards.
        workspace = Enlighten::CreateDynamicMaterialWorkspace(made.material, workspaceMemory.data());
        buffer = Enlighten::CreateEmissiveBuffer(made.core, bufferMemory.data());
        // All bits set is the filter that admits everything.
        std::memset(every.bytes, 0xFF, 16);
        image.assign((size_t)made.material->albedoWidth * made.material->albedoHeight * 4, 0);
    }
    int MakeDynamic(uint8_t instance)
    {
        return Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace, made.material, Guid(instance), every, every,
            lookup.data());
    }
    int SetColour(uint8_t instance, const float rgb[3], const Enlighten::GeoGuid* filter = nullptr)
    {
        return Enlighten::SetMaterialEmissiveColour(workspace, made.material, Guid(instance), filter ? *filter : every,
            every, rgb, lookup.data());
    }
    // The emission image (all black here) into the buffer.
    int Initialise()
    {
        const int32_t w = made.material->albedoWidth, h = made.material->albedoHeight;
        // Rows are tightly packed at four bytes a pixel, hence the stride of w * 4.
        return Enlighten::InitialiseEmissiveBufferFromTexture(workspace, made.material, image.data(), w, h, w * 4,
            97.0f, 1, buffer);
    }

    GIMadeSystem made;
    std::vector<uint8_t> workspaceMemory, bufferMemory, lookup, image;
    Enlighten::DynamicMaterialWorkspace* workspace = nullptr;
    Enlighten::EmissiveBuffer* buffer = nullptr;
    Enlighten::GeoGuid every;
};

TEST_F(InstanceEmissionTests, ADynamicInstanceEmitsItsColourOverTheImage)
{
    const float colour[3] = {2.0f, 3.0f, 4.0f};
    ASSERT_EQ(1, MakeDynamic(0x21));
    ASSERT_EQ(1, SetColour(0x21, colour));
    ASSERT_EQ(1, Initialise());
    // Instance 0x21 is the second quad, cluster 1; cluster 0 keeps the image's black.
    EXPECT_EQ(0.0f, buffer->rgb[0]);
    // Three floats per cluster, so cluster 1 starts at index 3.
    EXPECT_EQ(2.0f, buffer->rgb[3]);
    EXPECT_EQ(3.0f, buffer->rgb[4]);
    EXPECT_EQ(4.0f, buffer->rgb[5]);
    EXPECT_EQ(4.0f, workspace->emission[5]);
}

TEST_F(InstanceEmissionTests, UnknownInstancesOtherFiltersAndColoursBeforeDynamicAreRefused)
{
    const float colour[3] = {1.0f, 1.0f, 1.0f};
    Enlighten::GeoGuid someMaterials = every;
    // Differs from the admit-all filter in the last byte only, which is enough for the colour to
    // be refused even on a dynamic instance.
    someMaterials.bytes[15] = 0x0F;
    EXPECT_EQ(0, MakeDynamic(0x23));
    EXPECT_EQ(0, SetColour(0x22, colour));
    ASSERT_EQ(1, MakeDynamic(0x22));
    EXPECT_EQ(0, SetColour(0x22, colour, &someMaterials));
    image.assign(image.size(), 255);
    ASSERT_EQ(1, Initialise());
    // Made dynamic without a colour: black, whatever the image says; the
    // other quad shows the image (full RGBM of range 97).
    EXPECT_EQ(0.0f, buffer->rgb[0]);
    // White with full alpha decodes to 1 x 1 x 97.
    EXPECT_FLOAT_EQ(97.0f, buffer->rgb[3]);
    EXPECT_EQ(1, SetColour(0x22, colour));
}
}  // namespace
