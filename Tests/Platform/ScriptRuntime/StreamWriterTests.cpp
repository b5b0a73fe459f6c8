/*
 * Checks the script file writer, both by direct C++ calls and through RuntimeInvoke as scripts
 * reach it, along with two string members. Each fixture test writes to a file in a temporary
 * directory of its own and compares the bytes read back from disk. Script exceptions are caught by
 * RaisedBy, which reports class name and message; an empty class name stands for nothing raised.
 * Descriptor checks after Close() show whether the file was really released.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/StreamWriter.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/Support/TestAssembly.h"

using namespace covane;

namespace
{
// SetUp makes a new directory but not the file, so path names something that Open has to create.
// TearDown unlinks the file first because rmdir removes empty directories only; for tests that
// wrote no file, the unlink simply fails and is ignored.
class StreamWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tests::EnsureRuntime();
        // A writable array, not a pointer to a literal: mkdtemp replaces the six X characters in
        // place.
        char folder[] = "/tmp/kemra-writer-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        directory = folder;
        path = directory + "/log.txt";
    }
    void TearDown() override
    {
        ::unlink(path.c_str());
        ::rmdir(directory.c_str());
    }
    // Reads in binary mode so the bytes arrive unchanged. A file that can't be opened also gives
    // an empty string.
    std::string Contents() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string directory;
    std::string path;
};

// F_GETFD changes nothing on the descriptor; just EBADF counts as closed. Call it right after the
// close, because a later open may be given the same number and make it look open.
bool FdIsOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}
}

TEST(ScriptRuntimeStringMembers, ToLowerAndContainsAsScriptsCallThem)
{
    tests::EnsureRuntime();
    // The multiplication sign guards the Latin-1 range: it is U+00D7, between capital letters, and
    // adding 0x20 as for its neighbours would turn it into U+00F7, the division sign. It must stay
    // as it is, like digits and underscores.
    const struct
    {
        const char* text;
        const char* lower;
    } lowers[] = {{"Ground_Tile", "ground_tile"}, {"", ""}, {"ÄÖÜ ÉÈ ×", "äöü éè ×"}, {"ПРИВЕТ Ёж", "привет ёж"},
        {"already 123", "already 123"}};
    Class* stringClass = ClassFromFullName("System.String");
    const Method* toLower = ClassGetMethod(stringClass, "ToLower", 0);
    ASSERT_NE(nullptr, toLower);
    for (const auto& row : lowers)
    {
        Object* exception = nullptr;
        Object* result = RuntimeInvoke(toLower, StringNew(row.text), nullptr, 0, nullptr, &exception);
        ASSERT_EQ(nullptr, exception) << row.text;
        EXPECT_EQ(row.lower, StringToUTF8(static_cast<String*>(result))) << row.text;
    }
    // The match is case-sensitive, and an empty value is contained in any text, the empty one
    // included.
    const struct
    {
        const char* text;
        const char* value;
        bool contained;
    } contains[] = {{"mat_ground_01", "ground", true}, {"mat_ground_01", "Ground", false}, {"abc", "", true},
        {"", "", true}, {"ab", "abc", false}, {"grün", "ün", true}};
    const Method* containsRow = ClassGetMethod(stringClass, "Contains", 1);
    ASSERT_NE(nullptr, containsRow);
    for (const auto& row : contains)
    {
        Object* exception = nullptr;
        void* args[] = {StringNew(row.value)};
        Object* result = RuntimeInvoke(containsRow, StringNew(row.text), args, 1, nullptr, &exception);
        ASSERT_EQ(nullptr, exception) << row.text;
        // RuntimeInvoke returns an Object, so the bool comes back boxed and has to be unboxed.
        EXPECT_EQ(row.contained, *static_cast<bool*>(UnboxValue(result))) << row.text << " / " << row.value;
    }
    EXPECT_EQ("System.ArgumentNullException", RaisedBy([] { StringContains(StringNew("a"), nullptr); }).className);
}

TEST_F(StreamWriterTest, AppendModeMakesTheFileThenAddsUtf8LinesAfterWhatIsThere)
{
    String* file = StringNew(path.c_str());
    StreamWriter* first = StreamWriter::Open(file, true, Encoding::get_UTF8(), 4096);
    first->WriteLine(StringNew("Grüße"));
    // The line is 8 bytes in UTF-8 with its newline, far below the 4096-byte buffer, so nothing
    // reaches the file before Close().
    EXPECT_EQ("", Contents()) << "held in the buffer until closed";
    first->Close();
    StreamWriter* second = StreamWriter::Open(file, true, nullptr, 4096);
    second->WriteLine(StringNew("piece_07"));
    second->Close();
    // The literal is split before "e" because a hex escape takes in every hex digit that follows,
    // and e is one. The expected text starts at "G", so no byte order mark may be written.
    EXPECT_EQ("Gr\xC3\xBC\xC3\x9F" "e\npiece_07\n", Contents());

    // Opening with append false drops both earlier lines, and Dispose() writes out the buffer just
    // as Close() does.
    StreamWriter* truncating = StreamWriter::Open(file, false, nullptr, 4096);
    truncating->WriteLine(StringNew("only"));
    truncating->Dispose();
    EXPECT_EQ("only\n", Contents());
}

TEST_F(StreamWriterTest, TextLongerThanTheBufferIsWrittenWholeAndInOrder)
{
    std::string text;
    // The pieces add up to 2590 bytes (10 of 7, 90 of 8, 200 of 9), so the 16-byte buffer must be
    // emptied over and over within a single Write.
    for (int i = 0; i < 300; ++i)
        text += "line " + std::to_string(i) + ";";
    StreamWriter* writer = StreamWriter::Open(StringNew(path.c_str()), true, nullptr, 16);
    writer->Write(StringNew(text.c_str()));
    writer->WriteLine(StringNew("end"));
    writer->Close();
    EXPECT_EQ(text + "end\n", Contents());
}

TEST_F(StreamWriterTest, AClosedWriterRefusesWritesAndClosesOnce)
{
    StreamWriter* writer = StreamWriter::Open(StringNew(path.c_str()), true, nullptr, 64);
    // Copied before Close() so that the check below uses the number the writer held while open.
    const int fd = writer->m_Fd;
    writer->Close();
    EXPECT_FALSE(FdIsOpen(fd));
    EXPECT_EQ("", RaisedBy([&] { writer->Close(); }).className) << "a second close does nothing";
    EXPECT_EQ("System.ObjectDisposedException", RaisedBy([&] { writer->WriteLine(StringNew("late")); }).className);
}

TEST_F(StreamWriterTest, FailuresRaiseTheIoErrorAndLeaveNoFileOpen)
{
    // A directory can't be opened for writing; the message has to name the path that failed.
    const Raised folder = RaisedBy([&] { StreamWriter::Open(StringNew(directory.c_str()), true, nullptr, 64); });
    EXPECT_EQ("System.IO.IOException", folder.className);
    EXPECT_NE(std::string::npos, folder.message.find(directory)) << folder.message;
    // The parent directory "none" does not exist, and Open must report that rather than create it.
    EXPECT_EQ("System.IO.IOException",
        RaisedBy([&] { StreamWriter::Open(StringNew((directory + "/none/log.txt").c_str()), true, nullptr, 64); })
            .className);
    EXPECT_EQ("System.ArgumentOutOfRangeException",
        RaisedBy([&] { StreamWriter::Open(StringNew(path.c_str()), true, nullptr, 0); }).className);
    EXPECT_EQ("System.ArgumentNullException", RaisedBy([&] { StreamWriter::Open(nullptr, true, nullptr, 64); }).className);

    // A device that is always full takes the open and refuses the bytes at the flush.
    StreamWriter* full = StreamWriter::Open(StringNew("/dev/full"), true, nullptr, 4096);
    const int fd = full->m_Fd;
    // Five bytes fit in the buffer, so this call raises nothing and the error first shows at
    // Close().
    full->WriteLine(StringNew("lost"));
    EXPECT_EQ("System.IO.IOException", RaisedBy([&] { full->Close(); }).className);
    EXPECT_FALSE(FdIsOpen(fd)) << "closed also when the write failed";
    EXPECT_FALSE(full->m_Open);
}

TEST_F(StreamWriterTest, TheScriptConstructorTakesPathAppendEncodingAndBufferSize)
{
    Class* writerClass = ClassFromFullName("System.IO.StreamWriter");
    const Method* construct = ClassGetMethod(writerClass, ".ctor", 4);
    ASSERT_NE(nullptr, construct);
    Object* writer = NewObject(writerClass);
    bool append = true;
    int32_t size = 4096;
    // References are passed as they are, while value types such as the bool and the int32 are
    // passed by address.
    void* args[] = {StringNew(path.c_str()), &append, Encoding::get_UTF8(), &size};
    Object* exception = nullptr;
    RuntimeInvoke(construct, writer, args, 4, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    void* line[] = {StringNew("row")};
    RuntimeInvoke(ClassGetMethod(writerClass, "WriteLine", 1), writer, line, 1, nullptr, &exception);
    RuntimeInvoke(ClassGetMethod(writerClass, "Dispose", 0), writer, nullptr, 0, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ("row\n", Contents());
    // The buffer is as long as the size argument, which shows that the fourth parameter reached
    // the writer.
    EXPECT_EQ(4096u, ArrayLength(static_cast<StreamWriter*>(writer)->m_Buffer));
}
