/*
 * Checks that binary subprogram blobs decode into the right fields, that damaged ones give null,
 * and that the writer's output reads back. Most tests assemble a blob word by word with a chained
 * builder, pass its byte range to the parser through Decode, and inspect the returned object. The
 * builder does not enforce the layout, so calls must follow the order the parser reads: header,
 * body, constant buffer count, buffers with their parameters, resource count, resources. Counts
 * after the body are written by hand, which lets a test leave them out or make them wrong.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Shaders/SubProgramBlob.h"
#include "Tests/Runtime/Shaders/ShaderParseTestSupport.h"

using namespace Tesslar;

namespace
{
// Lays out blob words and strings by hand, independently of the writer.
class BlobBuilder
{
public:
    BlobBuilder& Word(uint32_t word)
    {
        // Low byte first, whatever the host's byte order: 0x304 is stored as 04 03 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            m_Bytes.push_back((uint8_t)(word >> shift));
        return *this;
    }
    BlobBuilder& String(const std::string& text)
    {
        // The stored size excludes the padding, so a reader has to round up by itself to find the
        // next field. An empty string is just a zero word.
        Word((uint32_t)text.size());
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        // Pads by the length of the whole blob, not of the string. The two agree because every
        // earlier field also ends on a 4-byte boundary.
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    // Magic, type, three reserved words and the keyword names.
    BlobBuilder& Header(uint32_t type, const std::vector<std::string>& keywords = {})
    {
        Word(kSubProgramBlobMagic).Word(type).Word(0).Word(0).Word(0).Word((uint32_t)keywords.size());
        for (const std::string& keyword : keywords)
            String(keyword);
        return *this;
    }
    // Code, extra channels and bindings.
    BlobBuilder& Body(const std::string& code, uint32_t extraChannels = 0,
        const std::vector<std::pair<uint32_t, uint32_t>>& bindings = {})
    {
        String(code).Word(extraChannels).Word((uint32_t)bindings.size());
        for (const auto& binding : bindings)
            Word(binding.first).Word(binding.second);
        return *this;
    }
    // A value parameter: name, type, rows, columns, matrix flag, unused, index.
    BlobBuilder& Param(const std::string& name, uint32_t type, uint32_t rows, uint32_t columns, bool matrix, uint32_t index)
    {
        // The unused word is nonzero, so a parser that mistook it for the index would fail the
        // index checks.
        return String(name).Word(type).Word(rows).Word(columns).Word(matrix ? 1 : 0).Word(0xDEAD).Word(index);
    }
    // The meaning of a and b depends on the kind: a is the unit or index, and for kind 0 b packs
    // the dimension with the sampler.
    BlobBuilder& Resource(const std::string& name, uint32_t kind, uint32_t a, uint32_t b)
    {
        return String(name).Word(kind).Word(a).Word(b);
    }

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    // Points into the growing vector, so take both ends only after the last append; a later one
    // may reallocate the bytes.
    const uint8_t* Begin() const { return m_Bytes.data(); }
    const uint8_t* End() const { return m_Bytes.data() + m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
};

// The parser hands its result to the caller, who must free it under the kMemShader label.
// unique_ptr skips the deleter for null, so refused blobs need no special case.
struct SubProgramDeleter
{
    void operator()(ParserSubProgram* subProgram) const { KEMRA_DELETE(subProgram, kMemShader); }
};
typedef std::unique_ptr<ParserSubProgram, SubProgramDeleter> SubProgramPtr;

SubProgramPtr Decode(const BlobBuilder& blob)
{
    return SubProgramPtr(ParseSubProgramBlob(blob.Begin(), blob.End()));
}

SubProgramPtr Decode(const std::vector<uint8_t>& bytes)
{
    return SubProgramPtr(ParseSubProgramBlob(bytes.data(), bytes.data() + bytes.size()));
}

class SubProgramBlobTest : public ShaderParseTest::ParserTest
{
};

TEST_F(SubProgramBlobTest, TheEmptyBlobIs44Bytes)
{
    BlobBuilder blob;
    // The two trailing words are the constant buffer and resource counts. The size is 24 header
    // bytes, 12 for the empty body's three words and 8 for these: 44.
    blob.Header(5).Body("").Word(0).Word(0);
    ASSERT_EQ(44u, blob.Bytes().size());
    SubProgramPtr subProgram = Decode(blob);
    ASSERT_NE(nullptr, subProgram);
    EXPECT_EQ(5u, subProgram->programType);
    EXPECT_EQ(-1, subProgram->gpuProgramIndex);
    EXPECT_EQ(0, subProgram->keywords.Count());
    EXPECT_TRUE(subProgram->code.empty());
    EXPECT_TRUE(subProgram->valueParams.empty());
    EXPECT_TRUE(subProgram->constantBuffers.empty());
    EXPECT_EQ(0u, subProgram->channelBindings.targetMask);
    EXPECT_EQ(5, PeekSubProgramBlobType(blob.Begin(), blob.End()));
}

TEST_F(SubProgramBlobTest, ShortOrForeignBlobsAreRefused)
{
    BlobBuilder good;
    good.Header(4).Body("").Word(0).Word(0);
    const std::vector<uint8_t>& bytes = good.Bytes();

    // Seven bytes end inside the type word, so the peek has no complete type to report and gives
    // 0.
    const std::vector<uint8_t> seven(bytes.begin(), bytes.begin() + 7);
    EXPECT_EQ(nullptr, Decode(seven));
    EXPECT_EQ(0, PeekSubProgramBlobType(seven.data(), seven.data() + seven.size()));

    std::vector<uint8_t> foreign = bytes;
    // One flipped bit in the magic leaves the length and every other field valid, so nothing but
    // the magic can cause the refusal.
    foreign[0] ^= 1;
    EXPECT_EQ(nullptr, Decode(foreign));
    EXPECT_EQ(0, PeekSubProgramBlobType(foreign.data(), foreign.data() + foreign.size()));

    // Without its resource count word the blob is short; any shorter prefix too.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        // Sizes 0 to 43 cut the blob at each field and also in the middle of words.
        const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + size);
        EXPECT_EQ(nullptr, Decode(prefix)) << size;
    }
}

TEST_F(SubProgramBlobTest, KeywordsAndCode)
{
    BlobBuilder blob;
    blob.Header(11, {"SPOT", "ABCDE"}).Body("void main(){}").Word(0).Word(0);
    // "ABCDE" takes 4 + 5 + 3 bytes.
    EXPECT_EQ(24u + 8u + 12u + 4u + 16u + 16u, blob.Bytes().size());
    SubProgramPtr subProgram = Decode(blob);
    ASSERT_NE(nullptr, subProgram);
    // "SPOT" resolves to keyword index 0, while the index of "ABCDE" is looked up by name.
    EXPECT_TRUE(subProgram->keywords.IsEnabled(0));
    EXPECT_TRUE(subProgram->keywords.IsEnabled(ShaderKeyword::Create("ABCDE")));
    EXPECT_EQ(2, subProgram->keywords.Count());
    // The code comes back at its stored size of 13, without the three padding bytes.
    EXPECT_EQ("void main(){}", std::string(subProgram->code.begin(), subProgram->code.end()));

    // A code size beyond the end.
    BlobBuilder overlong;
    // The header already holds a keyword count of 0, so 1000 is read as the code size with just
    // four bytes behind it.
    overlong.Header(11).Word(1000).Word(0);
    EXPECT_EQ(nullptr, Decode(overlong));
    BlobBuilder keywordTooLong;
    // Also lands in the code size. Rounding this value up to a multiple of 4 would overflow a
    // signed 32-bit integer, so the bounds check has to hold without that sum.
    keywordTooLong.Header(11).Word(0x7FFFFFFF);
    EXPECT_EQ(nullptr, Decode(keywordTooLong));
}

TEST_F(SubProgramBlobTest, BindingsAndExtraChannels)
{
    BlobBuilder blob;
    // Each pair is source, then target. Bit 4 of the extra mask is a source, unrelated to target 4
    // of the second pair.
    blob.Header(5).Body("", 0x10, {{0, 0}, {3, 4}, {6, 0xFFFFFFFFu}}).Word(0).Word(0);
    SubProgramPtr subProgram = Decode(blob);
    ASSERT_NE(nullptr, subProgram);
    const ChannelBindings& bindings = subProgram->channelBindings;
    EXPECT_EQ(0, bindings.slots[0]);
    // Slots are indexed by target and hold the source, so the pair {3, 4} puts 3 in slot 4.
    EXPECT_EQ(3, bindings.slots[4]);
    EXPECT_EQ((1u << 0) | (1u << 4), bindings.targetMask);
    // Target -1 marks only the source; the extra mask adds TEXCOORD1 unbound.
    EXPECT_EQ((1u << 0) | (1u << 3) | (1u << 4) | (1u << 6), bindings.sourceMask);
}

TEST_F(SubProgramBlobTest, OutOfRangeBindingsFailTheBlob)
{
    // Sources run from 0 to 7 and targets from 0 to 27. Target 0xFFFFFFFF is accepted as -1, but
    // -2 is not, and a source of -1 fails too.
    const struct
    {
        uint32_t source;
        uint32_t target;
    } cases[] = {
        {0, 28}, {0, 1000}, {40, 3}, {0xFFFFFFFFu, 3}, {8, 0}, {0, 0xFFFFFFFEu}, {40, 1000},
    };
    for (const auto& c : cases)
    {
        BlobBuilder blob;
        // A valid pair comes first, to show that one bad pair rejects the blob instead of being
        // dropped.
        blob.Header(5).Body("", 0, {{1, 2}, {c.source, c.target}}).Word(0).Word(0);
        EXPECT_EQ(nullptr, Decode(blob)) << c.source << " to " << c.target;
    }
    // The edges of the ranges still decode.
    BlobBuilder edges;
    edges.Header(5).Body("", 0, {{7, 27}, {0, 0}}).Word(0).Word(0);
    SubProgramPtr subProgram = Decode(edges);
    ASSERT_NE(nullptr, subProgram);
    EXPECT_EQ(7, subProgram->channelBindings.slots[27]);
}

TEST_F(SubProgramBlobTest, ConstantBuffersAndParameters)
{
    BlobBuilder one;
    // One buffer of size 0 with two parameters. Those of "$Globals" go into the subprogram's own
    // lists, and the matrix flag picks which list.
    one.Header(5).Body("").Word(1).String("$Globals").Word(0).Word(2)
        .Param("_Color", 0, 1, 4, false, 3).Param("_World", 0, 4, 4, true, 7).Word(0);
    SubProgramPtr subProgram = Decode(one);
    ASSERT_NE(nullptr, subProgram);
    EXPECT_TRUE(subProgram->constantBuffers.empty());
    ASSERT_EQ(1u, subProgram->valueParams.size());
    EXPECT_STREQ("_Color", subProgram->valueParams[0].name.c_str());
    // A vector's count is its columns: 1 row by 4 columns gives 4.
    EXPECT_EQ(4, subProgram->valueParams[0].count);
    EXPECT_EQ(3, subProgram->valueParams[0].index);
    ASSERT_EQ(1u, subProgram->matrixParams.size());
    EXPECT_EQ(4, subProgram->matrixParams[0].count);
    EXPECT_EQ(7, subProgram->matrixParams[0].index);

    BlobBuilder two;
    // "$Globals" has a size here but still makes no constantBuffers entry, so "PerDraw" ends up at
    // index 0.
    two.Header(5).Body("").Word(2).String("$Globals").Word(16).Word(0)
        .String("PerDraw").Word(96).Word(2).Param("_Tint", 3, 1, 3, false, 64).Param("_M", 0, 3, 0, true, 0).Word(0);
    subProgram = Decode(two);
    ASSERT_NE(nullptr, subProgram);
    EXPECT_TRUE(subProgram->valueParams.empty());
    ASSERT_EQ(1u, subProgram->constantBuffers.size());
    const ParserConstantBuffer& buffer = subProgram->constantBuffers[0];
    EXPECT_STREQ("PerDraw", buffer.name.c_str());
    EXPECT_EQ(96, buffer.size);
    ASSERT_EQ(1u, buffer.valueParams.size());
    EXPECT_EQ(3, buffer.valueParams[0].dataType);
    EXPECT_EQ(3, buffer.valueParams[0].count);
    EXPECT_EQ(64, buffer.valueParams[0].index);
    ASSERT_EQ(1u, buffer.matrixParams.size());
    // "_M" has 3 rows and 0 columns, so a count of 3 can only come from the rows.
    EXPECT_EQ(3, buffer.matrixParams[0].count);
}

TEST_F(SubProgramBlobTest, Resources)
{
    BlobBuilder blob;
    // Kind 0 is a texture, 1 a constant buffer binding and 2 a buffer. Kind 9 is unknown: it lands
    // in none of these lists and does not fail the blob.
    blob.Header(5).Body("").Word(0).Word(5)
        .Resource("_MainTex", 0, 2, 0xFFFFFF02u)
        .Resource("_Cube", 0, 1, 0x304)
        .Resource("PerDraw", 1, 4, 99)
        .Resource("_Data", 2, 6, 99)
        .Resource("_Ignored", 9, 1, 1);
    SubProgramPtr subProgram = Decode(blob);
    ASSERT_NE(nullptr, subProgram);
    ASSERT_EQ(2u, subProgram->textureParams.size());
    EXPECT_EQ(2, subProgram->textureParams[0].unit);
    // The low byte is the dimension and the rest a signed sampler: 0xFFFFFF02 gives 2 and -1,
    // 0x304 gives 4 and 3.
    EXPECT_EQ(2, subProgram->textureParams[0].dimension);
    EXPECT_EQ(-1, subProgram->textureParams[0].sampler);
    EXPECT_EQ(4, subProgram->textureParams[1].dimension);
    EXPECT_EQ(3, subProgram->textureParams[1].sampler);
    ASSERT_EQ(1u, subProgram->constantBufferBindings.size());
    EXPECT_EQ(4, subProgram->constantBufferBindings[0].index);
    ASSERT_EQ(1u, subProgram->bufferParams.size());
    EXPECT_STREQ("_Data", subProgram->bufferParams[0].name.c_str());
    EXPECT_EQ(6, subProgram->bufferParams[0].index);
}

TEST_F(SubProgramBlobTest, WrittenBlobsReadBack)
{
    ParserStringList keywords;
    keywords.emplace_back("SHADOWS_SCREEN");
    keywords.emplace_back("X");
    // 35 bytes, so the writer has to add one byte of padding, and the exact comparison below shows
    // that it is not counted as code.
    const std::string code = "#ifdef VERTEX\nvoid main(){}\n#endif\n";
    ParserByteArray bytes;
    WriteSubProgramBlob(4, keywords, reinterpret_cast<const uint8_t*>(code.data()), code.size(), bytes);
    EXPECT_EQ(0u, bytes.size() % 4);
    EXPECT_EQ(4, PeekSubProgramBlobType(bytes.data(), bytes.data() + bytes.size()));
    SubProgramPtr subProgram(ParseSubProgramBlob(bytes.data(), bytes.data() + bytes.size()));
    ASSERT_NE(nullptr, subProgram);
    EXPECT_EQ(4u, subProgram->programType);
    EXPECT_EQ(code, std::string(subProgram->code.begin(), subProgram->code.end()));
    EXPECT_TRUE(subProgram->keywords.IsEnabled(ShaderKeyword::Create("SHADOWS_SCREEN")));
    EXPECT_TRUE(subProgram->keywords.IsEnabled(ShaderKeyword::Create("X")));
    EXPECT_EQ(2, subProgram->keywords.Count());
    // The writer is given no channel bindings, so no target is marked after reading back.
    EXPECT_EQ(0u, subProgram->channelBindings.targetMask);
}
}
