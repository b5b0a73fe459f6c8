#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Mono/Serialization/TransferScriptObject.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A script component's own fields, then its script fields.
struct Behaviour
{
    static const char* GetTypeString() { return "MonoBehaviour"; }
    int32_t m_Enabled = 1;
    int32_t m_Script = 0;
    ScriptingClassPtr klass = nullptr;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_Script, "m_Script");
        TransferScriptObject(transfer, nullptr, klass, nullptr);
    }
};

// What a script with one serialized field stored.
struct StoredWithField
{
    static const char* GetTypeString() { return "MonoBehaviour"; }
    int32_t m_Enabled = 1;
    int32_t m_Script = 0;
    float speed = 2.5f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(speed, "speed");
    }
};

class TransferScriptObjectTests : public testing::Test
{
};
}

TEST_F(TransferScriptObjectTests, WritersAddNoScriptBytesAndReadBackQuietly)
{
    Behaviour source;
    source.klass = kemratests::TestClass("", "Spinner");
    source.m_Script = 9;
    const std::vector<uint8_t> bytes = WriteBytes(source);
    EXPECT_EQ(8u, bytes.size());
    LogCapture log;
    Behaviour read;
    read.klass = source.klass;
    EXPECT_EQ(8u, ReadBytes<StreamedReader>(bytes, read));
    EXPECT_EQ(9, read.m_Script);
    EXPECT_EQ(0u, log.Count());
}

// Stored fields the class does not have are skipped without a word, by
// every reading kind.
TEST_F(TransferScriptObjectTests, NoReadingKindWarnsAboutStoredFieldsItSkips)
{
    StoredWithField stored;
    TypeTree withField;
    GenerateRecordTree(stored, withField);
    const std::vector<uint8_t> bytes = WriteBytes(stored);
    Behaviour read;
    read.klass = kemratests::TestClass("", "Spinner");
    // The first list built looks the engine's classes up, which may log here.
    ReadBytes<StreamedReader>(bytes, read);
    LogCapture log;
    ReadBytes<StreamedReader>(bytes, read);
    ReadBytes<StreamedSwapReader>(bytes, read);
    ReadWithTypeTree(withField, bytes, read);
    EXPECT_EQ(0u, log.Count());
}
