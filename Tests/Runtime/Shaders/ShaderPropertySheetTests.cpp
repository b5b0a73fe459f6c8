/*
 * Checks the shader property sheet, a packed store of floats, vectors, matrices and texture
 * records looked up by integer name and kind, together with the pass context, the shader error
 * list and the interning of names. The sheet tests share a fixture that sets up the name table and
 * starts in gamma space, and fake hooks answer for textures. Names and flags are ordered by kind
 * while values keep their place, so the checks tell a position apart from a value offset. The last
 * three tests have no fixture; the one that interns names sets up and clears the table itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The colour space is asked for through a hook, so a test changes space by installing the other
// function, even halfway through the life of a sheet.
int LinearSpace()
{
    return kLinearColorSpace;
}
int GammaSpace()
{
    return kGammaColorSpace;
}

// Starts each sheet test with a fresh name table in gamma space, where colour values are stored as
// given; a test that wants conversion installs LinearSpace itself.
class ShaderPropertySheetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeShaderPropertyNames();
        SetActiveColorSpaceHook(&GammaSpace);
    }
    void TearDown() override
    {
        // SetUp resets the colour space but not the texture hooks, so without this clean-up
        // kFakeTextures would still answer in the next test.
        SetActiveColorSpaceHook(nullptr);
        SetShaderTextureHooks(nullptr);
        CleanupShaderPropertyNames();
    }
    // Needed where the text matters, as for derived names and log messages. Elsewhere the tests
    // pass plain integers such as 1 or 200, since the sheet compares names as numbers.
    static int Name(const char* text) { return FastPropertyName::IDFromName(text); }
};

// What the fake graphics assets tell the sheet about a texture.
struct FakeTexture
{
    ShaderTextureInfo info;
};
// The reference is really a FakeTexture, so this hook may only be reached with pointers made by
// AsTexture; a real Texture would be read with the wrong layout.
void DescribeFake(const Texture& texture, ShaderTextureInfo& out)
{
    out = reinterpret_cast<const FakeTexture&>(texture).info;
}
// Echoes its two arguments in x and y, so a test can read from the stored vector which usage and
// colour space the sheet passed; 7 and 8 show that z and w are carried over too.
void DecodeFake(int usage, int colorSpace, float out[4])
{
    out[0] = float(usage);
    out[1] = float(colorSpace);
    out[2] = 7.0f;
    out[3] = 8.0f;
}
const ShaderTextureHooks kFakeTextures = {&DescribeFake, &DecodeFake};

// Undone by the cast in DescribeFake. The result must never be used as a Texture, only handed to
// the sheet while the fake is alive.
const Texture* AsTexture(const FakeTexture& fake)
{
    return reinterpret_cast<const Texture*>(&fake);
}
}

TEST_F(ShaderPropertySheetTest, HashAndStreamSizeFollowTheContent)
{
    ShaderPropertySheet empty;
    empty.ComputeHash();
    EXPECT_EQ(0u, empty.GetHash());
    // With no properties the block is just its fixed 28-byte part, the same 28 that is added to
    // the larger size below.
    EXPECT_EQ(28u, empty.GetStreamedSize());

    ShaderPropertySheet sheet;
    sheet.SetFloat(Name("_Time"), 1.0f);
    EXPECT_EQ(0u, sheet.GetHash()) << "setters never update the hash";
    sheet.ComputeHash();
    // A literal rather than a second computation, so a change in the hashing or in the bytes fed
    // to it fails here.
    EXPECT_EQ(0x8E3F53B2u, sheet.GetHash());
    sheet.SetVector(Name("_Color"), Vector4f(1, 2, 3, 4));
    // 20 bytes of values, 2 names padded to 4, 16 bytes of names and offsets, 28.
    EXPECT_EQ(68u, sheet.GetStreamedSize());
}

TEST_F(ShaderPropertySheetTest, PropertiesGoIntoTheirKindsSectionAndOffsetsNeverMove)
{
    ShaderPropertySheet sheet;
    sheet.SetFloat(1, 0.5f);
    sheet.SetMatrix(2, Matrix4x4f::Identity());
    sheet.SetTextureID(3, 0, 0);
    // The offsets are taken before the vector is added, to be compared with those found after the
    // insertion.
    const int floatOffset = sheet.FindPropertyIndex(1, ShaderPropertySheet::kFloat);
    const int matrixOffset = sheet.FindPropertyIndex(2, ShaderPropertySheet::kMatrix);
    // The vector's section lies between the floats and the matrices, so the names become 1, 4, 2,
    // 3, and the matrix and texture each move up one position.
    sheet.SetVector(4, Vector4f(1, 2, 3, 4));
    EXPECT_EQ(0, sheet.GetSectionStart(0));
    EXPECT_EQ(1, sheet.GetSectionStart(1));
    EXPECT_EQ(2, sheet.GetSectionStart(2));
    EXPECT_EQ(3, sheet.GetSectionStart(3));
    EXPECT_EQ(4, sheet.GetSectionStart(4));
    EXPECT_EQ(4, sheet.GetPropertyCount());
    EXPECT_EQ(4, sheet.GetNames()[1]);
    EXPECT_EQ(floatOffset, sheet.FindPropertyIndex(1, ShaderPropertySheet::kFloat));
    EXPECT_EQ(matrixOffset, sheet.FindPropertyIndex(2, ShaderPropertySheet::kMatrix));
    // The new value goes behind the existing ones whatever its section: 4 bytes of float, 64 of
    // matrix and 28 of texture record put it at offset 96.
    EXPECT_EQ(4 + 64 + 28, sheet.FindPropertyIndex(4, ShaderPropertySheet::kVector));
    // The kind is part of the key: name 4 exists as a vector, so asking for it as a float finds
    // nothing, whereas HasProperty below takes no kind.
    EXPECT_EQ(-1, sheet.FindPropertyIndex(4, ShaderPropertySheet::kFloat));
    EXPECT_TRUE(sheet.HasProperty(3));
    EXPECT_FALSE(sheet.HasProperty(5));

    // Set twice, added once; a later colour flag marks the existing one.
    sheet.SetFloat(1, 0.25f, true);
    EXPECT_EQ(4, sheet.GetPropertyCount());
    EXPECT_EQ(ShaderPropertySheet::kColor, sheet.GetFlags()[0]);
    // The colour flag does not change the number here, because the fixture's gamma space needs no
    // conversion.
    EXPECT_EQ(0.25f, sheet.GetFloatAt(0));
    sheet.Clear(true);
    EXPECT_EQ(0, sheet.GetPropertyCount());
    EXPECT_EQ(-1, sheet.FindPropertyIndex(1, ShaderPropertySheet::kFloat));
}

TEST_F(ShaderPropertySheetTest, ColoursAreStoredLinearInLinearSpaceAndReadBackInGamma)
{
    SetActiveColorSpaceHook(&LinearSpace);
    ShaderPropertySheet sheet;
    // The cases cover the branches of the curve: 0.04045 / 12.92 gives 0.0031308 on the linear
    // part, 0.5 lies on the power part, 1 maps to itself, and 2 becomes 2 to the power 2.2, about
    // 4.5948.
    const struct { float value, stored; } cases[] = {
        {0.5f, 0.21404114f}, {0.04045f, 0.0031308f}, {1.0f, 1.0f}, {2.0f, 4.5947933f}};
    int name = 100;
    for (const auto& c : cases)
    {
        sheet.SetFloat(name, c.value, true);
        const int offset = sheet.FindPropertyIndex(name, ShaderPropertySheet::kFloat);
        // GetValueAt reads the raw stored number, while GetFloatAt below converts a colour back to
        // gamma; comparing both catches a conversion that is missing on one side.
        EXPECT_NEAR(c.stored, sheet.GetValueAt<float>(offset), 1e-6f) << c.value;
        // Floats with new names go to the end of their section in the order they are added, so
        // name 102 is the third float, at section start + 2.
        EXPECT_NEAR(c.value, sheet.GetFloatAt(sheet.GetSectionStart(0) + (name - 100)), 1e-5f) << c.value;
        ++name;
    }
    sheet.SetVector(200, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), true);
    const Vector4f stored = sheet.GetValueAt<Vector4f>(sheet.FindPropertyIndex(200, ShaderPropertySheet::kVector));
    EXPECT_NEAR(0.21404114f, stored.x, 1e-6f);
    EXPECT_NEAR(0.21404114f, stored.z, 1e-6f);
    // Alpha is not a colour channel: w stays exactly 0.5 while x, y and z are converted.
    EXPECT_EQ(0.5f, stored.w);
    const Vector4f read = sheet.GetVectorAt(sheet.GetSectionStart(1));
    EXPECT_NEAR(0.5f, read.y, 1e-5f);
    EXPECT_EQ(0.5f, read.w);

    // Name 201 does not exist yet, so the default vector supplies the other components. Its x is
    // converted like a written colour, and component 3 is w, which is stored unchanged.
    sheet.SetVectorComponent(201, 3, 0.5f, Vector4f(0.5f, 0, 0, 0), true);
    const Vector4f component = sheet.GetValueAt<Vector4f>(sheet.FindPropertyIndex(201, ShaderPropertySheet::kVector));
    EXPECT_NEAR(0.21404114f, component.x, 1e-6f);
    EXPECT_EQ(0.5f, component.w);
    // The property exists by now, and component 1 is y, so the new 0.5 is converted before it is
    // stored.
    sheet.SetVectorComponent(201, 1, 0.5f, Vector4f(), true);
    EXPECT_NEAR(0.21404114f,
        sheet.GetValueAt<Vector4f>(sheet.FindPropertyIndex(201, ShaderPropertySheet::kVector)).y, 1e-6f);

    // In gamma space nothing is converted.
    SetActiveColorSpaceHook(&GammaSpace);
    sheet.SetFloat(300, 0.5f, true);
    EXPECT_EQ(0.5f, sheet.GetValueAt<float>(sheet.FindPropertyIndex(300, ShaderPropertySheet::kFloat)));
}

TEST_F(ShaderPropertySheetTest, ATextureMakesItsThreeDerivedVectorsFirst)
{
    SetShaderTextureHooks(&kFakeTextures);
    ShaderPropertySheet sheet;
    const int mainTex = Name("_MainTex");
    // The two ids and the two sizes differ on purpose: SetTexture should take 42 and 128 by 64,
    // active mode 43 and 64 by 32, so a mix-up shows in the record or in the texel size.
    FakeTexture texture = {{42, 43, kTexDim2D, 64, 32, 128, 64, 1.0f / 128.0f, 1.0f / 64.0f, 2, 1}};
    sheet.SetTexture(mainTex, AsTexture(texture));
    // One call gives four properties: three vectors marked as derived, then the texture itself,
    // whose section comes after the vectors.
    ASSERT_EQ(4, sheet.GetPropertyCount());
    EXPECT_STREQ("_MainTex_ST", FastPropertyName(sheet.GetNames()[0]).GetName());
    EXPECT_STREQ("_MainTex_TexelSize", FastPropertyName(sheet.GetNames()[1]).GetName());
    EXPECT_STREQ("_MainTex_HDR", FastPropertyName(sheet.GetNames()[2]).GetName());
    EXPECT_EQ(mainTex, sheet.GetNames()[3]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ShaderPropertySheet::kDerived, sheet.GetFlags()[size_t(i)]);

    const TextureEnvironment& record =
        sheet.GetValueAt<TextureEnvironment>(sheet.FindPropertyIndex(mainTex, ShaderPropertySheet::kTexture));
    EXPECT_EQ(42, record.textureID);
    EXPECT_EQ(kTexDim2D, record.boundDimension);
    EXPECT_EQ(kTexDimAny, record.declaredDimension);
    // The record holds value offsets of its derived vectors, not positions, so they go straight to
    // GetValueAt.
    const Vector4f texel = sheet.GetValueAt<Vector4f>(record.texelSizeValue);
    EXPECT_EQ(128.0f, texel.z);
    EXPECT_EQ(64.0f, texel.w);
    // Gamma space: the decode values of colour space 0.
    EXPECT_EQ(Vector4f(2.0f, 0.0f, 7.0f, 8.0f), sheet.GetValueAt<Vector4f>(record.hdrDecodeValue));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), sheet.GetTextureScaleOffset(record.scaleOffsetValue));

    // Active mode binds the reported id and the script-visible size.
    sheet.SetActiveTextureWithScaleOffset(mainTex, AsTexture(texture), 1.0000005f, 1.0f, 0.0f, 0.5f);
    const TextureEnvironment& active =
        sheet.GetValueAt<TextureEnvironment>(sheet.FindPropertyIndex(mainTex, ShaderPropertySheet::kTexture));
    EXPECT_EQ(43, active.textureID);
    EXPECT_EQ(64.0f, sheet.GetValueAt<Vector4f>(active.texelSizeValue).z);
    EXPECT_EQ(Vector4f(1, 1, 0, 0.5f), sheet.GetTextureScaleOffset(active.scaleOffsetValue));
    // Beside a scale of 2 the value 1.0000005 is kept, while the two tiny offsets become 0.
    sheet.SetTextureScaleOffset(mainTex, 1.0000005f, 2.0f, 1e-7f, 1e-7f);
    EXPECT_EQ(Vector4f(1.0000005f, 2.0f, 0.0f, 0.0f), sheet.GetTextureScaleOffset(active.scaleOffsetValue));
    // Components count through scale x, scale y, offset x, offset y, so 2 is the x offset.
    sheet.SetTextureSTComponent(mainTex, 2, 0.25f);
    EXPECT_EQ(0.25f, sheet.GetTextureScaleOffset(active.scaleOffsetValue).z);
    EXPECT_EQ(4, sheet.GetPropertyCount());
    // A record without derived vectors holds -1 as its offset, which reads as the identity: scale
    // 1, offset 0.
    EXPECT_EQ(Vector4f(1, 1, 0, 0), sheet.GetTextureScaleOffset(-1));

    // Without a texture: id and dimension 0, unit texel size.
    sheet.SetTexture(mainTex, nullptr);
    // The reference reads straight from the sheet's values, so it shows the new id without another
    // lookup. This works because the call adds no property and the values stay put.
    EXPECT_EQ(0, active.textureID);
    EXPECT_EQ(Vector4f(1, 1, 1, 1), sheet.GetValueAt<Vector4f>(active.texelSizeValue));
}

TEST_F(ShaderPropertySheetTest, ABareTextureIdHasNoDerivedVectorsAndAMismatchIsReported)
{
    ShaderPropertySheet sheet;
    const int cube = Name("_Cube");
    sheet.SetTextureID(cube, 5, kTexDimCUBE);
    ASSERT_EQ(1, sheet.GetPropertyCount());
    // A copy, not a reference, so the declared dimension can be edited and then stored back as a
    // whole record.
    TextureEnvironment record = sheet.GetValueAt<TextureEnvironment>(0);
    EXPECT_EQ(-1, record.scaleOffsetValue);
    EXPECT_EQ(-1, record.texelSizeValue);
    EXPECT_EQ(-1, record.hdrDecodeValue);

    record.declaredDimension = kTexDim2D;
    sheet.SetTextureRecord(cube, record);
    LogCapture log;
    // A cubemap for a property declared 2D is reported but still stored, as the id 6 below shows.
    sheet.SetTextureID(cube, 6, kTexDimCUBE);
    EXPECT_EQ(1u, log.CountContaining(
                      "Error assigning cubemap texture to 2D texture property '_Cube': Dimensions must match"));
    EXPECT_EQ(6, sheet.GetValueAt<TextureEnvironment>(0).textureID);
    // Id 0 with dimension 0 clears the texture and is not a mismatch, so the log still holds just
    // the one message.
    sheet.SetTextureID(cube, 0, 0);
    EXPECT_EQ(1u, log.Count());
}

namespace
{
// The first position of `name` in `kind`'s section, by a plain scan.
int ScannedPosition(const ShaderPropertySheet& sheet, int name, int kind)
{
    // The end of a section is the start of the next, so an empty section gives no iterations and
    // the answer is -1.
    for (int i = sheet.GetSectionStart(kind); i < sheet.GetSectionStart(kind + 1); ++i)
        if (sheet.GetNames()[size_t(i)] == name)
            return i;
    return -1;
}

// Every name the sheet was given, and some it was not, in every kind: the
// position and the value offset found.
void ExpectLookupsAsScanned(const ShaderPropertySheet& sheet, int names, const char* what)
{
    // Names come from the formula 100 + name * 37, which must match the one used by the caller.
    // The last three are beyond those added, so misses are checked as well as hits.
    for (int name = 0; name < names + 3; ++name)
        for (int kind = 0; kind < ShaderPropertySheet::kKindCount; ++kind)
        {
            const int position = ScannedPosition(sheet, 100 + name * 37, kind);
            const auto asKind = ShaderPropertySheet::PropertyKind(kind);
            // A failed ASSERT leaves only this helper, not the test that called it, hence the size
            // and stage in the message.
            ASSERT_EQ(position, sheet.FindPropertyPosition(100 + name * 37, asKind))
                << what << ": name " << name << " kind " << kind << " of " << sheet.GetPropertyCount();
            ASSERT_EQ(position < 0 ? -1 : sheet.GetOffsets()[size_t(position)],
                sheet.FindPropertyIndex(100 + name * 37, asKind))
                << what << ": offset of name " << name << " kind " << kind << " of " << sheet.GetPropertyCount();
        }
}
}

// Lookups answer the first property of a name and kind whatever the sheet's
// size: small sheets scan, larger ones keep an index that follows every
// insertion into the middle of the sections, copies, clears and views.
TEST_F(ShaderPropertySheetTest, EveryLookupAnswersTheFirstOfItsNameAndKindAtEverySize)
{
    // These count names, not properties: 9 names give 13 properties, as name 0 is added three
    // times and names 5 and 7 twice each.
    const int sizes[] = {3, 4, 5, 7, 8, 9, 40, 1100};
    for (int size : sizes)
    {
        ShaderPropertySheet sheet;
        for (int i = 0; i < size; ++i)
        {
            // Kinds interleaved, so most adds go into the middle; every fifth
            // name also as a vector, every seventh added twice.
            const int name = 100 + i * 37;
            // The remainders 0, 1, 2 give kinds 2, 1, 2, so the float section stays empty until
            // the view adds to it further down.
            const auto kind = ShaderPropertySheet::PropertyKind(i % 3 == 0 ? 2 : i % 3);
            sheet.AddProperty(name, kind, kind == ShaderPropertySheet::kMatrix ? 64 : 16, 0);
            // Names that are already vectors are left out, so that a second vector of one name
            // comes only from the duplicate step below.
            if (i % 5 == 0 && kind != ShaderPropertySheet::kVector)
                sheet.AddProperty(name, ShaderPropertySheet::kVector, 16, 0);
            if (i % 7 == 0)
                sheet.AddProperty(name, kind, 16, 0);
            // A check scans the sheet for each name and kind, which is too slow after each of 1100
            // adds; the largest size is checked once on the way and once at the end.
            if (size < 100 || i == 700 || i + 1 == size)
                ExpectLookupsAsScanned(sheet, i + 1, "growing");
        }
        // A write of an existing vector lands in the first of its name and
        // kind, and adds nothing.
        const Vector4f written(float(size), 2, 3, 4);
        const int properties = sheet.GetPropertyCount();
        sheet.SetVector(100, written);
        EXPECT_EQ(properties, sheet.GetPropertyCount());
        EXPECT_EQ(written, sheet.GetVectorAt(ScannedPosition(sheet, 100, ShaderPropertySheet::kVector))) << size;

        // The copy must answer by itself, whether it scans or needs an index of its own.
        ShaderPropertySheet copy(kMemShader, sheet);
        ExpectLookupsAsScanned(copy, size, "copy");

        // The view borrows these bytes until it is written, so the block is declared before it and
        // outlives it.
        std::vector<uint8_t> block(sheet.GetStreamedSize());
        sheet.WriteToStream(block.data());
        ShaderPropertySheet view;
        view.ReadFromStream(block.data(), block.size());
        ExpectLookupsAsScanned(view, size, "view");
        // Floats are the first section, so this one insertion shifts the position of everything
        // already in the view.
        view.AddProperty(100 + size * 37, ShaderPropertySheet::kFloat, 4, 0);
        ExpectLookupsAsScanned(view, size + 1, "view written");

        sheet.Clear(true);
        // A lookup must not be answered from what was known before the clear; the vector added
        // next is then the sheet's single property.
        EXPECT_EQ(-1, sheet.FindPropertyPosition(100, ShaderPropertySheet::kMatrix));
        sheet.SetVector(100 + 37, Vector4f(1, 2, 3, 4));
        ExpectLookupsAsScanned(sheet, size, "cleared");
    }
}

TEST_F(ShaderPropertySheetTest, AStreamViewKeepsHashAndLookupsAndCopiesBeforeItIsWritten)
{
    ShaderPropertySheet sheet;
    sheet.SetFloat(1, 2.0f);
    sheet.SetVector(2, Vector4f(1, 2, 3, 4));
    sheet.SetMatrix(3, Matrix4x4f::Identity());
    sheet.ComputeHash();
    std::vector<uint8_t> block(sheet.GetStreamedSize());
    sheet.WriteToStream(block.data());
    const std::vector<uint8_t> original = block;

    ShaderPropertySheet view;
    view.ReadFromStream(block.data(), block.size());
    // The hash travels in the block, so it is there before anything is computed; computing it
    // again over the borrowed data must give the same number.
    EXPECT_EQ(sheet.GetHash(), view.GetHash());
    view.ComputeHash();
    EXPECT_EQ(sheet.GetHash(), view.GetHash());
    EXPECT_EQ(sheet.FindPropertyIndex(2, ShaderPropertySheet::kVector), view.FindPropertyIndex(2, ShaderPropertySheet::kVector));
    EXPECT_EQ(Vector4f(1, 2, 3, 4), view.GetVectorAt(1));
    EXPECT_EQ(3, view.GetPropertyCount());

    // The first write makes the view take its own copy of the data; the second then grows that
    // copy.
    view.SetFloat(1, 9.0f);
    view.SetVector(4, Vector4f(5, 6, 7, 8));
    EXPECT_EQ(original, block) << "the borrowed block is never written";
    EXPECT_EQ(9.0f, view.GetFloatAt(0));
    EXPECT_EQ(4, view.GetPropertyCount());

    ShaderPropertySheet copy(kMemShader, sheet);
    copy.ComputeHash();
    EXPECT_EQ(sheet.GetHash(), copy.GetHash());

    LogCapture log;
    std::vector<uint8_t> damaged = original;
    // On a little-endian machine the count goes from 3 to 255, far more properties than the block
    // has room for, so the read is refused and the sheet stays empty.
    damaged[20] = 0xFF; // the count
    ShaderPropertySheet refused;
    refused.ReadFromStream(damaged.data(), damaged.size());
    EXPECT_EQ(0, refused.GetPropertyCount());
    EXPECT_TRUE(log.Contains("damaged"));
}

TEST(ShaderKeywordTests, ThePassContextCarriesTheGlobalSheetAfterTheKeywords)
{
    ShaderPassContext context;
    EXPECT_EQ(0u, context.value);
    EXPECT_EQ(0u, context.reserved);
    EXPECT_EQ(1u, context.applyStencil);
    context.value = 3;
    context.keywords.Enable(5);
    context.properties.SetFloat(1, 1.0f);
    // Set to 0 because CopyFrom leaves this flag alone: the other context must still have its
    // initial 1 afterwards.
    context.applyStencil = 0;
    ShaderPassContext other;
    other.CopyFrom(context);
    EXPECT_EQ(3u, other.value);
    EXPECT_TRUE(other.keywords.IsEnabled(5));
    EXPECT_EQ(1, other.properties.GetPropertyCount());
    EXPECT_EQ(1u, other.applyStencil);
    EXPECT_LT(reinterpret_cast<const char*>(&context.keywords), reinterpret_cast<const char*>(&context.properties));
}

TEST(ShaderErrorsTests, TheListIsAnOrderedSetOfDistinctEntries)
{
    Tesslar::ShaderErrors errors;
    errors.AddError("late warning", 1, true);
    EXPECT_FALSE(errors.HasErrors());
    errors.AddError("same", 5, false);
    errors.AddError("same", 5, false, true);
    errors.AddError("same", 3, false, true);
    errors.AddError("other", 5, false);
    ASSERT_EQ(4u, errors.GetErrors().size());
    std::vector<std::pair<std::string, int>> order;
    for (const Tesslar::ShaderError& error : errors.GetErrors())
        order.emplace_back(error.message.c_str(), error.line);
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"same", 3}, {"other", 5}, {"same", 5}, {"late warning", 1}}),
        order);
    EXPECT_TRUE(errors.HasErrors());
    errors.RemoveNonKept();
    ASSERT_EQ(1u, errors.GetErrors().size());
    EXPECT_EQ(3, errors.GetErrors().begin()->line);
    EXPECT_EQ(-1, errors.GetErrors().begin()->platform);
}

TEST(ShaderPropertyNameThreadTests, TwoThreadsInterningOverlappingNamesGetOneValuePerName)
{
    InitializeShaderPropertyNames();
    constexpr int kNames = 400;
    static char texts[kNames][16];
    for (int i = 0; i < kNames; ++i)
        std::snprintf(texts[i], sizeof(texts[i]), "_Shared%d", i);
    std::vector<int> first(kNames), second(kNames);
    std::thread a([&] {
        for (int i = 0; i < kNames; ++i)
            first[size_t(i)] = FastPropertyName::IDFromName(texts[i]);
    });
    std::thread b([&] {
        // The second thread runs backwards, so both reach names the other has already interned as
        // well as new ones.
        for (int i = kNames - 1; i >= 0; --i)
            second[size_t(i)] = FastPropertyName::IDFromName(texts[i]);
    });
    // Both threads must be finished before their vectors are read, as nothing else orders those
    // accesses.
    a.join();
    b.join();
    std::vector<bool> seen(kNames, false);
    for (int i = 0; i < kNames; ++i)
    {
        EXPECT_EQ(first[size_t(i)], second[size_t(i)]) << i;
        ASSERT_GE(first[size_t(i)], 0);
        // The table was empty, so 400 names with distinct values below 400 use each value exactly
        // once. The two ASSERTs also keep the index into seen within bounds.
        ASSERT_LT(first[size_t(i)], kNames);
        EXPECT_FALSE(seen[size_t(first[size_t(i)])]) << i;
        seen[size_t(first[size_t(i)])] = true;
        EXPECT_STREQ(texts[i], FastPropertyName(first[size_t(i)]).GetName());
    }
    CleanupShaderPropertyNames();
}
