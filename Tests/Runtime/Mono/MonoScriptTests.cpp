/*
 * Checks MonoScript as a stored and registered object: writing and reading its data, taking over
 * the version 1 layout, building its cache on awakening, and being found by class or name. Make()
 * gives a bare script, and a test then chooses which of Init, reading and awakening to run, since
 * the results depend on that order. Scripts from Make() or CreateForClass() are listed in
 * m_Objects for tear-down to destroy. The last test covers full class names and the texts that
 * explain a script type.
 */
#include <string>
#include <vector>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/ScriptAssetTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"

namespace
{
class MonoScriptTests : public ScriptAssetFixture
{
protected:
    void TearDown() override
    {
        // Destroys an object only if the registry still maps its ID to this pointer. The check
        // reads the ID from the object, so a test that destroys one itself must also take it out
        // of m_Objects.
        for (::Object* object : m_Objects)
            if (Object::IDToPointer(object->GetInstanceID()) == object)
                monotests::DestroyNative(object);
        ScriptAssetFixture::TearDown();
    }
    // The script has had neither Init nor an awakening, so it has no cache yet.
    MonoScript* Make()
    {
        MonoScript* script = static_cast<MonoScript*>(monotests::NewNative(MonoScript::kClassID));
        m_Objects.push_back(script);
        return script;
    }
    std::vector<::Object*> m_Objects;
};

// The stored layout of version 1: the assembly named by an identifier.
struct OldScript
{
    // Carries the type name of the real class, because its bytes stand in for a stored MonoScript.
    static const char* GetTypeString() { return "MonoScript"; }
    EngineString m_Name = "Old";
    EngineString m_Script;
    EngineString m_PathName;
    // Any value other than zero would do: it shows that the order is carried over from the old
    // data.
    int32_t m_ExecutionOrder = -3;
    Hash128 m_PropertiesHash;
    EngineString m_ClassName = "WaitForSeconds";
    // Where this layout differs in meaning: it holds an identifier from which the reader has to
    // work out the assembly file name and the namespace.
    EngineString m_AssemblyIdentifier;
    bool m_IsEditorScript = false;

    // The order of these calls is the order of the fields in the bytes and in the type tree. The
    // names are what the reader matches on.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the data as version 1, which tells it apart from the version 4 that MonoScript
        // writes now.
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_PathName, "m_PathName");
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder");
        transfer.Transfer(m_PropertiesHash, "m_PropertiesHash");
        transfer.Transfer(m_ClassName, "m_ClassName");
        transfer.Transfer(m_AssemblyIdentifier, "m_AssemblyIdentifier");
        transfer.Transfer(m_IsEditorScript, "m_IsEditorScript");
        // Pads after the bool so that the record ends on an aligned offset.
        transfer.Align();
    }
};
}

TEST_F(MonoScriptTests, VersionFourRoundTripsThroughEveryReader)
{
    MonoScript* source = Make();
    source->Init("Spinner", "", kemratests::kAssembly, false);
    source->SetName("Spinner");
    source->SetExecutionOrder(-5);
    Hash128 hash;
    // Sets the first and the last byte, so a hash that is cut short or shifted does not compare
    // equal.
    hash.bytes[0] = 7;
    hash.bytes[15] = 9;
    source->SetPropertiesHash(hash);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source);

    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    // The root node of the tree carries the version of the whole object.
    EXPECT_EQ(4, TypeTreeIterator(tree).GetNode().m_Version);

    MonoScript* streamed = Make();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    // This reader gets no type tree, so it relies on the bytes having the current layout. The one
    // below is led by the tree.
    ReadObjectFromVector(*streamed, buffer, 0);
    MonoScript* typed = Make();
    ReadObjectWithTypeTree(tree, bytes, *typed);
    for (MonoScript* read : {streamed, typed})
    {
        // Writing the copy again must give identical bytes, which also covers stored fields that
        // have no check of their own here.
        EXPECT_EQ(bytes, WriteObjectBytes(*read));
        EXPECT_EQ(-5, read->GetExecutionOrder());
        EXPECT_EQ(hash, read->GetPropertiesHash());
        EXPECT_EQ("Spinner", read->GetScriptClassName());
        EXPECT_EQ(kemratests::kAssembly, read->GetAssemblyName());
        EXPECT_FALSE(read->IsEditorScript());
        // Not awakened yet: no cache, type -1.
        EXPECT_EQ(-1, read->GetScriptType());
    }
}

// A known identifier gives an engine assembly with its namespace. Another one is wrapped, so
// "Game" becomes "Assembly - Game.dll" with an empty namespace.
TEST_F(MonoScriptTests, OldDataNameTheAssemblyByIdentifier)
{
    const struct
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
        // Whether WaitForSeconds can be found in the resulting assembly and namespace.
        bool resolves;
    } cases[] = {
        {"Kemra Engine Special", "KemraEngine.dll", "KemraEngine", true},
        {"Kemra Editor Special", "KemraEditor.dll", "KemraEditor", false},
        {"Game", "Assembly - Game.dll", "", false},
    };
    for (const auto& c : cases)
    {
        OldScript old;
        old.m_AssemblyIdentifier = c.identifier;
        TypeTree tree;
        GenerateRecordTree(old, tree);
        const std::vector<uint8_t> bytes = WriteBytes(old);
        MonoScript* read = Make();
        // Has to go through the type tree, because the bytes do not have the current layout.
        ReadObjectWithTypeTree(tree, bytes, *read);
        // Checked before awakening, so the names must come from the reading itself.
        EXPECT_EQ(c.assembly, read->GetAssemblyName()) << c.identifier;
        EXPECT_EQ(c.nameSpace, read->GetNameSpace()) << c.identifier;
        EXPECT_EQ(-3, read->GetExecutionOrder()) << c.identifier;
        read->AwakeFromLoad(kDefaultAwakeFromLoad);
        // WaitForSeconds is an engine class, though not a script component.
        EXPECT_EQ(c.resolves, read->GetClass() != nullptr) << c.identifier;
    }
}

TEST_F(MonoScriptTests, AwakeningBuildsTheCacheUnlessTheLoadingThreadDid)
{
    MonoScript* script = Make();
    script->Init("Spinner", "", kemratests::kAssembly, false);
    // After a load from disk the main thread does not build the cache; that is left to
    // AwakeFromLoadThreaded. Hence the null check that follows.
    script->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(nullptr, script->GetScriptCache());
    script->AwakeFromLoadThreaded();
    MonoScriptCache* built = script->GetScriptCache();
    ASSERT_NE(nullptr, built);
    EXPECT_EQ(0, script->GetScriptType());
    // A later awakening on the main thread must keep the cache already built, not replace it.
    script->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(built, script->GetScriptCache());
    EXPECT_EQ(kemratests::TestClass("", "Spinner"), script->GetClass());
}

TEST_F(MonoScriptTests, CreatedForAClassItIsRegisteredAndFound)
{
    ScriptingClassPtr spinner = kemratests::TestClass("", "Spinner");
    MonoScript* script = MonoScript::CreateForClass(spinner);
    ASSERT_NE(nullptr, script);
    // CreateForClass does not go through Make(), so the script has to be listed by hand for
    // tear-down.
    m_Objects.push_back(script);
    // Objects made at run time get negative instance IDs.
    EXPECT_LT(script->GetInstanceID(), 0);
    EXPECT_EQ(kemratests::kAssembly, script->GetAssemblyName());
    EXPECT_EQ("Spinner", script->GetClassNameString());
    EXPECT_EQ(1, script->GetClassFlag());
    // The class is known without the test awakening the script.
    EXPECT_EQ(spinner, script->GetClass());
    EXPECT_EQ(script, m_Manager->GetScriptForClass(spinner));
    EXPECT_EQ(script, m_Manager->GetScriptByName("Spinner"));
    EXPECT_EQ(nullptr, m_Manager->GetScriptByName("Missing"));
    EXPECT_EQ(nullptr, m_Manager->GetScriptForClass(nullptr));
}

TEST_F(MonoScriptTests, LookupsEraseScriptsThatAreGoneAndGoOn)
{
    // Walked in instance-ID order: run-time IDs fall, so the last made comes first.
    MonoScript* walkedLast = MonoScript::CreateForClass(kemratests::TestClass("", "Base"));
    // Left out of m_Objects because the test destroys it itself.
    MonoScript* gone = MonoScript::CreateForClass(kemratests::TestClass("", "Derived"));
    MonoScript* walkedFirst = MonoScript::CreateForClass(kemratests::TestClass("", "Spinner"));
    m_Objects.push_back(walkedLast);
    m_Objects.push_back(walkedFirst);
    ASSERT_EQ(3u, m_Manager->GetScripts().size());
    monotests::DestroyNative(gone);
    // The walk meets Spinner, then the destroyed Derived, then Base. It has to drop the dead entry
    // and carry on to reach Base, which takes the count from 3 to 2.
    EXPECT_EQ(walkedLast, m_Manager->GetScriptByName("Base"));
    EXPECT_EQ(2u, m_Manager->GetScripts().size());
    monotests::DestroyNative(walkedLast);
    // walkedLast was listed first, so this removes the pointer that has just been destroyed.
    m_Objects.erase(m_Objects.begin());
    // The same through the lookup by class: it finds nothing, but erases the dead entry on the
    // way, from 2 to 1.
    EXPECT_EQ(nullptr, m_Manager->GetScriptForClass(kemratests::TestClass("", "Base")));
    EXPECT_EQ(1u, m_Manager->GetScripts().size());
    EXPECT_EQ(walkedFirst, m_Manager->GetScriptForClass(kemratests::TestClass("", "Spinner")));
}

TEST_F(MonoScriptTests, FullNamesAndExplanations)
{
    MonoScript* plain = Make();
    plain->Init("Spinner", "", kemratests::kAssembly, false);
    EXPECT_EQ("Spinner", plain->GetFullClassName());
    MonoScript* nested = Make();
    nested->Init("Inner", "Probe", kemratests::kAssembly, false);
    // Namespace and name are joined by a dot, which is left out when the namespace is empty, as
    // above.
    EXPECT_EQ("Probe.Inner", nested->GetFullClassName());

    const struct
    {
        int type;
        const char* name;
        // The text for -7 does not use the name, an empty name is shown as 'Unknown', and the
        // valid types 0 and 1 have no text.
        const char* text;
    } cases[] = {
        {-7, "X", "The referenced script on this Behaviour is missing!"},
        {-6, "X", "The class named 'X' is generic. Generic MonoBehaviours are not supported!"},
        {-5, "X", "The class named 'X' is an interface. The script can't be an interface!"},
        {-4, "X", "The class named 'X' is abstract. The script class can't be abstract!"},
        {-3, "", "The class named 'Unknown' does not exist!"},
        {-2, "X", "The class named 'X' is not derived from MonoBehaviour or ScriptableObject!"},
        {-1, "X", "The class named 'X' is not yet initialized!"},
        {0, "X", ""},
        {1, "X", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, MonoScript::ValidateClass(c.type, c.name)) << c.type;
}
