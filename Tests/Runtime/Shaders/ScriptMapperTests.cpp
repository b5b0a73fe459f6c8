/*
 * Exercises the map between shaders and their names: lookup, fallback search, the stored form and
 * the remapping of references. The storage tests turn a mapper into bytes with Write, sometimes
 * edit them, and load them into a second mapper through a plain, byte-swapping or type-tree
 * reader. The fixture installs a device and its own mapper globally before each test, and that
 * mapper is the one the fallback search consults. Other tests build local mappers so that their
 * contents cannot mix. Shaders made through the fixture belong to it and are deleted after the
 * test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Tests/Runtime/Shaders/ShaderRuntimeFixtures.h"

namespace
{
// The option of builds that strip the shaders nothing preloads.
constexpr TransferInstructionFlags kSkipUnpreloadedShaders = TransferInstructionFlags(0x2000000);

// The bytes are copied out after CompleteWriting, once the cached writer has finished with the
// sink. The flags let a test write the form a stripping build would produce.
std::vector<uint8_t> Write(Object& object, TransferInstructionFlags flags = kNoTransferInstructionFlags)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(flags);
    writer.GetCachedWriter().InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// The reader type is a parameter so that the same steps serve native and swapped bytes. The object
// is not cleared first, so whatever it held beforehand takes part in the test.
template<class Reader>
void ReadWith(const std::vector<uint8_t>& bytes, Object& object, TransferInstructionFlags flags)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    Reader reader(flags, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
}

void ReadWithTypeTree(const std::vector<uint8_t>& bytes, Object& object)
{
    TypeTree tree;
    // The tree is generated from the target object itself, so the reader works from a description
    // that matches the current layout.
    GenerateTypeTree(object, tree, 0);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, bytes.size(), 0, kMemBaseObject).InitRead(source, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
}

// Reverses the bytes of each whole 32-bit word in the range, so 01 02 03 04 becomes 04 03 02 01. A
// tail shorter than four bytes is left as it is: a range of 0 to 10 swaps the words at 0 and 4 and
// keeps bytes 8 and 9.
std::vector<uint8_t> Swapped32(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    std::vector<uint8_t> out = bytes;
    for (size_t i = from; i + 4 <= to; i += 4)
        std::swap(out[i], out[i + 3]), std::swap(out[i + 1], out[i + 2]);
    return out;
}

class ScriptMapperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        SetManagerInContext(kScriptMapper, &m_Mapper);
    }
    void TearDown() override
    {
        // The global pointer to the mapper is cleared first, and the device is withdrawn last so
        // that it is still set while the shaders are deleted.
        SetManagerInContext(kScriptMapper, nullptr);
        for (Shader* shader : m_Shaders)
            if (shader != nullptr)
                DeleteObject(shader);
        SetGfxDevice(nullptr);
    }
    Shader& Make(const char* text = nullptr)
    {
        Shader* shader = static_cast<Shader*>(
            CreateObjectFromClassID(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        if (text != nullptr)
            shader->SetScriptText(text);
        m_Shaders.push_back(shader);
        return *shader;
    }
    // Two shaders in the order the map keeps them: by instance ID.
    std::pair<Shader*, Shader*> MakeOrderedPair()
    {
        Shader* a = &Make();
        Shader* b = &Make();
        // Instance IDs decide the order, not creation, so the pair is sorted explicitly. Tests
        // that speak of an earlier and a later entry depend on this.
        return a->GetInstanceID() < b->GetInstanceID() ? std::make_pair(a, b) : std::make_pair(b, a);
    }
    // The slot is set to null instead of being erased, which keeps TearDown from deleting the
    // shader twice. References made earlier still carry its instance ID and so become dead
    // references.
    void Kill(Shader& shader)
    {
        for (Shader*& kept : m_Shaders)
            if (kept == &shader)
                kept = nullptr;
        DeleteObject(&shader);
    }

    ShaderTestDevice m_Device{kGfxRendererNull};
    ScriptMapper m_Mapper{kMemTempAlloc};
    std::vector<Shader*> m_Shaders;
};
} // namespace

TEST_F(ScriptMapperTest, LookupsPreferTheLastLiveUnhiddenShaderAndRetryOldNames)
{
    struct Case
    {
        const char* what;
        // The hide flags of the second shader under "Kemra/Twice"; -1 kills the first.
        int secondHideFlags;
        const char* asked;
        int expected;   // index of the shader found, -1 for none
    };
    // In binary 61 is 111101 and 60 is 111100. A shader counts as hidden only with all the hidden
    // bits set, so the one missing bit in 60 lets the later shader win.
    const Case cases[] = {
        {"a hidden later shader never replaces", 61, "Kemra/Twice", 0},
        {"a later shader without all hidden bits does", 60, "Kemra/Twice", 1},
        {"a dead reference is skipped", -1, "Kemra/Twice", 1},
        {"an old name finds its current name", 0, "Diffuse", 2},
        {"an old name with a leading blank", 0, " Glossy", 3},
        {"an old name whose current name is not there", 0, "Bumped Diffuse", -1},
        {"an unknown name", 0, "Kemra/Missing", -1},
    };
    for (const Case& c : cases)
    {
        // Each case gets its own mapper and shaders, since changed hide flags or a deleted shader
        // would otherwise carry over to the next.
        ScriptMapper mapper(kMemTempAlloc);
        const auto [earlier, later] = MakeOrderedPair();
        Shader* shaders[4] = {earlier, later, &Make(), &Make()};
        mapper.AddShader(shaders[0], "Kemra/Twice");
        mapper.AddShader(shaders[1], "Kemra/Twice");
        mapper.AddShader(shaders[2], "Legacy Shaders/Diffuse");
        mapper.AddShader(shaders[3], "Legacy Shaders/Specular");
        if (c.secondHideFlags >= 0)
            shaders[1]->SetHideFlags(c.secondHideFlags);
        else
            Kill(*shaders[0]);
        // An old name is retried under its current one: "Diffuse" reaches "Legacy Shaders/Diffuse"
        // at index 2, and " Glossy", blank included, reaches "Legacy Shaders/Specular" at index 3.
        // "Bumped Diffuse" finds nothing because no shader was added under its current name.
        Shader* found = mapper.FindShader(c.asked);
        EXPECT_EQ(c.expected >= 0 ? shaders[c.expected] : nullptr, found) << c.what;
    }
}

TEST_F(ScriptMapperTest, FallbackSearchesKeepToTheirModeAndAddAFoundShaderOnce)
{
    Shader& known = Make("Shader \"Kemra/Known\" { SubShader { Pass { } } }");
    // The fixture's mapper is used because FindShaderForFallback takes no mapper and asks the one
    // in the context.
    m_Mapper.AddShader(&known, "Kemra/Known");

    // Mode 1 looks among the dependencies alone.
    dynamic_array<PPtr<Shader>> none(kMemTempAlloc);
    EXPECT_EQ(nullptr, FindShaderForFallback("Kemra/Known", none, 1));
    EXPECT_TRUE(none.empty());

    // Mode 0 asks the map and lists what it found once.
    dynamic_array<PPtr<Shader>> dependencies(kMemTempAlloc);
    EXPECT_EQ(&known, FindShaderForFallback("Kemra/Known", dependencies, 0));
    // The repeated call must find the shader again without appending a second reference, hence the
    // list size of 1 below.
    EXPECT_EQ(&known, FindShaderForFallback("Kemra/Known", dependencies, 0));
    ASSERT_EQ(1u, dependencies.size());
    EXPECT_EQ(known.GetInstanceID(), dependencies[0].GetInstanceID());

    // Mode 1 parses its candidates and matches by the declared name, or an
    // old name's current one; the dead reference before them is skipped.
    Shader& dead = Make();
    Shader& specular = Make("Shader \"Legacy Shaders/Specular\" { SubShader { Pass { } } }");
    dynamic_array<PPtr<Shader>> listed(kMemTempAlloc);
    listed.push_back(PPtr<Shader>(&dead));
    listed.push_back(PPtr<Shader>(&specular));
    // Deleted only after it was listed, so the search meets a reference whose object is gone.
    Kill(dead);
    // This shader was never added to the map, so it can only be found through the list. The list
    // keeps both entries: the dead one is not removed and the match is not appended.
    EXPECT_EQ(&specular, FindShaderForFallback(" Glossy", listed, 1));
    EXPECT_EQ(2u, listed.size());
}

TEST_F(ScriptMapperTest, AFallbackSearchThatParsesKeepsTheNameOfTheShaderBeingBuilt)
{
    Shader& inner = Make("Shader \"Kemra/Inner\" { SubShader { Pass { } } }");
    dynamic_array<PPtr<Shader>> dependencies(kMemTempAlloc);
    dependencies.push_back(PPtr<Shader>(&inner));
    // The name of the shader being parsed is shared global state. Parsing the inner shader during
    // the search would replace it, so the search has to restore it for the outer build.
    Tesslar::SetParseShaderName("Kemra/Outer");
    EXPECT_EQ(&inner, FindShaderForFallback("Kemra/Inner", dependencies, 1));
    // Shows that the inner shader really was parsed; without that, an unchanged outer name would
    // prove nothing.
    EXPECT_EQ("Kemra/Inner", std::string(inner.GetParsedName().c_str()));
    EXPECT_EQ("Kemra/Outer", std::string(Tesslar::GetParseShaderName().c_str()));

    Shader& later = Make("Shader \"Kemra/Later\" { SubShader { Pass { } } }");
    ParseShaderKeepingName(later);
    EXPECT_EQ("Kemra/Later", std::string(later.GetParsedName().c_str()));
    EXPECT_EQ("Kemra/Outer", std::string(Tesslar::GetParseShaderName().c_str()));
    // Clears the global name so that later tests do not inherit it.
    Tesslar::SetParseShaderName("");
}

TEST_F(ScriptMapperTest, StrippingBuildsLeaveTheNamesOutUnlessTheMapPreloads)
{
    Shader& shader = Make();
    for (const bool preload : {false, true})
    {
        ScriptMapper written(kMemTempAlloc);
        written.AddShader(&shader, "Kemra/Packed");
        written.SetPreloadShaders(preload);
        const std::vector<uint8_t> stripped = Write(written, kSkipUnpreloadedShaders);
        const std::vector<uint8_t> full = Write(written);
        // The full form: count, PPtr (4 + 8), length, 12 characters, then the flag.
        ASSERT_EQ(4u + 12u + 4u + 12u + 1u, full.size());
        // Without preloading, the stripped form is the single flag byte; with it, all 33 bytes are
        // written. The flag comes last in both, which is why back() can read it.
        EXPECT_EQ(preload ? full.size() : 1u, stripped.size()) << preload;
        EXPECT_EQ(preload ? 1 : 0, stripped.back());

        // The reading side follows the same rule on the map's current flag.
        ScriptMapper read(kMemTempAlloc);
        read.AddShader(&shader, "Kemra/Kept");
        // The flag follows the names in the stream, so the reader cannot learn from the data
        // whether names are coming. It has to rely on the flag it already holds, which must
        // therefore match the writer's.
        read.SetPreloadShaders(preload);
        ReadWith<StreamedReader>(stripped, read, kSkipUnpreloadedShaders);
        EXPECT_EQ(preload, read.GetPreloadShaders());
        // A map read without names keeps what it had.
        EXPECT_EQ(&shader, read.FindShader(preload ? "Kemra/Packed" : "Kemra/Kept")) << preload;
    }
}

TEST_F(ScriptMapperTest, ARepeatedReferenceKeepsItsFirstNameThroughEveryReader)
{
    const auto [earlier, later] = MakeOrderedPair();
    Shader& first = *earlier;
    Shader& second = *later;
    ScriptMapper written(kMemTempAlloc);
    written.AddShader(&first, "Kemra/A");
    written.AddShader(&second, "Kemra/B");
    // Turned on so that the readers have a non-default flag to bring back, which also shows that
    // they consumed the entries before it correctly.
    written.SetPreloadShaders(true);
    std::vector<uint8_t> bytes = Write(written);
    // Entry two's reference becomes entry one's: the file lists one shader twice.
    const size_t secondEntry = 4 + 12 + 4 + 8;
    // The second entry starts at byte 28: a 4-byte count, a 12-byte reference, a 4-byte length and
    // the 7 characters of "Kemra/A" padded to 8. The first reference sits at byte 4, right after
    // the count.
    std::memcpy(&bytes[secondEntry], &bytes[4], 12);

    struct Reader
    {
        const char* name;
        void (*read)(const std::vector<uint8_t>&, Object&);
        bool swapped;
    };
    const Reader readers[] = {
        {"stream", [](const std::vector<uint8_t>& b, Object& o) { ReadWith<StreamedReader>(b, o, kNoTransferInstructionFlags); }, false},
        {"type tree", [](const std::vector<uint8_t>& b, Object& o) { ReadWithTypeTree(b, o); }, false},
        {"swapped", [](const std::vector<uint8_t>& b, Object& o) { ReadWith<StreamedSwapReader>(b, o, kNoTransferInstructionFlags); }, true},
    };
    for (const Reader& reader : readers)
    {
        std::vector<uint8_t> input = bytes;
        if (reader.swapped)
        {
            // Every 32-bit word but the characters and the final flag.
            input = Swapped32(bytes, 0, bytes.size() - 1);
            // The names start at bytes 20 and 44. Characters have no byte order, so the 8 bytes of
            // each name, padding included, are put back as they were.
            for (size_t at : {size_t(4 + 12 + 4), size_t(secondEntry + 12 + 4)})
                std::memcpy(&input[at], &bytes[at], 8);
        }
        ScriptMapper read(kMemTempAlloc);
        // An entry from before the read, to show that names read from a stream replace the old
        // contents instead of joining them.
        read.AddShader(&second, "Kemra/Stale");
        reader.read(input, read);
        // The two entries share one key, so a single one remains, and the first name has to win.
        // "Kemra/B" must be missing from the name lookup too, or the two directions of the map
        // would disagree.
        ASSERT_EQ(1u, read.GetShaders().m_ObjectToName.size()) << reader.name;
        EXPECT_EQ(&first, read.FindShader("Kemra/A")) << reader.name;
        EXPECT_EQ(nullptr, read.FindShader("Kemra/B")) << reader.name;
        EXPECT_EQ(nullptr, read.FindShader("Kemra/Stale")) << reader.name;
        EXPECT_TRUE(read.GetPreloadShaders()) << reader.name;
    }
}

TEST_F(ScriptMapperTest, TheStoredTreeEndsWithThePreloadFlagMarkedAndUnaligned)
{
    TypeTree tree;
    GenerateTypeTree(m_Mapper, tree, 0);
    const TypeTreeNode& last = tree.Nodes().back();
    EXPECT_EQ("m_PreloadShaders", std::string(tree.GetString(last.m_NameStrOffset)));
    EXPECT_EQ("bool", std::string(tree.GetString(last.m_TypeStrOffset)));
    EXPECT_EQ(1u, last.m_MetaFlag & 1u);
    // A clear 0x4000 bit fits the sizes checked in the stripping test, where the flag adds one
    // byte and no padding follows it.
    EXPECT_EQ(0u, last.m_MetaFlag & 0x4000u);
    bool sawShaders = false;
    // Name and type are compared on the same node, so a match spread over two different nodes does
    // not count.
    for (const TypeTreeNode& node : tree.Nodes())
        sawShaders |= std::string(tree.GetString(node.m_NameStrOffset)) == "m_Shaders" &&
            std::string(tree.GetString(node.m_TypeStrOffset)) == "NameToObjectMap";
    EXPECT_TRUE(sawShaders);
}

namespace
{
// Moves every reference by 1000 and lists what it saw.
struct ShiftingFunctor : GenerateIDFunctor
{
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        // The old ID is recorded before the shifted one is returned, so seen shows the order of
        // the visits and the map shows the results.
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<int32_t> seen;
};
}

TEST_F(ScriptMapperTest, RemappingVisitsEveryReferenceAndTheLookupFollows)
{
    ScriptMapper mapper(kMemTempAlloc);
    // No shader objects exist for IDs 2 and 4; remapping works on the stored references alone.
    mapper.AddShader(PPtr<Shader>::FromInstanceID(2), "Kemra/A");
    mapper.AddShader(PPtr<Shader>::FromInstanceID(4), "Kemra/B");
    ShiftingFunctor functor;
    PPtrRemapTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&functor);
    mapper.VirtualRedirectTransfer(transfer);
    // Each reference is visited exactly once, in ID order. A second visit through the name lookup
    // would add entries here and could shift an ID twice.
    EXPECT_EQ((std::vector<int32_t>{2, 4}), functor.seen);
    std::vector<std::pair<int32_t, std::string>> entries;
    for (const auto& [shader, name] : mapper.GetShaders().m_ObjectToName)
        entries.emplace_back(shader.GetInstanceID(), name.c_str());
    EXPECT_EQ((std::vector<std::pair<int32_t, std::string>>{{1002, "Kemra/A"}, {1004, "Kemra/B"}}), entries);
    std::vector<int32_t> looked;
    // The name lookup holds references of its own. They have to follow the remapped ones, or a
    // search by name would still lead to IDs 2 and 4.
    for (const auto& [name, shader] : mapper.GetShaders().m_NameToObject)
        looked.push_back(shader.GetInstanceID());
    EXPECT_EQ((std::vector<int32_t>{1002, 1004}), looked);
}
