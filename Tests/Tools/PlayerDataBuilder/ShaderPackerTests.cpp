/*
 * Packs shader sources and reads the result back the way a player would, to show that nothing is
 * lost between the two. PackShaderSource splits a source into a script, whose sub-programs become
 * references by index, and an LZ4-compressed blob with the program entries. The tests decompress
 * the blob, parse the script for a chosen renderer and follow each index to its decoded entry.
 * They run over the shaders of the source tree and over small sources written for one rule each.
 * Keywords, property names and graphics caps are global state, so the fixture sets them up before
 * each test and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <lz4.h>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "Tests/Support/SourceTree.h"
#include "Tools/PlayerDataBuilder/ShaderPacker.h"

namespace
{
// Binary mode keeps the bytes as they are on disk, without any translation of line ends.
std::string Read(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Reads a little-endian word whatever the byte order of the host: the bytes 1, 2, 0, 0 give 1 + 2
// * 256 = 513. The caller must make sure that four bytes follow the offset. Each byte is widened
// to unsigned before its shift, so a high top byte cannot run into a sign bit.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    return (uint32_t)bytes[offset] | ((uint32_t)bytes[offset + 1] << 8) | ((uint32_t)bytes[offset + 2] << 16) |
        ((uint32_t)bytes[offset + 3] << 24);
}

// Parsed objects are released with KEMRA_DELETE under the shader memory label, so a unique_ptr
// needs this in place of its plain delete.
struct SubProgramDeleter
{
    void operator()(Tesslar::ParserSubProgram* subProgram) const { KEMRA_DELETE(subProgram, kMemShader); }
};
struct ShaderDeleter
{
    void operator()(Tesslar::ParserShader* shader) const { KEMRA_DELETE(shader, kMemShader); }
};

// Gives each test a fresh keyword table and restores the caps a test may change. Decompress and
// Entry are the two steps from a packed shader to a decoded sub-program.
class ShaderPackerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeShaderPropertyNames();
        // The table is dropped and built again, so that keywords left by an earlier test cannot
        // affect this one.
        ShaderKeyword::CleanupTable();
        ShaderKeyword::InitializeTable();
        // Only the pointer and the count are saved. That is enough, because the tests replace the
        // pointer and do not write to the text behind it.
        m_SavedPrefix = GetGraphicsCaps().gles.shaderKeywordPrefixes[0];
        m_SavedPrefixCount = GetGraphicsCaps().gles.shaderKeywordPrefixCount;
    }
    void TearDown() override
    {
        GetGraphicsCaps().gles.shaderKeywordPrefixes[0] = m_SavedPrefix;
        GetGraphicsCaps().gles.shaderKeywordPrefixCount = m_SavedPrefixCount;
        // Keywords that this test created, such as MY_VARIANT, must not stay behind for the next
        // one.
        ShaderKeyword::CleanupTable();
        ShaderKeyword::InitializeTable();
        CleanupShaderPropertyNames();
    }

    // The decompressed blob of `packed`.
    static std::vector<uint8_t> Decompress(const PackedShader& packed)
    {
        // The buffer has exactly the size the packer recorded. LZ4 does not write beyond it and
        // returns a negative number for malformed data, so the comparison below fails if the
        // recorded size is wrong either way.
        std::vector<uint8_t> blob(packed.decompressedSize);
        const int size = LZ4_decompress_safe(reinterpret_cast<const char*>(packed.subProgramBlob.data()),
            reinterpret_cast<char*>(blob.data()), (int)packed.subProgramBlob.size(), (int)blob.size());
        EXPECT_EQ((int)packed.decompressedSize, size);
        return blob;
    }

    // Entry `index` of a decompressed blob, decoded.
    static std::unique_ptr<Tesslar::ParserSubProgram, SubProgramDeleter> Entry(const std::vector<uint8_t>& blob, uint32_t index)
    {
        // The blob starts with the number of entries, followed by one pair of words for each, its
        // offset and its size. Entry 0 has them at bytes 4 and 8, entry 1 at 12 and 16. Offsets
        // count from the start of the blob.
        const uint32_t offset = WordAt(blob, 4 + 8 * index);
        const uint32_t size = WordAt(blob, 8 + 8 * index);
        // The sum is made in 64 bits, as two large 32-bit words could wrap around and seem to fit.
        EXPECT_LE((uint64_t)offset + size, blob.size());
        return std::unique_ptr<Tesslar::ParserSubProgram, SubProgramDeleter>(
            Tesslar::ParseSubProgramBlob(blob.data() + offset, blob.data() + offset + size));
    }

private:
    const char* m_SavedPrefix = nullptr;
    int m_SavedPrefixCount = 0;
};

TEST_F(ShaderPackerTest, EveryDataShaderPacksAndReadsBack)
{
    const std::filesystem::path folder = FindSourceTreeFolder("Data/Shaders");
    ASSERT_FALSE(folder.empty());
    // Counts the shaders that were really tested, so that a folder without any fails at the end
    // instead of passing unnoticed.
    int files = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder))
    {
        if (file.path().extension() != ".shader")
            continue;
        ++files;
        const std::string source = Read(file.path());
        PackedShader packed;
        std::string error;
        ASSERT_TRUE(PackShaderSource(source, packed, error)) << file.path() << "\n" << error;
        EXPECT_FALSE(packed.name.empty());
        // The program texts have moved to the blob, so their stage markers may no longer appear in
        // the script.
        EXPECT_EQ(std::string::npos, packed.script.find("#ifdef VERTEX")) << file.path();

        const std::vector<uint8_t> blob = Decompress(packed);
        ASSERT_GE(blob.size(), 4u);
        const uint32_t count = WordAt(blob, 0);
        EXPECT_GT(count, 0u);

        // Each platform's parse of the packed text refers to entries of its own type,
        // which carry the program texts of the source.
        const struct
        {
            int renderer;
            const char* prefix;
            uint32_t type;
        } platforms[] = {
            {kGfxRendererOpenGLES20, "gles ", 5},
            {kGfxRendererOpenGLES3x, "gles3 ", 4},
        };
        for (const auto& platform : platforms)
        {
            if (IsOpenGLES3OnlyDataShader(file.path()) && platform.renderer != kGfxRendererOpenGLES3x)
                continue;
            // The prefixes in the caps have to match the renderer before the parse, since they
            // decide which sub-programs belong to the platform. With the wrong one the entries
            // found below would have another type.
            GetGraphicsCaps().gles.shaderKeywordPrefixes[0] = platform.prefix;
            GetGraphicsCaps().gles.shaderKeywordPrefixCount = 1;
            Tesslar::ShaderErrors errors;
            std::unique_ptr<Tesslar::ParserShader, ShaderDeleter> shader(Tesslar::ParseShaderText(
                packed.script.data(), packed.script.size(), platform.renderer, errors));
            ASSERT_NE(nullptr, shader) << packed.script;
            EXPECT_FALSE(errors.HasErrors());
            for (const Tesslar::ParserSubShader* subShader : shader->subShaders)
            {
                for (const Tesslar::ParserBasePass* base : subShader->passes)
                {
                    // The cast is unchecked, so the shaders in this folder have to consist of
                    // passes that carry their own programs.
                    const Tesslar::ParserPass* pass = static_cast<const Tesslar::ParserPass*>(base);
                    for (int stage : {Tesslar::kProgramStageVertex, Tesslar::kProgramStageFragment})
                    {
                        ASSERT_NE(nullptr, pass->programs[stage]);
                        // One sub-program a keyword variant; most passes have one.
                        ASSERT_FALSE(pass->programs[stage]->subPrograms.empty()) << file.path();
                        for (const Tesslar::ParserSubProgram* reference : pass->programs[stage]->subPrograms)
                        {
                            // A reference carries no code of its own, only the index of its entry.
                            EXPECT_TRUE(reference->code.empty());
                            // The sign is checked before the casts below, because -1 as an
                            // unsigned number would be 4294967295.
                            ASSERT_GE(reference->gpuProgramIndex, 0);
                            ASSERT_LT((uint32_t)reference->gpuProgramIndex, count);
                            auto entry = Entry(blob, (uint32_t)reference->gpuProgramIndex);
                            ASSERT_NE(nullptr, entry);
                            EXPECT_EQ(platform.type, entry->programType);
                            const std::string code(entry->code.begin(), entry->code.end());
                            // The GLSL text of both stages is a single source, told apart by its
                            // #ifdef blocks. The vertex entry holds all of it and the fragment
                            // entry is left empty.
                            if (stage == Tesslar::kProgramStageVertex)
                            {
                                EXPECT_NE(std::string::npos, code.find("#ifdef VERTEX"));
                                EXPECT_NE(std::string::npos, code.find("#ifdef FRAGMENT"));
                            }
                            else
                                EXPECT_TRUE(code.empty());
                            // The entries of the GL platforms come without channel bindings or
                            // value parameters, unlike the Metal ones tested further down.
                            EXPECT_EQ(0u, entry->channelBindings.targetMask);
                            EXPECT_TRUE(entry->valueParams.empty());
                        }
                    }
                }
            }
        }
    }
    EXPECT_GE(files, 2);
}

TEST_F(ShaderPackerTest, PacksKeywordsAndLeavesOtherPlatformsInline)
{
    // The d3d9 program stands between the two that are packed. It has to stay in the script word
    // for word and take up no index, which makes gles3 entry 1 and not 2.
    const std::string source =
        "Shader \"Test/Packed\" { SubShader { Pass { Program \"vp\" {\n"
        "SubProgram \"gles \" { Keywords { \"SPOT\" \"MY_VARIANT\" } \"es2 code\" }\n"
        "SubProgram \"d3d9 \" { \"other code\" }\n"
        "SubProgram \"gles3 \" { \"es3 code\" }\n"
        "} } } }";
    PackedShader packed;
    std::string error;
    ASSERT_TRUE(PackShaderSource(source, packed, error)) << error;
    EXPECT_EQ("Test/Packed", packed.name);
    EXPECT_NE(std::string::npos, packed.script.find("SubProgram \"gles \" { GpuProgramIndex 0 }"));
    EXPECT_NE(std::string::npos, packed.script.find("SubProgram \"d3d9 \" { \"other code\" }"));
    EXPECT_NE(std::string::npos, packed.script.find("SubProgram \"gles3 \" { GpuProgramIndex 1 }"));

    const std::vector<uint8_t> blob = Decompress(packed);
    // Two of the three sub-programs are in the blob; the d3d9 one is not.
    ASSERT_EQ(2u, WordAt(blob, 0));
    auto first = Entry(blob, 0);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(5u, first->programType);
    EXPECT_EQ("es2 code", std::string(first->code.begin(), first->code.end()));
    // Keywords are compared through the table that was in use when the entry was decoded, so an
    // equal name gives the same keyword.
    EXPECT_TRUE(first->keywords.IsEnabled(ShaderKeyword::Create("SPOT")));
    EXPECT_TRUE(first->keywords.IsEnabled(ShaderKeyword::Create("MY_VARIANT")));
    auto second = Entry(blob, 1);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(4u, second->programType);
    // The gles3 program names no keywords, and those of the gles program before it must not carry
    // over.
    EXPECT_EQ(0, second->keywords.Count());

    // Equal sources, equal bytes.
    PackedShader again;
    // Packing may not depend on anything but the source, such as memory addresses or the keywords
    // that the first run added to the table.
    ASSERT_TRUE(PackShaderSource(source, again, error));
    EXPECT_EQ(packed.script, again.script);
    EXPECT_EQ(packed.subProgramBlob, again.subProgramBlob);
    EXPECT_EQ(packed.decompressedSize, again.decompressedSize);
}

TEST_F(ShaderPackerTest, MetalSubProgramsPackByTheirProgramWithTheirLayout)
{
    // The layout is declared in the source because it cannot be asked of the program text here.
    // Values after a ConstBuffer line belong to that buffer, and the number before each name is
    // its byte offset: the matrix fills 0 to 63, _Tint starts at 64 and _Steps at 72, all within
    // the 96 bytes.
    const std::string source =
        "Shader \"Test/Metal\" { SubShader { Pass {\n"
        "Program \"vp\" { SubProgram \"metal \" {\n"
        "Keywords { \"FOG\" }\n"
        "Bind \"vertex\" ATTR0\n"
        "Bind \"normal\" ATTR1\n"
        "ConstBuffer \"$Globals\" 96\n"
        "Matrix 0 [glstate_matrix_mvp]\n"
        "VectorHalf 64 [_Tint] 3\n"
        "VectorShort 72 [_Steps] 2\n"
        "BindCB \"$Globals\" 0\n"
        "\"vertex float4 xlatMtlMain () { return float4(0); }\"\n"
        "} }\n"
        "Program \"fp\" { SubProgram \"metal \" {\n"
        "ConstBuffer \"$Globals\" 16\n"
        "Vector 0 [_Color]\n"
        "SetTexture 2 [_MainTex] 2D 3\n"
        "\"fragment half4 xlatMtlMain () { return half4(1); }\"\n"
        "} }\n"
        "} } }";
    PackedShader packed;
    std::string error;
    ASSERT_TRUE(PackShaderSource(source, packed, error)) << error;
    const std::vector<uint8_t> blob = Decompress(packed);
    ASSERT_EQ(2u, WordAt(blob, 0));

    auto vertex = Entry(blob, 0);
    ASSERT_NE(nullptr, vertex);
    EXPECT_EQ(23u, vertex->programType);
    // The entry holds the bare program, without the bindings and buffer lines around it.
    EXPECT_EQ("vertex float4 xlatMtlMain () { return float4(0); }", std::string(vertex->code.begin(), vertex->code.end()));
    EXPECT_TRUE(vertex->keywords.IsEnabled(ShaderKeyword::Create("FOG")));
    // ATTR0 and ATTR1 fill slots 12 and 13, with 0 for "vertex" and 1 for "normal". The mask has
    // one bit for each filled slot, here 4096 + 8192 = 12288.
    EXPECT_EQ(0, vertex->channelBindings.slots[12]);
    EXPECT_EQ(1, vertex->channelBindings.slots[13]);
    EXPECT_EQ((1u << 12) | (1u << 13), vertex->channelBindings.targetMask);
    // The values were declared inside a buffer, so none is left as a loose parameter.
    EXPECT_TRUE(vertex->valueParams.empty());
    ASSERT_EQ(1u, vertex->constantBuffers.size());
    const Tesslar::ParserConstantBuffer& globals = vertex->constantBuffers[0];
    EXPECT_EQ("$Globals", std::string(globals.name.c_str()));
    EXPECT_EQ(96, globals.size);
    ASSERT_EQ(1u, globals.matrixParams.size());
    EXPECT_EQ("glstate_matrix_mvp", std::string(globals.matrixParams[0].name.c_str()));
    EXPECT_EQ(0, globals.matrixParams[0].index);
    // The Matrix line gives no count and is read as 4, while _Tint below keeps the 3 that its line
    // gives.
    EXPECT_EQ(4, globals.matrixParams[0].count);
    ASSERT_EQ(2u, globals.valueParams.size());
    EXPECT_EQ(Tesslar::kParserDataHalf, globals.valueParams[0].dataType);
    EXPECT_EQ(64, globals.valueParams[0].index);
    EXPECT_EQ(3, globals.valueParams[0].count);
    EXPECT_EQ(Tesslar::kParserDataShort, globals.valueParams[1].dataType);
    EXPECT_EQ(72, globals.valueParams[1].index);
    ASSERT_EQ(1u, vertex->constantBufferBindings.size());
    EXPECT_EQ("$Globals", std::string(vertex->constantBufferBindings[0].name.c_str()));

    // Entries are numbered in source order, so the fragment program of the same pass comes second.
    auto fragment = Entry(blob, 1);
    ASSERT_NE(nullptr, fragment);
    EXPECT_EQ(24u, fragment->programType);
    ASSERT_EQ(1u, fragment->constantBuffers.size());
    ASSERT_EQ(1u, fragment->constantBuffers[0].valueParams.size());
    // A Vector line without a count stands for all four components.
    EXPECT_EQ(4, fragment->constantBuffers[0].valueParams[0].count);
    ASSERT_EQ(1u, fragment->textureParams.size());
    // The first number of the SetTexture line is the texture unit and the last one the sampler,
    // and the two may differ, as here with 2 and 3.
    EXPECT_EQ(2, fragment->textureParams[0].unit);
    EXPECT_EQ(3, fragment->textureParams[0].sampler);
    EXPECT_EQ("_MainTex", std::string(fragment->textureParams[0].name.c_str()));
}

TEST_F(ShaderPackerTest, EveryDataShaderHasMetalStagesForEachPass)
{
    const std::filesystem::path folder = FindSourceTreeFolder("Data/Shaders");
    ASSERT_FALSE(folder.empty());
    for (const auto& file : std::filesystem::directory_iterator(folder))
    {
        // Shaders meant for OpenGL ES 3 alone are left out, as they need no Metal stages.
        if (file.path().extension() != ".shader" || IsOpenGLES3OnlyDataShader(file.path()))
            continue;
        PackedShader packed;
        std::string error;
        ASSERT_TRUE(PackShaderSource(Read(file.path()), packed, error)) << error;
        const std::vector<uint8_t> blob = Decompress(packed);
        // On Metal every sub-program is kept; only the Metal types are used.
        Tesslar::ShaderErrors errors;
        std::unique_ptr<Tesslar::ParserShader, ShaderDeleter> shader(
            Tesslar::ParseShaderText(packed.script.data(), packed.script.size(), kGfxRendererMetal, errors));
        ASSERT_NE(nullptr, shader);
        int passes = 0;
        for (const Tesslar::ParserSubShader* subShader : shader->subShaders)
        {
            for (const Tesslar::ParserBasePass* base : subShader->passes)
            {
                ++passes;
                const Tesslar::ParserPass* pass = static_cast<const Tesslar::ParserPass*>(base);
                for (int stage : {Tesslar::kProgramStageVertex, Tesslar::kProgramStageFragment})
                {
                    ASSERT_NE(nullptr, pass->programs[stage]);
                    int metal = 0;
                    for (const Tesslar::ParserSubProgram* reference : pass->programs[stage]->subPrograms)
                    {
                        // The index is used without a check of its sign, so every sub-program of
                        // these shaders has to be a packed one. One left inline would have no
                        // entry to read.
                        auto entry = Entry(blob, (uint32_t)reference->gpuProgramIndex);
                        ASSERT_NE(nullptr, entry);
                        // The list also holds the GL variants of the stage, which are passed over
                        // by their type, leaving only the Metal vertex type 23 and fragment type
                        // 24.
                        if (entry->programType != 23 && entry->programType != 24)
                            continue;
                        ++metal;
                        const std::string code(entry->code.begin(), entry->code.end());
                        const bool vertexStage = stage == Tesslar::kProgramStageVertex;
                        EXPECT_EQ(vertexStage ? 23u : 24u, entry->programType) << file.path();
                        // The text must start its function in the right stage as well, which
                        // catches a vertex program stored under the fragment type or the other way
                        // round.
                        EXPECT_NE(std::string::npos,
                            code.find(vertexStage ? "vertex xlatMtlShaderOutput xlatMtlMain" : "fragment "))
                            << file.path();
                        if (vertexStage)
                        {
                            // Slot 12 is the one ATTR0 fills, and 0 means that it is fed by the
                            // vertex position.
                            EXPECT_EQ(0, entry->channelBindings.slots[12]) << file.path();
                            ASSERT_EQ(1u, entry->constantBuffers.size());
                            // The model-view-projection first; the GUI's clip shaders add two more.
                            ASSERT_LE(1u, entry->constantBuffers[0].matrixParams.size());
                            EXPECT_EQ("glstate_matrix_mvp",
                                std::string(entry->constantBuffers[0].matrixParams[0].name.c_str()));
                        }
                    }
                    // Exactly one is wanted: 0 would leave the pass without this stage on Metal,
                    // and 2 would mean a stage that was written twice.
                    EXPECT_EQ(1, metal) << file.path() << " stage " << stage;
                }
            }
        }
        // Without this a shader whose parse gave no passes would skip all the checks above and
        // still pass.
        EXPECT_GT(passes, 0);
    }
}

TEST_F(ShaderPackerTest, RefusesSourcesThatDoNotParse)
{
    PackedShader packed;
    std::string error;
    // The empty SubShader stands on the second line, and the error has to name that line of the
    // source.
    EXPECT_FALSE(PackShaderSource("Shader \"Broken\" {\n SubShader { }\n}", packed, error));
    EXPECT_NE(std::string::npos, error.find("line 2: Parse error: syntax error")) << error;
    // This source is well formed up to the program name "xp", so it is refused for its program and
    // not for its syntax, with another message.
    EXPECT_FALSE(PackShaderSource("Shader \"T\" { SubShader { Pass { Program \"xp\" { } } } }", packed, error));
    EXPECT_NE(std::string::npos, error.find("Shader program had errors")) << error;
}
}
