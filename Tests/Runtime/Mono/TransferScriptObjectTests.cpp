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
protected:
    void SetUp() override { ClearUnreadScriptFieldWarnings(); }
    void TearDown() override { ClearUnreadScriptFieldWarnings(); }
};

const char* kWarning = "script fields of 'Spinner' were not read";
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

// The byte-swapping reader has no field commands yet; the plain reader reads
// the class's fields through its commands and warns about nothing.
TEST_F(TransferScriptObjectTests, StreamedSwapBytesLeftWarnOncePerClass)
{
    StoredWithField stored;
    const std::vector<uint8_t> bytes = WriteBytes(stored);
    Behaviour read;
    read.klass = kemratests::TestClass("", "Spinner");
    // The first list built looks the engine's classes up, which may log here.
    ReadBytes<StreamedReader>(bytes, read);
    LogCapture log;
    ReadBytes<StreamedReader>(bytes, read);
    EXPECT_EQ(0u, log.Count());
    ReadBytes<StreamedSwapReader>(bytes, read);
    ReadBytes<StreamedSwapReader>(bytes, read);
    EXPECT_EQ(1u, log.CountContaining(kWarning));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogModeWarning, log.Entries()[0].mode & kLogModeWarning);
    read.klass = kemratests::TestClass("", "Base");
    ReadBytes<StreamedSwapReader>(bytes, read);
    EXPECT_EQ(1u, log.CountContaining("script fields of 'Base' were not read"));
}

TEST_F(TransferScriptObjectTests, StoredScriptFieldsInTheTreeWarnOncePerClass)
{
    StoredWithField stored;
    TypeTree withField;
    GenerateRecordTree(stored, withField);
    const std::vector<uint8_t> fieldBytes = WriteBytes(stored);
    Behaviour own;
    TypeTree ownTree;
    GenerateRecordTree(own, ownTree);
    const std::vector<uint8_t> ownBytes = WriteBytes(own);

    LogCapture log;
    Behaviour read;
    read.klass = kemratests::TestClass("", "Spinner");
    ReadWithTypeTree(ownTree, ownBytes, read);
    EXPECT_EQ(0u, log.Count());
    ReadWithTypeTree(withField, fieldBytes, read);
    ReadWithTypeTree(withField, fieldBytes, read);
    EXPECT_EQ(1u, log.CountContaining(kWarning));
    EXPECT_EQ(1u, log.Count());
}
