/*
 * Checks the settings record behind a light: how setters and CheckConsistency limit it, what is
 * derived from it, how it is shared, and how it comes through storing, conversion, animation and
 * pointer remapping. The record is reference counted, so a change made while something else holds
 * it must move the light to a private copy. Tests often write through GetWritableLightData to get
 * past the setters' limits. The fixture sets the colour space to gamma before a test, because
 * converting old intensities depends on it, and removes the hook afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightPropertyBinding.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class LightTest : public testing::Test
{
protected:
    void SetUp() override { SetActiveColorSpaceHook(&lightingtests::GammaSpace); }
    void TearDown() override
    {
        for (Light* light : m_Made)
            DeleteObject(light);
        SetActiveColorSpaceHook(nullptr);
    }
    // Reset gives the light its default settings, which several tests rely on, such as a range of
    // 10. The fixture keeps the pointer and deletes the light in TearDown.
    Light& Make()
    {
        Light* light = static_cast<Light*>(CreateObjectFromClassID(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        light->Reset();
        m_Made.push_back(light);
        return *light;
    }

private:
    std::vector<Light*> m_Made;
};
}

TEST_F(LightTest, ARecordHeldElsewhereStaysUnchangedWhenTheColourIsSet)
{
    Light& light = Make();
    SharedLightData& held = light.GetSharedLightData();
    // Stands in for a frame that still uses the record. With a second reference the setter may not
    // write in place: the held record keeps its red of 1, and the light goes on with a new record
    // that it alone references.
    held.AddRef();
    light.SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(1.0f, held.m_Color.r);
    EXPECT_NE(&held, &light.GetSharedLightData());
    EXPECT_EQ(1, light.GetSharedLightData().GetRefCount());
    EXPECT_EQ(0.25f, light.GetColor().r);
    // The light has moved to another record, so this gives back the test's own reference to the
    // old one.
    held.Release(kMemRenderer);
}

// A light has its four shadow-event lists; a record a frame still holds keeps
// copies of its buffers when the light's lists change.
TEST_F(LightTest, ARecordHeldElsewhereKeepsItsOwnCommandBuffers)
{
    Light& light = Make();
    EXPECT_EQ(CommandBufferEventLists::kLightEventCount, light.GetCommandBuffers().GetEventCount());
    // The creating reference stays with the test. Adding the buffer to the light's list does not
    // hand it over, which is why a count of 1 remains at the end.
    RenderingCommandBuffer* buffer = KEMRA_NEW(RenderingCommandBuffer, kMemRenderer)();
    buffer->RecordSetGlobalFloat(1, 2.0f);
    ASSERT_TRUE(light.GetCommandBuffers().AddCommandBuffer(kLightEventAfterShadowMap, buffer));
    SharedLightData& held = light.GetSharedLightData();
    held.AddRef();
    // The removal changes the lists, so it must split the record first. The light's list becomes
    // empty, while the held record still has one buffer, a copy and not the object that was added.
    light.GetCommandBuffers().RemoveCommandBuffer(kLightEventAfterShadowMap, buffer);
    EXPECT_NE(&held, &light.GetSharedLightData());
    EXPECT_TRUE(light.GetCommandBuffers().GetList(kLightEventAfterShadowMap).empty());
    ASSERT_EQ(1u, held.GetCommandBuffers().GetList(kLightEventAfterShadowMap).size());
    EXPECT_NE(buffer, held.GetCommandBuffers().GetList(kLightEventAfterShadowMap)[0]);
    held.Release(kMemRenderer);
    // Neither record refers to the test's buffer any more, so only the creating reference is left
    // to release.
    EXPECT_EQ(1, buffer->GetRefCount());
    buffer->Release(kMemRenderer);
}

TEST_F(LightTest, SettersClampAsRows)
{
    // Intensity is limited to 0 to 8 and the spot angle to 1 to 179 degrees. The rows go above
    // both limits, below both, and between them.
    const struct
    {
        float intensity, expectedIntensity;
        float spotAngle, expectedSpotAngle;
    } rows[] = {
        {9.0f, 8.0f, 200.0f, 179.0f},
        {-1.0f, 0.0f, 0.5f, 1.0f},
        {3.0f, 3.0f, 45.0f, 45.0f},
    };
    for (const auto& row : rows)
    {
        Light& light = Make();
        light.SetIntensity(row.intensity);
        light.SetSpotAngle(row.spotAngle);
        EXPECT_EQ(row.expectedIntensity, light.GetIntensity()) << row.intensity;
        EXPECT_EQ(row.expectedSpotAngle, light.GetSpotAngle()) << row.spotAngle;
    }
}

TEST_F(LightTest, CheckConsistencyKeepsOneLightmappingBitAndClampsTheType)
{
    const struct
    {
        // Only a single bit out of 1, 2 and 4 is kept. No bit (0), two bits (3) and an unknown bit
        // (8) all become 4.
        int stored, expected;
    } lightmapping[] = {{3, 4}, {0, 4}, {8, 4}, {1, 1}, {2, 2}, {4, 4}};
    for (const auto& row : lightmapping)
    {
        Light& light = Make();
        // Written straight into the record, as a load would leave it, so that CheckConsistency
        // alone does the correcting.
        light.GetWritableLightData().m_Lightmapping = row.stored;
        light.CheckConsistency();
        EXPECT_EQ(row.expected, light.GetSharedLightData().m_Lightmapping) << row.stored;
    }
    Light& light = Make();
    // A type past the last one is clamped to the area light instead of falling back to a default.
    light.GetWritableLightData().m_Type = 7;
    light.CheckConsistency();
    EXPECT_EQ(kLightArea, light.GetType());
}

TEST_F(LightTest, NonFiniteValuesTakeTheirDefaultsAndSettersIgnoreThem)
{
    Light& light = Make();
    SharedLightData& data = light.GetWritableLightData();
    // A plain clamp does not catch NaN, since its comparisons are false. An infinite angle also
    // takes the default of 30 and not the upper limit of 179.
    data.m_Range = std::numeric_limits<float>::quiet_NaN();
    data.m_SpotAngle = std::numeric_limits<float>::infinity();
    data.m_Shadows.m_Bias = std::numeric_limits<float>::quiet_NaN();
    light.CheckConsistency();
    EXPECT_EQ(10.0f, light.GetRange());
    EXPECT_EQ(30.0f, light.GetSpotAngle());
    EXPECT_EQ(0.05f, light.GetSharedLightData().m_Shadows.m_Bias);
    light.SetIntensity(2.0f);
    // Setters differ from CheckConsistency here: a non-finite argument leaves the current value,
    // 2, and does not bring back a default.
    light.SetIntensity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(2.0f, light.GetIntensity());
    light.SetRange(std::numeric_limits<float>::infinity());
    EXPECT_EQ(10.0f, light.GetRange());
}

TEST_F(LightTest, PrecalcDerivesTheSpotValuesAndTheVertexLight)
{
    Light& light = Make();
    light.SetType(kLightSpot);
    light.SetSpotAngle(60.0f);
    light.SetRange(5.0f);
    const SharedLightData& data = light.GetSharedLightData();
    // Half of 60 degrees is 30: cot 30 is 1.73205 and 1 / cos 30 is 1.15470. The setters must have
    // refreshed these, as the test asks for no recalculation itself.
    EXPECT_NEAR(1.7320508f, data.m_CotanHalfSpotAngle, 1e-5f);
    EXPECT_NEAR(1.1547005f, data.m_InvCosHalfSpotAngle, 1e-5f);
    EXPECT_EQ(60.0f, data.m_VertexLight.spotAngle);
    EXPECT_EQ(1.0f, data.m_VertexLight.quadraticAttenuation);
    light.SetType(kLightDirectional);
    // Changing the type must recompute the vertex light too: the angle of 60 gives way to -1, and
    // a w of 0 marks the position as a direction. The record is fetched again because a setter may
    // replace it.
    EXPECT_EQ(-1.0f, light.GetSharedLightData().m_VertexLight.spotAngle);
    EXPECT_EQ(0.0f, light.GetSharedLightData().m_VertexLight.position.w);
}

TEST_F(LightTest, EveryReaderBringsTheSettingsBackInAllKinds)
{
    for (int type : {0, 1, 2, 3})
    {
        Light& light = Make();
        SharedLightData& data = light.GetWritableLightData();
        data.m_Type = type;
        data.m_Color = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
        data.m_Intensity = 2.5f;
        data.m_Range = 7.0f;
        data.m_SpotAngle = 50.0f;
        data.m_CookieSize = 3.0f;
        data.m_Shadows.m_Type = 2;
        data.m_DrawHalo = true;
        data.m_RenderMode = 1;
        data.m_CullingMask.m_Bits = 0x00F0u;
        data.m_Lightmapping = 2;
        // These bytes are the reference for both readers. Each result is written again and
        // compared, which covers stored fields the test does not name.
        const std::vector<uint8_t> bytes = WriteObjectBytes(light);
        Light& streamed = Make();
        ReadObjectBytes<StreamedReader>(streamed, bytes);
        EXPECT_EQ(bytes, WriteObjectBytes(streamed)) << "streamed, type " << type;
        TypeTree tree;
        GenerateTypeTree(light, tree, 0);
        // The root node carries the stored version, which decides what a tree read converts.
        // Raising it needs new rows in the conversion test below.
        EXPECT_EQ(6, tree.Nodes()[0].m_Version);
        Light& viaTree = Make();
        ReadObjectWithTypeTree(tree, bytes, viaTree);
        EXPECT_EQ(bytes, WriteObjectBytes(viaTree)) << "type tree, type " << type;
        EXPECT_EQ(type, viaTree.GetType());
        EXPECT_EQ(0x00F0u, viaTree.GetSharedLightData().m_CullingMask.m_Bits);
    }
}

TEST_F(LightTest, OlderStoredVersionsConvertAfterATreeRead)
{
    const struct
    {
        // At version 2 the cookie size is replaced by twice the spot angle, 2 x 40 = 80, and the
        // intensity doubles as well. In linear space the doubled value is then gamma encoded: 0.25
        // becomes 0.5, and 1.055 x 0.5^(1/2.4) - 0.055 is about 0.73536. A doubled value of 1
        // encodes to itself.
        const char* name;
        int version;
        bool linear;
        float intensity;
        float expectedIntensity;
        float expectedCookieSize;
    } rows[] = {
        {"version 2: cookie size from the angle", 2, false, 0.5f, 1.0f, 80.0f},
        {"version 5 gamma: intensity doubled", 5, false, 0.25f, 0.5f, 3.0f},
        {"version 5 linear: 0.5 gives 1", 5, true, 0.5f, 1.0f, 3.0f},
        {"version 5 linear: 0.25 gives 0.5 encoded", 5, true, 0.25f, 0.7353570f, 3.0f},
        {"version 6 unchanged", 6, true, 0.25f, 0.25f, 3.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Light& light = Make();
        SharedLightData& data = light.GetWritableLightData();
        data.m_Intensity = row.intensity;
        data.m_SpotAngle = 40.0f;
        data.m_CookieSize = 3.0f;
        const std::vector<uint8_t> bytes = WriteObjectBytes(light);
        TypeTree tree;
        GenerateTypeTree(light, tree, 0);
        // Data is written in the current layout and only the tree's version number is lowered, so
        // the reader takes it for older data and runs the conversion.
        tree.Nodes()[0].m_Version = int16_t(row.version);
        // The colour space matters while reading, so it is switched just for that step and put
        // back before the next row.
        SetActiveColorSpaceHook(row.linear ? &lightingtests::LinearSpace : &lightingtests::GammaSpace);
        Light& read = Make();
        ReadObjectWithTypeTree(tree, bytes, read);
        SetActiveColorSpaceHook(&lightingtests::GammaSpace);
        EXPECT_NEAR(row.expectedIntensity, read.GetIntensity(), 1e-6f);
        EXPECT_EQ(row.expectedCookieSize, read.GetCookieSize());
    }
}

TEST_F(LightTest, AnimatedPropertiesGoThroughTheSetters)
{
    const LightPropertyBinding binding;
    GenericBinding generic;
    // Colour channels are named r, g, b and a, not x, so this path is refused and the untouched
    // binding maps to no curve type.
    EXPECT_FALSE(binding.GenerateBinding("m_Color.x", false, generic));
    EXPECT_EQ(kNotBound, LightPropertyBinding::GetCurveType(generic.attribute, false));
    ASSERT_TRUE(binding.GenerateBinding("m_Range", false, generic));
    EXPECT_EQ(0x1EB1CA29u, generic.attribute);
    ASSERT_TRUE(binding.GenerateBinding("m_Intensity", false, generic));
    EXPECT_EQ(0x35929989u, generic.attribute);
    EXPECT_EQ(kNotBound, LightPropertyBinding::GetCurveType(generic.attribute, true));

    Light& light = Make();
    // Takes a path through both steps, first to a binding and then to a target on the light. The
    // target must name its object before BindValue is called.
    auto bind = [&](const char* path) {
        GenericBinding b;
        EXPECT_TRUE(binding.GenerateBinding(path, false, b)) << path;
        BoundValueTarget target;
        target.targetObject = &light;
        EXPECT_NE(kNotBound, binding.BindValue(light, b, target)) << path;
        return target;
    };
    // Values that pass the limits come back clamped, which shows that animation uses the setters.
    // A flag is true for anything but zero, even 0.0001 or -1. The shadow bias of 20 is not
    // clamped.
    const struct
    {
        const char* path;
        float value, expected;
    } rows[] = {
        {"m_Range", -3.0f, 0.0f},
        {"m_SpotAngle", 0.2f, 1.0f},
        {"m_Intensity", 9.0f, 8.0f},
        {"m_DrawHalo", 0.0001f, 1.0f},
        {"m_DrawHalo", -1.0f, 1.0f},
        {"m_DrawHalo", 0.0f, 0.0f},
        {"m_Shadows.m_Bias", 20.0f, 20.0f},
        {"m_Color.g", 0.25f, 0.25f},
    };
    // All rows act on the same light, so the spot angle left by the second row is still there for
    // the check after the loop.
    for (const auto& row : rows)
    {
        const BoundValueTarget target = bind(row.path);
        binding.SetFloatValue(target, row.value);
        EXPECT_EQ(row.expected, binding.GetFloatValue(target)) << row.path << " " << row.value;
    }
    // The spot angle of 1 degree is recomputed: cot(0.5 degrees).
    EXPECT_NEAR(114.58865f, light.GetSharedLightData().m_CotanHalfSpotAngle, 1e-2f);
}

namespace
{
// The fixture does not track these textures; the caller destroys them.
template<class T>
T* NewTexture(int width, int height)
{
    T* texture = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->InitTexture(width, height, kTexFormatRGBA32);
    return texture;
}

// Records the persistent pointers a remap visits, in order.
class RecordingIDs : public GenerateIDFunctor
{
public:
    // Returning the identifier unchanged lets the same functor serve a rewriting pass without
    // altering any pointer.
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID;
    }
    std::vector<int32_t> seen;
};

// Reverses one field in place to change its byte order. The range from `at` to `at + width` must
// lie inside the buffer.
void Swap(std::vector<uint8_t>& bytes, size_t at, size_t width)
{
    std::reverse(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + width));
}
}

TEST_F(LightTest, CookiesAsRows)
{
    Texture2D* square = NewTexture<Texture2D>(64, 64);
    Texture2D* wide = NewTexture<Texture2D>(64, 32);
    Cubemap* cube = NewTexture<Cubemap>(16, 16);
    // Spot lights take square 2D textures, point lights take cube maps, and directional lights
    // take 2D textures of any shape. Only the non-square spot cookie logs an error; a texture of
    // the wrong kind is dropped silently.
    const struct
    {
        const char* name;
        int type;
        Texture* cookie;
        bool kept;
        bool error;
    } rows[] = {
        {"spot, square", kLightSpot, square, true, false},
        {"spot, 64 x 32", kLightSpot, wide, false, true},
        {"spot, cube map", kLightSpot, cube, false, false},
        {"point, 2D", kLightPoint, square, false, false},
        {"point, cube map", kLightPoint, cube, true, false},
        {"directional, 2D", kLightDirectional, wide, true, false},
        {"directional, cube map", kLightDirectional, cube, false, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new light per row, so a cookie kept by an earlier row cannot pass for this one's
        // result.
        Light& light = Make();
        light.SetType(row.type);
        LogCapture log;
        light.SetCookie(row.cookie);
        EXPECT_EQ(row.kept, light.GetSharedLightData().m_Cookie.Dereference() == row.cookie);
        EXPECT_EQ(row.kept, light.GetSharedLightData().m_HasCookie);
        EXPECT_EQ(row.error, log.Contains("Spotlight cookies must be square (width and height must be equal)"));
    }
    for (Object* texture : {static_cast<Object*>(square), static_cast<Object*>(wide), static_cast<Object*>(cube)})
        DestroyObjectImmediate(texture, false);
}

TEST_F(LightTest, TheSwappedReaderAndTheRemapBringTheSettingsBack)
{
    Texture2D* cookie = NewTexture<Texture2D>(8, 8);
    // No flare asset is loaded: the reference keeps an identifier of its own.
    constexpr int32_t kFlareID = 424242;
    Light& light = Make();
    SharedLightData& data = light.GetWritableLightData();
    data.m_Type = kLightSpot;
    data.m_Color = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    data.m_Intensity = 2.5f;
    data.m_Range = 7.0f;
    data.m_Shadows.m_Bias = 0.5f;
    data.m_DrawHalo = true;
    // Set directly in the record, so SetCookie's checks play no part here.
    data.m_Cookie = PPtr<Texture>(cookie);
    data.m_Flare = PPtr<Flare>::FromInstanceID(kFlareID);
    data.m_CullingMask.m_Bits = 0x00F0u;
    const std::vector<uint8_t> little = WriteObjectBytes(light);
    // The stored form: game object (4 + 8), enabled byte padded to 4, then
    // the fields: words but for the cookie and flare identifiers (4 + 8 each)
    // and the two flag bytes padded to 4.
    ASSERT_EQ(120u, little.size());
    std::vector<uint8_t> big = little;
    for (size_t at = 0; at < big.size();)
    {
        // Pointers start at 0 (game object), 76 (cookie) and 92 (flare). Their 4-byte and 8-byte
        // halves are reversed separately: for the cookie, bytes 76 to 79 and then 80 to 87. The
        // single bytes at 12 and 88 have no byte order and are skipped with their padding.
        const bool pointer = at == 0 || at == 76 || at == 92;
        if (pointer)
        {
            Swap(big, at, 4);
            Swap(big, at + 4, 8);
            at += 12;
        }
        else if (at == 12 || at == 88)
            at += 4;
        else
        {
            Swap(big, at, 4);
            at += 4;
        }
    }
    Light& swapped = Make();
    ReadObjectBytes<StreamedSwapReader>(swapped, big);
    EXPECT_EQ(little, WriteObjectBytes(swapped));
    EXPECT_EQ(cookie, swapped.GetSharedLightData().m_Cookie.Dereference());

    // The remap visits the cookie, then the flare; reading through it makes
    // the record private first.
    SharedLightData& held = light.GetSharedLightData();
    // The extra reference makes a split visible: the light's record address changes only if the
    // pass takes a private copy.
    held.AddRef();
    RecordingIDs ids;
    PPtrRemapTransfer visit(0, false);
    visit.SetGenerateIDFunctor(&ids);
    // This pass only reads the pointers, so the light must keep sharing the record.
    light.VirtualRedirectTransfer(visit);
    EXPECT_EQ(&held, &light.GetSharedLightData());
    // After the component's game object: the cookie, then the flare.
    ASSERT_EQ(3u, ids.seen.size());
    EXPECT_EQ(cookie->GetInstanceID(), ids.seen[1]);
    EXPECT_EQ(kFlareID, ids.seen[2]);
    PPtrRemapTransfer rewrite(0, true);
    rewrite.SetGenerateIDFunctor(&ids);
    // With the second constructor argument true the pass writes pointers back. The light must
    // leave the shared record before that, even though the functor returns the same identifiers.
    light.VirtualRedirectTransfer(rewrite);
    EXPECT_NE(&held, &light.GetSharedLightData());
    EXPECT_EQ(1, light.GetSharedLightData().GetRefCount());
    held.Release(kMemRenderer);
    DestroyObjectImmediate(cookie, false);
}
