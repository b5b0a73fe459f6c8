/*
 * Exercises the shader asset from its stored bytes to the runtime shader it ends up drawing with.
 * Stored bytes are built by hand or by Write, pass through Read into a Shader, and are then
 * checked through the sub-program blob and its entry lookup. Other tests hand a Shader a runtime
 * shader built in code and watch which subshader, or which default, it settles on. The graphics
 * device, the global LOD limit, the pending queues, the asset hooks and the default shader are
 * process-wide. The fixture resets the device and the limit, while a test that installs hooks has
 * to take them out itself.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/Compressor.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Tests/Runtime/Shaders/ShaderRuntimeFixtures.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Runs the object's own transfer function against a memory sink, so the result is exactly what
// serialisation produces. The buffer is copied out only after CompleteWriting, because the cached
// writer may still hold bytes until then.
std::vector<uint8_t> Write(Object& object)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer;
    writer.GetCachedWriter().InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// Counterpart of Write: the same virtual transfer call, this time with a reader limited to the
// range from 0 to bytes.size(). The object is filled in place, so the caller creates it first.
void Read(const std::vector<uint8_t>& bytes, Object& object)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    StreamedReader reader(kNoTransferInstructionFlags, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
}

// Appends the value in the machine's own byte order; on a little-endian machine 0xC0FFEE becomes
// EE FF C0 00.
void Append32(std::vector<uint8_t>& bytes, uint32_t value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + 4);
}

// A stored shader: the text asset's fields, then the shader's own, with the
// given stored blob and its claimed size.
std::vector<uint8_t> StoredShader(uint32_t decompressedSize, const std::vector<uint8_t>& stored)
{
    // Letting a real TextAsset write the leading fields keeps this helper in step with that class;
    // only the shader's part below is laid out by hand.
    TextAsset text(kMemTempAlloc);
    text.SetName("Stored");
    std::vector<uint8_t> bytes = Write(text);
    Append32(bytes, decompressedSize);
    // The length in front of the bytes is the true stored size, so a test can lie about the
    // decompressed size alone. The zeros that follow are not counted in it; they bring the whole
    // buffer to a multiple of four before the next 32-bit field.
    Append32(bytes, uint32_t(stored.size()));
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    Append32(bytes, 0);  // no dependencies
    // A one-byte flag set to 1, with three zero bytes to fill its group of four.
    bytes.push_back(1);
    bytes.resize(bytes.size() + 3, 0);
    return bytes;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data)
{
    ICompressor* compressor = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    // The output starts at the compressor's worst-case bound. `size` goes in as that capacity and
    // comes back as the number of bytes written, to which the vector is then cut.
    std::vector<uint8_t> out(compressor->GetCompressBound(uint32_t(data.size())));
    uint32_t size = uint32_t(out.size());
    EXPECT_TRUE(compressor->Compress(data.data(), uint32_t(data.size()), out.data(), &size, 1));
    DestroyCompressor(compressor, kMemTempAlloc);
    out.resize(size);
    return out;
}

// A blob of `count` entries, each row pointing at the 4 bytes after the table.
std::vector<uint8_t> Blob(uint32_t count, uint32_t rows)
{
    // The claimed count and the number of rows are separate so that a test can promise more
    // entries than the table has. With Blob(2, 2) the table ends at 4 + 8 * 2 = 20, both rows say
    // offset 20 and size 4, and the blob is 24 bytes long.
    std::vector<uint8_t> blob;
    Append32(blob, count);
    for (uint32_t i = 0; i < rows; ++i)
    {
        Append32(blob, 4 + 8 * rows);
        Append32(blob, 4);
    }
    Append32(blob, 0xC0FFEEu);
    return blob;
}

// The cast is unchecked, so 48 has to remain the class ID of Shader. The caller owns the result
// and must pass it to DeleteObject.
Shader* MakeShader()
{
    return static_cast<Shader*>(CreateObjectFromClassID(48, 0, kMemBaseObject, kCreateObjectDefault));
}

// Installs a test device for the length of each test and owns the shaders handed out by Make. A
// test that deletes its shader itself has to call MakeShader instead, or TearDown would delete it
// a second time.
class ShaderAssetTest : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override
    {
        // The shaders go while the device is still installed. The LOD limit is static and would
        // otherwise carry over into the next test.
        for (Shader* shader : m_Shaders)
            DeleteObject(shader);
        SetGfxDevice(nullptr);
        Shader::SetGlobalMaximumLOD(INT_MAX);
    }
    // The vector holds pointers, so references returned earlier stay valid when a later call makes
    // it grow.
    Shader& Make()
    {
        m_Shaders.push_back(MakeShader());
        return *m_Shaders.back();
    }

    ShaderTestDevice m_Device{kGfxRendererNull};
    std::vector<Shader*> m_Shaders;
};
}

TEST_F(ShaderAssetTest, WritingLeavesTheBlobOutAndMarksTheShaderBaked)
{
    Shader& shader = Make();
    Shader& dependency = Make();
    shader.GetDependencies().push_back(PPtr<Shader>(&dependency));
    shader.SetSubProgramBlob(dynamic_array<uint8_t>(kMemTempAlloc));
    // Set to false first, so that the true found in the copy can only have come from the round
    // trip.
    shader.SetBaked(false);
    Shader& copy = Make();
    Read(Write(shader), copy);
    EXPECT_TRUE(copy.GetSubProgramBlob().empty());
    EXPECT_TRUE(copy.IsBaked());
    ASSERT_EQ(1u, copy.GetDependencies().size());
    // A dependency travels as a reference and comes back with the same instance ID, since the
    // shader it names is still alive in this process.
    EXPECT_EQ(dependency.GetInstanceID(), copy.GetDependencies()[0].GetInstanceID());
    // Left uninitialised on purpose: with an empty blob even entry 0 is refused, and only the
    // return value is looked at.
    const uint8_t* data;
    uint32_t size;
    EXPECT_FALSE(copy.GetSubProgramBlobEntry(0, data, size));
}

TEST_F(ShaderAssetTest, ReadingDecompressesTheBlobAndEntriesLieInsideIt)
{
    // 24 bytes: the count, two rows at offsets 4 and 12, and the shared payload at offset 20.
    const std::vector<uint8_t> blob = Blob(2, 2);
    Shader& shader = Make();
    Read(StoredShader(uint32_t(blob.size()), Compress(blob)), shader);
    ASSERT_EQ(blob.size(), shader.GetSubProgramBlob().size());
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // Entry 1 is found through the row at 4 + 8 * 1 = 12, which leads to the four payload bytes.
    // Index 2 equals the count and is therefore refused further down.
    ASSERT_TRUE(shader.GetSubProgramBlobEntry(1, data, size));
    EXPECT_EQ(4u, size);
    uint32_t value;
    std::memcpy(&value, data, 4);
    EXPECT_EQ(0xC0FFEEu, value);
    EXPECT_FALSE(shader.GetSubProgramBlobEntry(2, data, size));

    // A wrong claimed size drops the blob.
    Shader& wrong = Make();
    // The block decompresses to 24 bytes but claims 25. The shader below claims 0 although bytes
    // are stored, and ends up without a blob too.
    Read(StoredShader(uint32_t(blob.size()) + 1, Compress(blob)), wrong);
    EXPECT_TRUE(wrong.GetSubProgramBlob().empty());
    Shader& none = Make();
    Read(StoredShader(0, Compress(blob)), none);
    EXPECT_TRUE(none.GetSubProgramBlob().empty());
}

// Sizes come from the file: a claim no LZ4 block of the stored size can reach
// is refused before anything is allocated for it.
TEST_F(ShaderAssetTest, ASizeBeyondWhatTheStoredBytesCanHoldDropsTheBlob)
{
    Shader& shader = Make();
    LogCapture log;
    // One LZ4 byte stands for at most about 255 bytes of output, so ten stored bytes stay below
    // 2,550, far from the 4,294,967,295 claimed.
    Read(StoredShader(0xFFFFFFFFu, std::vector<uint8_t>(10, 0x11)), shader);
    EXPECT_TRUE(shader.GetSubProgramBlob().empty());
    EXPECT_TRUE(log.Contains("Shader 'Stored'"));
}

TEST_F(ShaderAssetTest, AnEntryNeedsItsRowAndItsBytesInsideTheBlob)
{
    Shader& shader = Make();
    // A count of 1,000 over 12 bytes: only entry 0's row fits.
    std::vector<uint8_t> small = Blob(1000, 1);
    // Blob(1000, 1) is 16 bytes; cutting it to 12 removes the payload and leaves row 0 pointing at
    // bytes 12 to 16.
    small.resize(12);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.assign(small.data(), small.data() + small.size());
    shader.SetSubProgramBlob(blob);
    const uint8_t* data;
    uint32_t size;
    // Index 5 is below the claimed count of 1,000, but its row would start at 4 + 8 * 5 = 44, so
    // checking the index against the count is not enough.
    EXPECT_FALSE(shader.GetSubProgramBlobEntry(5, data, size));
    EXPECT_FALSE(shader.GetSubProgramBlobEntry(0, data, size));  // its bytes lie past the end
    EXPECT_FALSE(shader.GetSubProgramBlobEntry(-1, data, size));

    // An offset and size whose 32-bit sum wraps are outside too.
    std::vector<uint8_t> wrapping;
    Append32(wrapping, 1);
    Append32(wrapping, 0xFFFFFFF0u);
    Append32(wrapping, 0x20u);
    blob.assign(wrapping.data(), wrapping.data() + wrapping.size());
    shader.SetSubProgramBlob(blob);
    EXPECT_FALSE(shader.GetSubProgramBlobEntry(0, data, size));
}

TEST_F(ShaderAssetTest, BatchingModes)
{
    Shader& shader = Make();
    Tesslar::IntShader* runtime = KEMRA_NEW(Tesslar::IntShader, kMemShader)();
    Tesslar::SubShader* subShader = KEMRA_NEW(Tesslar::SubShader, kMemShader)();
    subShader->AddPass(MakeTestPass(0, "batching"));
    // The tag value LodFading makes the answer depend on the argument: batching stays on at 0 and
    // is off at 0.5.
    subShader->GetTags()[GetShaderTagID("DisableBatching")] = GetShaderTagID("LodFading");
    runtime->AddSubShader(subShader);
    // The test doesn't free the runtime shader after this call; it belongs to the asset from here
    // on.
    shader.SetParsedShader(runtime);
    EXPECT_FALSE(shader.IsBatchingDisabled(0.0f));
    EXPECT_TRUE(shader.IsBatchingDisabled(0.5f));
    EXPECT_TRUE(shader.IsSupported());
}

TEST_F(ShaderAssetTest, TheGlobalLODLimitMakesEveryShaderChooseAgainUnlessItHasItsOwn)
{
    // Makes an asset whose subshaders have LOD 300, 100 and 50 and returns its runtime shader. The
    // asset stays in m_Shaders, so the returned pointer is good until TearDown.
    const auto build = [&](int ownLimit) {
        Shader& shader = Make();
        Tesslar::IntShader* runtime = KEMRA_NEW(Tesslar::IntShader, kMemShader)();
        for (int lod : {300, 100, 50})
        {
            Tesslar::SubShader* subShader = KEMRA_NEW(Tesslar::SubShader, kMemShader)();
            subShader->SetLOD(lod);
            subShader->AddPass(MakeTestPass(0, "lod"));
            runtime->AddSubShader(subShader);
        }
        // A limit of -1 means the shader has none of its own and follows the global one.
        runtime->SetMaximumLOD(ownLimit);
        shader.SetParsedShader(runtime);
        return runtime;
    };
    Tesslar::IntShader* global = build(-1);
    Tesslar::IntShader* own = build(60);
    // The first subshader whose LOD is not above the limit wins. Nothing holds back 300 in the
    // first shader, so it takes index 0; a limit of 60 rules out 300 and 100 in the second and
    // leaves index 2.
    EXPECT_EQ(0, global->GetActiveSubShaderIndex());
    EXPECT_EQ(2, own->GetActiveSubShaderIndex());
    // No reselection is asked for here: changing the limit is enough. The comparison is inclusive,
    // so the subshader with LOD 100 at index 1 now fits, while the shader with its own limit of 60
    // stays at index 2.
    Shader::SetGlobalMaximumLOD(100);
    EXPECT_EQ(1, global->GetActiveSubShaderIndex());
    EXPECT_EQ(2, own->GetActiveSubShaderIndex());
}

TEST_F(ShaderAssetTest, AQueuedShaderDestroyedBeforeTheFrameIsIgnored)
{
    // Made outside the fixture because the test deletes it before the queues are processed.
    Shader* shader = MakeShader();
    Shader::QueueForSubShaderReselection(shader);
    Shader::QueueForDefault(shader);
    // A null entry must be tolerated in the queue as well.
    Shader::QueueForDefault(nullptr);
    DeleteObject(shader);
    Shader::ProcessPendingSubShaderSelection();
    // There is nothing to compare; the test passes when processing returns without touching the
    // deleted shader.
    SUCCEED();
}

// Shutdown drops what was queued without acting on it, more than once if it
// comes to that, and a shader queued afterwards is handled again.
TEST_F(ShaderAssetTest, StaticCleanupDropsThePendingQueuesAndLeavesThemUsable)
{
    Shader* shader = MakeShader();
    // A runtime shader of its own makes a switch to the default visible through GetParsedShader.
    Tesslar::IntShader* own = KEMRA_NEW(Tesslar::IntShader, kMemShader)();
    Tesslar::SubShader* subShader = KEMRA_NEW(Tesslar::SubShader, kMemShader)();
    subShader->AddPass(MakeTestPass(0, "own"));
    own->AddSubShader(subShader);
    shader->SetParsedShader(own);

    Shader::QueueForDefault(shader);
    Shader::QueueForSubShaderReselection(shader);
    Shader::StaticCleanup(nullptr);
    Shader::StaticCleanup(nullptr);
    // Had either cleanup left the default request pending, this call would replace the shader's
    // own runtime shader.
    Shader::ProcessPendingSubShaderSelection();
    EXPECT_EQ(own, shader->GetParsedShader());

    Shader::QueueForDefault(shader);
    Shader::ProcessPendingSubShaderSelection();
    EXPECT_EQ(Shader::GetDefaultParsedShader(), shader->GetParsedShader());
    DeleteObject(shader);
}

TEST_F(ShaderAssetTest, UnparsableTextFallsToTheDefaultWithItsConsoleLines)
{
    Shader& shader = Make();
    ConsoleCapture console;
    EXPECT_FALSE(shader.SetScript("not a shader"));
    // The shader's name stands between these two pieces and is deliberately not checked.
    EXPECT_NE(std::string::npos, console.Get().find("WARNING: Shader Unsupported: '"));
    EXPECT_NE(std::string::npos, console.Get().find("' - Setting to default shader.\n"));
    EXPECT_EQ(Shader::GetDefaultParsedShader(), shader.GetParsedShader());
}

namespace
{
// The lookup hook is a plain function pointer and cannot capture anything, so what it returns and
// what it was asked for live in globals.
Shader* s_BuiltinErrorShader = nullptr;
std::vector<std::string> s_Requested;

// Records each request as class ID and name, and finds nothing until a test sets
// s_BuiltinErrorShader. Names other than the error shader's always give null.
Object* FindBuiltin(int classID, const char* name)
{
    s_Requested.push_back(std::to_string(classID) + " " + name);
    return std::string(name) == Shader::kErrorShaderName ? s_BuiltinErrorShader : nullptr;
}
const ShaderAssetHooks kBuiltins = {&FindBuiltin, nullptr};
}

// The error shader comes from the built-in resources and lends its runtime
// shader to every shader that fails; a pass whose program fails draws with
// its first pass.
TEST_F(ShaderAssetTest, TheErrorShaderIsTheDefaultAndFailingPassesDrawWithItsFirstPass)
{
    s_Requested.clear();
    EXPECT_EQ(nullptr, Shader::GetDefault());
    // A failed lookup is tried again on the next request, then the find is kept.
    SetShaderAssetHooks(&kBuiltins);
    EXPECT_EQ(nullptr, Shader::GetDefault());
    Shader& error = Make();
    Tesslar::IntShader* errorRuntime = KEMRA_NEW(Tesslar::IntShader, kMemShader)();
    Tesslar::SubShader* subShader = KEMRA_NEW(Tesslar::SubShader, kMemShader)();
    subShader->AddPass(MakeTestPass(0, "magenta"));
    errorRuntime->AddSubShader(subShader);
    error.SetParsedShader(errorRuntime);
    s_BuiltinErrorShader = &error;

    EXPECT_EQ(&error, Shader::GetDefault());
    EXPECT_EQ(&error, Shader::GetErrorShader());
    EXPECT_EQ(errorRuntime, Shader::GetDefaultParsedShader());
    // Two requests in all: the one that failed before the error shader existed and the one that
    // found it. GetErrorShader and GetDefaultParsedShader used the kept result.
    EXPECT_EQ((std::vector<std::string>{"48 Internal-ErrorShader.shader", "48 Internal-ErrorShader.shader"}),
        s_Requested);
    EXPECT_EQ(nullptr, Shader::GetClearShader());
    // The shader has a usable pass, yet it counts as unsupported because its runtime shader is the
    // default one.
    EXPECT_FALSE(error.IsSupported());

    Tesslar::ShaderState state;
    SetTestStageProgram(state, 2, MakeTestProgram(2, {{ShaderKeywordSet(), "glsl fragment"}}));
    Tesslar::SubProgram* out[6];
    Shader& drawn = Make();
    state.PrepareProgramVariants(&drawn, GetShaderPassContext(), out);
    ASSERT_NE(nullptr, out[1]);
    // Slot 1 is filled with the very sub-program of the error shader's first pass, not a copy of
    // it.
    EXPECT_EQ(errorRuntime->GetSubShader(0).GetPass(0)->GetState().programs[1]->GetSubProgram(0), out[1]);
    // The failed program also queued `drawn` for the default, which takes effect when the pending
    // work is processed.
    Shader::ProcessPendingSubShaderSelection();
    EXPECT_EQ(errorRuntime, drawn.GetParsedShader());

    // TearDown deletes `error`, so the hooks and the global pointer are cleared first; a later
    // lookup would otherwise return a deleted shader.
    SetShaderAssetHooks(nullptr);
    s_BuiltinErrorShader = nullptr;
    Shader::CleanupDefaultShader();
    Tesslar::InitializeGlobalMaximumLOD();
    // The error shader's runtime shader was the shared one and went with it.
    EXPECT_EQ(nullptr, error.GetParsedShader());
}


TEST_F(ShaderAssetTest, TheNameMapReadsItsEntriesAndRebuildsItsLookup)
{
    Shader& diffuse = Make();
    Shader& packed = Make();
    ScriptMapper written(kMemTempAlloc);
    written.AddShader(&diffuse, "Legacy Shaders/Diffuse");
    written.AddShader(&packed, "Kemra/Packed");
    // A second name for a shader already in the map is ignored, so three calls leave two entries.
    written.AddShader(&packed, "Kemra/Renamed");
    const std::vector<uint8_t> bytes = Write(written);

    ScriptMapper read(kMemTempAlloc);
    // An entry present before reading shows that the lookup is rebuilt as well: this name must no
    // longer be found afterwards.
    read.AddShader(&packed, "Kemra/Stale");
    Read(bytes, read);
    EXPECT_EQ(2u, read.GetShaders().m_ObjectToName.size()) << "reading replaces the entries";
    EXPECT_EQ(&packed, read.FindShader("Kemra/Packed"));
    EXPECT_EQ(nullptr, read.FindShader("Kemra/Renamed")) << "a shader keeps its first name";
    EXPECT_EQ(nullptr, read.FindShader("Kemra/Stale"));
    // The leading space and the absent folder don't prevent a match with the entry stored as
    // Legacy Shaders/Diffuse.
    EXPECT_EQ(&diffuse, read.FindShader(" Diffuse"));
    EXPECT_FALSE(read.GetPreloadShaders());
}

// The blob's storage keeps its capacity when a shorter blob replaces it: the
// bytes past the new end still hold the longer blob's, so a row read past the
// end finds an entry there that would fit.
TEST_F(ShaderAssetTest, ARowThatStartsInsideTheBlobAndEndsPastItIsNoEntry)
{
    Shader& shader = Make();
    struct Row
    {
        const char* name;
        uint32_t offset, length;
        size_t keptBytes;
        bool found;
    };
    // The full blob is 16 bytes: count at 0, row at 4 to 12, payload at 12. A row therefore needs
    // 12 kept bytes, and an entry may end exactly at the blob's size, as 12 + 4 = 16 does. With 8
    // or 11 bytes kept, the length would have to be read from leftovers. In the last case 8 + 8 =
    // 16 lies past the 12 kept.
    const Row rows[] = {
        {"whole row, bytes at the start", 0, 4, 16, true},
        {"whole row, bytes at the end", 12, 4, 16, true},
        {"row's offset only", 0, 4, 8, false},
        {"row one byte short", 0, 4, 11, false},
        {"row whole, its bytes past the end", 8, 8, 12, false},
    };
    for (const Row& row : rows)
    {
        std::vector<uint8_t> full;
        Append32(full, 1);
        Append32(full, row.offset);
        Append32(full, row.length);
        Append32(full, 0xC0FFEEu);
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        blob.assign(full.data(), full.data() + full.size());
        // The full blob goes in first so that the shorter one set next reuses storage that still
        // holds the rest of the row.
        shader.SetSubProgramBlob(blob);
        blob.assign(full.data(), full.data() + row.keptBytes);
        shader.SetSubProgramBlob(blob);
        ASSERT_EQ(row.keptBytes, shader.GetSubProgramBlob().size()) << row.name;
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(row.found, shader.GetSubProgramBlobEntry(0, data, size)) << row.name;
        if (row.found)
        {
            EXPECT_EQ(row.length, size) << row.name;
        }
    }
}
