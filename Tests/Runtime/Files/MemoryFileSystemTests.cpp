/*
 * Drives the in-memory file system and the block, single-buffer and ring data stores through their
 * public calls, comparing bytes, sizes and lock states with literal values. The fixture holds one
 * handler and binds entries straight to it, so what is mounted globally has no influence. Its
 * helpers open, transfer and close within one call, which leaves the file unlocked for the next
 * step. The store tests work a level lower: they create an object, write, read and lock it by
 * offset, and give it up with ReleaseData. The last test goes through a FileAccessor and an
 * adapter over a plain buffer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/FileAdapter.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"

namespace
{
// GoogleTest builds a new fixture for each test, so files and locks left by one test are gone in
// the next, and paths such as mem:/f can be reused.
class MemoryFileSystemTest : public testing::Test
{
protected:
    MemoryFileSystemTest() : m_Memory("mem:/") {}

    // An entry bound to the handler under test, whatever the mount table says.
    VfsEntry Entry(const char* path)
    {
        // Constructing an entry already looks for a handler in the global mount table, to which
        // this fixture adds nothing. InitEntry then binds the entry to m_Memory, so it has to come
        // before the entry is used.
        VfsEntry entry(path);
        m_Memory.InitEntry(entry);
        return entry;
    }
    bool Open(VfsEntry& entry, FilePermission mode) { return m_Memory.Open(entry, mode, 0); }
    // Replaces the whole content, because opening with write permission alone empties an existing
    // file. A failed ASSERT leaves only this helper, not the calling test, which then carries on
    // with the file missing or still open.
    void WriteFile(const char* path, const std::string& text)
    {
        VfsEntry entry = Entry(path);
        ASSERT_TRUE(Open(entry, kWritePermission));
        uint64_t written = 0;
        ASSERT_TRUE(m_Memory.Write(entry, text.size(), text.data(), &written));
        ASSERT_TRUE(m_Memory.Close(entry));
    }
    // Answers "<closed>" when the open is refused, which keeps a missing or locked file apart from
    // an empty one.
    std::string ReadFile(const char* path)
    {
        VfsEntry entry = Entry(path);
        if (!Open(entry, kReadPermission))
            return "<closed>";
        // Sized from the open file and later cut to the count that was read, so a short read shows
        // as a shorter string and not as trailing zeros.
        std::string out(m_Memory.GetSize(entry), '\0');
        uint64_t read = 0;
        m_Memory.Read(entry, out.size(), out.data(), &read);
        m_Memory.Close(entry);
        out.resize(read);
        return out;
    }
    // A failed Enumerate puts "<false>" first and anything listed still follows, so "<false>"
    // alone means failure with nothing listed. The handler's order is kept, which makes the
    // comparisons check the order as well.
    std::vector<std::string> List(const char* path, bool recursive, uint32_t flags = 0)
    {
        VfsEntry entry = Entry(path);
        FileEntryInfoArray listing;
        int counter = 0;
        std::vector<std::string> names;
        if (!m_Memory.Enumerate(entry, listing, recursive, &counter, flags))
            names.push_back("<false>");
        for (const FileEntryInfo& info : listing)
            names.push_back(info.m_Path);
        return names;
    }

    MemoryFileSystem m_Memory;
};
}

TEST_F(MemoryFileSystemTest, KeysIgnoreCaseAndThePrefix)
{
    const struct
    {
        const char* path;
        const char* key;
    } rows[] = {{"mem:/Bundles/A.dat", "bundles/a.dat"}, {"mem:///x/", "x"}, {"mem:", ""}, {"plain/Path", "plain/path"},
        {"/root/mem:/y", "y"}};
    for (const auto& row : rows)
        EXPECT_EQ(row.key, m_Memory.KeyOf(row.path)) << row.path;
    WriteFile("mem:/Bundles/A.dat", "one");
    EXPECT_EQ("one", ReadFile("mem:/bundles/a.DAT"));
    // Files need no parent, but a listing needs its directory's node.
    EXPECT_EQ((std::vector<std::string>{"<false>"}), List("mem:/BUNDLES", false));
    VfsEntry folder = Entry("mem:/BUNDLES");
    ASSERT_TRUE(m_Memory.CreateAsDir(folder));
    // The result carries the prefix of the request but the lower-case key, not the spelling used
    // in WriteFile or in the request.
    EXPECT_EQ((std::vector<std::string>{"mem:/bundles/a.dat"}), List("mem:/BUNDLES", false));
    EXPECT_STREQ("Memory", m_Memory.GetName());
    EXPECT_TRUE(m_Memory.IsHandled("mem:/x"));
    EXPECT_FALSE(m_Memory.IsHandled("/data/mem:/x"));
}

TEST_F(MemoryFileSystemTest, LockStatesFollowOpensAndCloses)
{
    WriteFile("mem:/f", "data");
    VfsEntry writer = Entry("mem:/f");
    // Read-write opening keeps the content, since "data" is still there for the append further
    // down. It also shuts out readers and writers alike until it is closed.
    ASSERT_TRUE(Open(writer, kReadWritePermission));
    EXPECT_EQ(MemoryFileSystem::kLockedForWriting, m_Memory.GetLockState("mem:/f"));
    VfsEntry second = Entry("mem:/f");
    EXPECT_FALSE(Open(second, kWritePermission));
    EXPECT_FALSE(Open(second, kReadPermission));
    // A refusal because of a lock shows only in the returned bool. The error field stays 0, so
    // callers cannot rely on it here.
    EXPECT_EQ(0u, second.m_Error);
    ASSERT_TRUE(m_Memory.Close(writer));
    EXPECT_EQ(MemoryFileSystem::kUnlocked, m_Memory.GetLockState("mem:/f"));

    VfsEntry reader = Entry("mem:/f");
    VfsEntry reader2 = Entry("mem:/f");
    ASSERT_TRUE(Open(reader, kReadPermission));
    ASSERT_TRUE(Open(reader2, kReadPermission));
    EXPECT_EQ(MemoryFileSystem::kLockedForReading, m_Memory.GetLockState("mem:/f"));
    // Readers that already hold the file do not keep an appending writer out, although a writer
    // keeps new readers out above. Three opens now share the data, and closing the two readers
    // must not drop the writer's lock.
    ASSERT_TRUE(Open(writer, kAppendPermission));
    ASSERT_TRUE(m_Memory.Close(reader));
    ASSERT_TRUE(m_Memory.Close(reader2));
    // The writer still holds the data.
    EXPECT_EQ(MemoryFileSystem::kLockedForWriting, m_Memory.GetLockState("mem:/f"));
    EXPECT_TRUE(m_Memory.IsLocked(writer));
    uint64_t written = 0;
    // Append mode starts behind the 4 existing bytes, so no seek is needed to get "data+++".
    ASSERT_TRUE(m_Memory.Write(writer, 3, "+++", &written));
    ASSERT_TRUE(m_Memory.Close(writer));
    EXPECT_EQ("data+++", ReadFile("mem:/f"));
    // The entry has no open file after the first close, and the handler answers false to a second
    // one.
    EXPECT_FALSE(m_Memory.Close(writer));

    VfsEntry missing = Entry("mem:/missing");
    // Opening for reading does not create the file, while WriteFile relies on a write open doing
    // so.
    EXPECT_FALSE(Open(missing, kReadPermission));
    VfsEntry truncating = Entry("mem:/f");
    ASSERT_TRUE(Open(truncating, kWritePermission));
    // The size is 0 right after the open, before anything is written: the truncation belongs to
    // Open.
    EXPECT_EQ(0u, m_Memory.GetSize(truncating));
    m_Memory.Close(truncating);
}

TEST_F(MemoryFileSystemTest, SeekReadAndLengthRows)
{
    WriteFile("mem:/ten", "0123456789");
    VfsEntry entry = Entry("mem:/ten");
    ASSERT_TRUE(Open(entry, kReadWritePermission));
    // From the end, a positive offset counts backwards: 10 - 4 gives position 6.
    EXPECT_TRUE(m_Memory.Seek(entry, 4, kSeekEnd));
    EXPECT_EQ(6u, m_Memory.GetPosition(entry));
    // The end itself is a valid position and one past it is not: with 10 bytes, 11 is refused and
    // 10 accepted.
    EXPECT_FALSE(m_Memory.Seek(entry, 11, kSeekBegin));
    EXPECT_TRUE(m_Memory.Seek(entry, 10, kSeekBegin));
    EXPECT_FALSE(m_Memory.Seek(entry, -1, kSeekBegin));
    char buffer[16];
    // Starts at 99 so that the 0 expected below must have been stored by ReadAt.
    uint64_t read = 99;
    // Reading at the end succeeds with a count of 0. Callers have to look at the count to notice
    // the end of the file.
    EXPECT_TRUE(m_Memory.ReadAt(entry, 10, 4, buffer, &read));
    EXPECT_EQ(0u, read);
    ASSERT_TRUE(m_Memory.SetLength(entry, 5));
    EXPECT_TRUE(m_Memory.ReadAt(entry, 0, 16, buffer, &read));
    EXPECT_EQ("01234", std::string(buffer, read));
    ASSERT_TRUE(m_Memory.SetLength(entry, 20000));
    // Filled with x, so every zero found later was delivered by the read. The zeros must include
    // offsets 5 to 9, which held "56789" before the file was cut to 5 bytes and lengthened again.
    std::string wide(20000, 'x');
    EXPECT_TRUE(m_Memory.ReadAt(entry, 0, wide.size(), wide.data(), &read));
    EXPECT_EQ(20000u, read);
    EXPECT_EQ("01234", wide.substr(0, 5));
    EXPECT_EQ(std::string(19995, '\0'), wide.substr(5));
    m_Memory.Close(entry);
}

TEST_F(MemoryFileSystemTest, DeleteAndMoveRows)
{
    VfsEntry bundles = Entry("mem:/bundles");
    ASSERT_TRUE(m_Memory.CreateAsDir(bundles));
    // Creating a directory that already exists fails, so true means it was made by this call.
    EXPECT_FALSE(m_Memory.CreateAsDir(bundles));
    WriteFile("mem:/bundles/a", "a");
    // This name begins with the same text as the directory. A recursive delete that matched keys
    // by bare text, without the slash, would take it too.
    WriteFile("mem:/bundles2", "sibling");
    // Without the recursive flag a directory that has content is refused. The same call succeeds
    // further down, once the directory is empty.
    EXPECT_FALSE(m_Memory.Delete(bundles, false));
    ASSERT_TRUE(m_Memory.Delete(bundles, true));
    EXPECT_FALSE(m_Memory.Exists(bundles));
    EXPECT_EQ("sibling", ReadFile("mem:/bundles2"));
    ASSERT_TRUE(m_Memory.CreateAsDir(bundles));
    EXPECT_TRUE(m_Memory.Delete(bundles, false));
    VfsEntry root = Entry("mem:/");
    EXPECT_FALSE(m_Memory.Delete(root, true));

    WriteFile("mem:/from", "new");
    WriteFile("mem:/to", "old");
    VfsEntry from = Entry("mem:/from");
    VfsEntry to = Entry("mem:/to");
    // A file moved onto an existing file replaces it, and the source path no longer exists
    // afterwards.
    ASSERT_TRUE(m_Memory.Move(from, to));
    EXPECT_EQ("new", ReadFile("mem:/to"));
    EXPECT_FALSE(m_Memory.Exists(from));
    VfsEntry dir = Entry("mem:/dir");
    ASSERT_TRUE(m_Memory.CreateAsDir(dir));
    // Three refused moves: a file onto a directory, a directory to a free path, and a file onto
    // itself. None may harm the source, because the move to mem:/fresh still expects "new" in it.
    EXPECT_FALSE(m_Memory.Move(to, dir));
    EXPECT_FALSE(m_Memory.Move(dir, from));
    EXPECT_FALSE(m_Memory.Move(to, to));
    VfsEntry fresh = Entry("mem:/fresh");
    ASSERT_TRUE(m_Memory.Move(to, fresh));
    EXPECT_EQ("new", ReadFile("mem:/fresh"));
}

TEST_F(MemoryFileSystemTest, ListingRows)
{
    WriteFile("mem:/b", "1");
    WriteFile("mem:/a/x", "2");
    WriteFile("mem:/a/y/z", "3");
    // WriteFile made no nodes for the parents, so a and a/y get theirs here. The path /a without
    // the prefix reaches the same node as mem:/a.
    VfsEntry dir = Entry("mem:/a/y");
    m_Memory.CreateAsDir(dir);
    VfsEntry top = Entry("/a");
    m_Memory.CreateAsDir(top);
    // A request without the prefix gives names without it. The names come in key order, a
    // directory ahead of its content, and the root itself is not listed.
    EXPECT_EQ((std::vector<std::string>{"a", "a/x", "a/y", "a/y/z", "b"}), List("", true));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), List("", false));
    EXPECT_EQ((std::vector<std::string>{"mem:/a/x", "mem:/a/y"}), List("mem:/a/", false));
    // The flag drops the file a/x but keeps the directory a/y.
    EXPECT_EQ((std::vector<std::string>{"a/y"}), List("a", false, kEnumerateSkipVisibleFiles));
    EXPECT_EQ((std::vector<std::string>{"<false>"}), List("nothing", false));
}

TEST(MemoryFileDataTest, LockingALengthenedFileGivesZeros)
{
    MultiBlocksMemoryFileData* data = KEMRA_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 8192);
    // Only the length is set, nothing is written, so the lock has to produce memory for 100 bytes
    // that were never stored.
    data->SetLength(100);
    void* bytes = nullptr;
    ASSERT_TRUE(data->LockData(&bytes));
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(std::string(100, '\0'), std::string(static_cast<char*>(bytes), 100));
    data->UnlockData(bytes);
    // Larger than a block: one copy of the whole file.
    data->Write(10000, 3, "end");
    // With blocks of 8192 bytes, the 10003 bytes lie in two blocks, yet the caller must see them
    // in one piece.
    ASSERT_TRUE(data->LockData(&bytes));
    EXPECT_EQ("end", std::string(static_cast<char*>(bytes) + 10000, 3));
    EXPECT_EQ(std::string(10000, '\0'), std::string(static_cast<char*>(bytes), 10000));
    data->UnlockData(bytes);
    data->ReleaseData();
}

// Writes into blocks not made yet, at their start, middle and end, across
// and over whole blocks: every byte no write reached reads as zero, even in
// memory that held other bytes before.
TEST(MemoryFileDataTest, NewBlocksReadZerosWhereNoWriteReached)
{
    struct Piece
    {
        uint64_t offset;
        uint64_t size;
    };
    // The pieces are set against 16-byte blocks. {10, 40} covers offsets 10 to 49: the end of the
    // first block, two whole blocks and 2 bytes of the fourth. {16, 32} leaves the first block
    // untouched and {70, 2} leaves a gap from 48 to 69. The last case writes backwards and then
    // over earlier bytes.
    const std::vector<std::vector<Piece>> cases = {
        {{0, 16}},
        {{5, 3}},
        {{0, 4}},
        {{12, 4}},
        {{10, 40}},
        {{16, 32}, {70, 2}},
        {{3, 1}, {1, 1}, {30, 20}, {31, 1}},
    };
    constexpr uint32_t kBlock = 16;
    for (size_t c = 0; c < cases.size(); ++c)
    {
        // Blocks freed full of other bytes, for the file's blocks to reuse.
        std::vector<void*> stale;
        for (int i = 0; i < 8; ++i)
        {
            stale.push_back(KEMRA_MALLOC(kMemFile, kBlock));
            // If the allocator hands this memory out again, a byte the store did not clear reads
            // as 0xAB instead of happening to be zero.
            memset(stale.back(), 0xAB, kBlock);
        }
        // Freed only after all eight are taken, otherwise the same block could be handed out eight
        // times.
        for (void* block : stale)
            KEMRA_FREE(kMemFile, block);
        MultiBlocksMemoryFileData* data = KEMRA_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, kBlock);
        // A plain string that gets the same pieces, padded with zeros in the gaps, serves as the
        // model to compare with.
        std::string expected;
        char value = 'a';
        for (const Piece& piece : cases[c])
        {
            // Each piece has its own letter, so overlaps show which write came last: in the last
            // case offset 31 must hold d between the c bytes of the piece before.
            std::string bytes((size_t)piece.size, value++);
            EXPECT_EQ(piece.size, data->Write(piece.offset, piece.size, bytes.data()));
            if (expected.size() < piece.offset + piece.size)
                expected.resize((size_t)(piece.offset + piece.size), '\0');
            expected.replace((size_t)piece.offset, bytes.size(), bytes);
        }
        // Lengthened to the end of its last block and one more.
        uint64_t length = (expected.size() / kBlock + 2) * kBlock;
        // For 50 written bytes the length is (50 / 16 + 2) * 16 = 80. That takes in the unused end
        // of the fourth block and a fifth block no write reached.
        data->SetLength(length);
        expected.resize((size_t)length, '\0');
        std::string read((size_t)length, 'x');
        EXPECT_EQ(length, data->Read(0, length, &read[0]));
        EXPECT_EQ(expected, read) << "case " << c;
        data->ReleaseData();
    }
}

TEST(MemoryFileDataTest, SingleBlockBorrowsAndGrows)
{
    char caller[8] = "abcdefg";
    // Only 4 of the 8 bytes are lent, so the letters behind them reveal a write that runs past the
    // lent size.
    SingleBlockMemoryFileData* borrowed = KEMRA_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, caller, 4, false);
    EXPECT_EQ(4u, borrowed->GetSize());
    // Write does not enlarge a borrowed buffer. Offset 4 is already its end and takes nothing;
    // offset 2 has room for 2 of the 5 bytes asked for.
    EXPECT_EQ(0u, borrowed->Write(4, 2, "xy"));
    EXPECT_EQ(2u, borrowed->Write(2, 5, "XYZ"));
    EXPECT_EQ("abXY", std::string(caller, 4));
    // SetLength does enlarge it, in other memory: the 4 bytes are carried over and 6 zeros follow,
    // while the caller's array keeps "abXYefg".
    borrowed->SetLength(10);
    char out[10];
    EXPECT_EQ(10u, borrowed->Read(0, 10, out));
    EXPECT_EQ(std::string("abXY\0\0\0\0\0\0", 10), std::string(out, 10));
    borrowed->ReleaseData();
    EXPECT_EQ("abXYefg", std::string(caller));

    // Without a buffer the size argument is not the length: the file starts empty and Write may
    // enlarge it. Three bytes at offset 6 give 9, the first 6 being zeros.
    SingleBlockMemoryFileData* owned = KEMRA_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, nullptr, 4, false);
    EXPECT_EQ(0u, owned->GetSize());
    EXPECT_EQ(3u, owned->Write(6, 3, "gap"));
    EXPECT_EQ(9u, owned->Read(0, 20, out));
    EXPECT_EQ(std::string("\0\0\0\0\0\0gap", 9), std::string(out, 9));
    owned->ReleaseData();
}

TEST(MemoryFileDataTest, RingBufferReleasesBlocksAndBlocksTheWriter)
{
    RingBufferMemoryFileData* ring = KEMRA_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile, 16);
    std::string data(200, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (char)('a' + i % 26);
    EXPECT_EQ(100u, ring->Write(0, 100, data.data()));
    char out[64];
    EXPECT_EQ(20u, ring->Read(80, 64, out));
    ring->ReleaseBefore(32);
    // The block [16, 32) ends exactly at the offset and stays.
    EXPECT_EQ(4u, ring->Read(16, 4, out));
    // The block [0, 16) lies wholly before 32 and has been dropped, so its last byte can no longer
    // be read. The size still counts from the start of the file and stays 100.
    EXPECT_EQ(0u, ring->Read(15, 1, out));
    EXPECT_EQ(100u, ring->GetSize());
    // A gap skipped by a write reads as zeros.
    EXPECT_EQ(2u, ring->Write(120, 2, "zz"));
    EXPECT_EQ(22u, ring->Read(100, 22, out));
    EXPECT_EQ(std::string(20, '\0') + "zz", std::string(out, 22));
    ring->ReleaseData();

    // With blocking on, a piece that starts while more than seven blocks
    // are held waits for a release.
    RingBufferMemoryFileData* bounded = KEMRA_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile, 16);
    bounded->SetBlocking(true);
    std::string eight(16 * 8, 'q');
    EXPECT_EQ(16u * 7, bounded->Write(0, 16 * 7, eight.data()));
    // Exactly seven blocks held: the next piece proceeds.
    EXPECT_EQ(16u, bounded->Write(16 * 7, 16, eight.data()));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        bounded->Write(16 * 8, 16, eight.data());
        done = true;
    });
    // Eight blocks are held now, so the thread should be waiting in Write. The pause gives a write
    // that wrongly went through the time to set the flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    // Drops the blocks [0, 16) and [16, 32), leaving 6 of 8, which lets the writer go on. It has
    // to come before the join, which would otherwise wait for ever.
    bounded->ReleaseBefore(40);
    writer.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(16u * 9, bounded->GetSize());
    bounded->SetBlocking(false);
    bounded->ReleaseData();
}

TEST(MemoryFileDataTest, RingBufferWithOneWriterAndOneReaderThread)
{
    RingBufferMemoryFileData* ring = KEMRA_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile, 1024);
    ring->SetBlocking(true);
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (char)(i * 7);
    std::thread writer([&] {
        // Steps of 3000 do not match the block size of 1024, so writes begin inside blocks and run
        // over several. The last one has 200000 - 198000 = 2000 bytes.
        for (size_t at = 0; at < data.size(); at += 3000)
            ring->Write(at, std::min<size_t>(3000, data.size() - at), data.data() + at);
    });
    std::string received;
    while (received.size() < data.size())
    {
        char buffer[777];
        uint64_t got = ring->Read(received.size(), sizeof(buffer), buffer);
        received.append(buffer, got);
        // This release is what lets a blocked writer continue. Without it the writer would stop
        // for good once too many blocks are held, and this loop would never get its remaining
        // bytes.
        ring->ReleaseBefore(received.size());
        // A count of 0 means the reader has caught up with the writer, not that the data has
        // ended. Only the total length ends the loop.
        if (got == 0)
            std::this_thread::yield();
    }
    writer.join();
    EXPECT_EQ(data, received);
    ring->ReleaseData();
}

TEST(MemoryFileTest, OverABufferThroughAnAdapter)
{
    // Taken from the heap because the final true passed below hands the buffer over to the file.
    char* buffer = static_cast<char*>(KEMRA_MALLOC(kMemFile, 6));
    memcpy(buffer, "abcdef", 6);
    VfsEntry entry;
    CreateMemoryFileOverBuffer(entry, kMemFile, kReadPermission, buffer, 6, true);
    // No path handler is involved. The adapter sits only in the accessor slot, and that is enough
    // for FileAccessor::Open.
    EXPECT_EQ(nullptr, entry.Handler());
    ASSERT_NE(nullptr, entry.AccessorHandler());
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kReadPermission));
    EXPECT_EQ(6u, accessor.GetSize());
    char out[8];
    uint64_t read = 0;
    ASSERT_TRUE(accessor.ReadAt(2, 8, out, &read));
    EXPECT_EQ("cdef", std::string(out, read));
    EXPECT_TRUE(accessor.Seek(1, kSeekEnd));
    EXPECT_EQ(5u, accessor.GetPosition());
    uint64_t written = 0;
    EXPECT_FALSE(accessor.Write(1, "x", &written));
    // Closing destroys the file, its owned buffer and the adapter.
    EXPECT_TRUE(accessor.Close());
    EXPECT_EQ(nullptr, accessor.Entry().AccessorHandler());
}
