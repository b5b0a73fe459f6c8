/*
 * Checks how the script manager is stored, how it maps assembly names to images and classes, and
 * what happens when it awakens and is deleted. The storage test builds the expected bytes by hand,
 * reads them into a second manager and compares what that one writes back. The lookup tests
 * instead fill the name list of the fixture's own manager and then open the assemblies, since the
 * images follow from the names.
 */
#include <string>
#include <vector>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/ScriptAssetTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"

namespace
{
// The stored form of "m_Scripts" and "m_AssemblyNames", as the streamed
// kinds without file remapping write it: each pointer's file ID carries the
// instance ID.
std::vector<uint8_t> ManagerBytes(const std::vector<int32_t>& scripts, const std::vector<std::string>& names)
{
    // The layout is a count, 12 bytes for each script, then a second count and the names.
    std::vector<uint8_t> out;
    auto word = [&](uint32_t value) {
        // Lowest byte first: a count of 3 becomes 3, 0, 0, 0.
        for (int i = 0; i < 4; ++i)
            out.push_back((uint8_t)(value >> (8 * i)));
    };
    word((uint32_t)scripts.size());
    for (int32_t id : scripts)
    {
        word((uint32_t)id);
        // Two zero words form the 8-byte path ID that follows the 4-byte file ID.
        word(0);
        word(0);
    }
    word((uint32_t)names.size());
    for (const std::string& name : names)
    {
        word((uint32_t)name.size());
        out.insert(out.end(), name.begin(), name.end());
        // Pads to a multiple of four. The buffer was aligned before the name, so measuring the
        // whole buffer is enough: the 15 characters of "KemraEngine.dll" get one zero, the 8 of
        // "Game.dll" none, and an empty name is just its zero length.
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
    return out;
}

class MonoManagerTests : public ScriptAssetFixture
{
protected:
    // A second manager object, read from bytes; not put into slot 5.
    MonoManager* Read(const std::vector<uint8_t>& bytes)
    {
        MonoManager* read = new MonoManager(kMemScriptManager);
        // Names the fixture's manager in the context again once the second one is constructed, so
        // that reading takes place with m_Manager as the current manager.
        SetManagerInContext(kMonoManager, m_Manager);
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.assign(bytes.data(), bytes.data() + bytes.size());
        ReadObjectFromVector(*read, buffer, 0);
        // The caller owns the returned manager and has to delete it.
        return read;
    }
};
}

TEST_F(MonoManagerTests, RepeatedScriptPointersCollapseAndWriteBackInOrder)
{
    // The scripts contain a duplicate and are out of order. They are kept as a set sorted by
    // instance ID, so 10, 10, 4 comes back as 4, 10. The names are a plain list in which order and
    // the empty entry survive.
    const std::vector<uint8_t> stored = ManagerBytes({10, 10, 4}, {"KemraEngine.dll", "", "Game.dll"});
    MonoManager* read = Read(stored);
    ASSERT_EQ(2u, read->GetScripts().size());
    EXPECT_EQ(4, read->GetScripts().begin()->GetInstanceID());
    ASSERT_EQ(3u, read->GetAssemblyNames().size());
    EXPECT_EQ("", read->GetAssemblyNames()[1]);
    EXPECT_EQ(ManagerBytes({4, 10}, {"KemraEngine.dll", "", "Game.dll"}), WriteObjectBytes(*read));
    delete read;
}

TEST_F(MonoManagerTests, TypeTreeIsVersionTwoWithPointerSetAndNames)
{
    TypeTree tree;
    GenerateTypeTree(*m_Manager, tree, 0);
    TypeTreeIterator root(tree);
    EXPECT_STREQ("MonoManager", root.GetTypeName());
    EXPECT_EQ(2, root.GetNode().m_Version);
    ASSERT_EQ(2u, root.ChildCount());
    TypeTreeIterator scripts = root.FirstChild();
    EXPECT_STREQ("m_Scripts", scripts.GetName());
    EXPECT_STREQ("set", scripts.GetTypeName());
    TypeTreeIterator pointer = FindTreeChild(FindTreeChild(scripts, "Array"), "data");
    EXPECT_STREQ("PPtr<MonoScript>", pointer.GetTypeName());
    // The 4 and 8 bytes here are the same 12 bytes per pointer that ManagerBytes writes.
    EXPECT_EQ(4, FindTreeChild(pointer, "m_FileID").GetNode().m_ByteSize);
    EXPECT_EQ(8, FindTreeChild(pointer, "m_PathID").GetNode().m_ByteSize);
    TypeTreeIterator names = scripts.NextSibling();
    EXPECT_STREQ("m_AssemblyNames", names.GetName());
    EXPECT_STREQ("vector", names.GetTypeName());
    EXPECT_STREQ("string", FindTreeChild(FindTreeChild(names, "Array"), "data").GetTypeName());
}

TEST_F(MonoManagerTests, EmptyAndUnknownNamesKeepNullImagesAndLookupsSkipThem)
{
    // An empty name and an unknown one come first, so the real assemblies sit at 2 and 3. Failed
    // entries must keep their place, or stored indices would point to the wrong assembly.
    m_Manager->GetAssemblyNames() = {"", "Missing.dll", kemratests::kAssembly, "KemraEngine.dll"};
    m_Manager->OpenAssemblies();
    ASSERT_EQ(4, m_Manager->GetAssemblyCount());
    const struct
    {
        int index;
        ScriptingImagePtr image;
    } cases[] = {
        {0, nullptr},
        {1, nullptr},
        {2, ScriptingOpenAssemblyImage(kemratests::kAssembly)},
        {3, ScriptingOpenAssemblyImage("KemraEngine.dll")},
        {-1, nullptr},
        {4, nullptr},
        {1 << 30, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.image, m_Manager->GetAssemblyImage(c.index)) << c.index;
    EXPECT_EQ(2, m_Manager->GetAssemblyIndex(ScriptingOpenAssemblyImage(kemratests::kAssembly)));
    // The core library is not in the name list and so has no index, yet FindClass below still
    // finds System.Int32 in it.
    EXPECT_EQ(-1, m_Manager->GetAssemblyIndex(ScriptingGetCorlib()));
    // Entries 0 and 1 hold null images, but asking for null must not match them.
    EXPECT_EQ(-1, m_Manager->GetAssemblyIndex(nullptr));

    EXPECT_EQ(kemratests::TestClass("", "Spinner"), m_Manager->FindClass("", "Spinner"));
    EXPECT_EQ(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Int32"), m_Manager->FindClass("System", "Int32"));
    EXPECT_EQ(nullptr, m_Manager->FindClass("", "NoSuchClass"));
    // The assembly name plays no part.
    EXPECT_EQ(kemratests::TestClass("", "Spinner"), m_Manager->FindClass("Other.dll", "", "Spinner"));
}

TEST_F(MonoManagerTests, AwakeningOpensTablesAndInstallsTheTraceHook)
{
    m_Manager->GetAssemblyNames() = {"KemraEngine.dll", kemratests::kAssembly};
    // No explicit OpenAssemblies call here: awakening has to do the work that the previous test
    // asked for directly.
    m_Manager->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(ExtractScriptStackTraceHook, GetLogPreprocessHook());
    EXPECT_NE(nullptr, m_Manager->GetCoreClasses().int32);
    EXPECT_NE(0u, m_Manager->GetClassIDTableSize());
    EXPECT_EQ(GetMonoManagerIfAsset(), m_Manager);
    // Deleting the manager must also take its log hook away. The pointer is cleared next, so that
    // the fixture is not left with a dangling one.
    delete m_Manager;
    m_Manager = nullptr;
    EXPECT_NE(ExtractScriptStackTraceHook, GetLogPreprocessHook());
}
