/*
 * Exercises the read-only file system that serves data assets under the "res:" prefix, using a
 * real folder as the bundle. The fixture points the bundle path at a temporary folder, writes one
 * ten-byte asset and mounts the handler; the tests then either open an entry through the mounted
 * file system or call the handler directly with an unopened one. Position, size and refusals are
 * checked against those ten bytes, and TearDown verifies that no asset object is left alive.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/Kemra/KemraPaths.h"
#include "Platform/Foundation/DataAsset.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/iOS/AssetCatalogFileSystemHandler.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
const char kLevel[] = "0123456789";

// A bundle in a temporary folder with the asset "data/level0", and the
// "res:" handler mounted in front of the local disk, as the engine's start-up
// mounts it.
class AssetCatalogTest : public testing::Test
{
protected:
    AssetCatalogTest() : m_Bundle("KEMRA_BUNDLE_PATH", m_Folder.Path().c_str()), m_Handler("res:") {}

    void SetUp() override
    {
        KemraResetDirectories();
        std::filesystem::create_directories(m_Folder / "DataAssets/data");
        WriteTextFile(m_Folder / "DataAssets/data/level0", kLevel);
        // This file lies beside the DataAssets folder, so a name with ".." would really find
        // something. The refusal of such names can therefore not be mistaken for a file that is
        // simply absent.
        WriteTextFile(m_Folder / "outside", "secret");
        GetVirtualFileSystem().Mount(&m_Handler);
    }

    void TearDown() override
    {
        GetVirtualFileSystem().Unmount(&m_Handler);
        KemraResetDirectories();
        // Catches an entry whose asset was opened but not released by Close.
        EXPECT_EQ(0, DataAsset::GetLiveCount());
    }

    // Opens `path` through the mounted handler; the entry is bound to it.
    bool Open(VfsEntry& entry, const char* path)
    {
        // Setting the path picks the handler by prefix; the comparison makes sure that the catalog
        // was chosen and not the local disk behind it.
        entry.SetPath(path);
        return entry.Handler() == &m_Handler && m_Handler.Open(entry, kReadPermission, 0);
    }

    std::string Read(VfsEntry& entry, uint64_t count)
    {
        // The result is cut to the number of bytes the handler reports, so a short read at the end
        // of the asset shows as a shorter string: asking for 64 of the 10 bytes yields 10.
        std::vector<char> buffer(count + 1, '\0');
        uint64_t read = 0;
        EXPECT_TRUE(m_Handler.Read(entry, count, buffer.data(), &read));
        return std::string(buffer.data(), read);
    }

    // Declared before m_Bundle because members are initialised in this order and m_Bundle needs
    // the folder's path.
    TemporaryFolder m_Folder;
    ScopedEnvironment m_Bundle;
    AssetCatalogFileSystemHandler m_Handler;
};
}

TEST_F(AssetCatalogTest, ThePrefixAndEverySlashAfterItAreSkipped)
{
    for (const char* path : {"res:data/level0", "res://data/level0", "res:///data/level0"})
    {
        VfsEntry entry;
        ASSERT_TRUE(Open(entry, path)) << path;
        EXPECT_EQ(10u, m_Handler.GetSize(entry));
        EXPECT_EQ(kLevel, Read(entry, 64)) << path;
        EXPECT_TRUE(m_Handler.Close(entry));
        // The first Close ended the entry's hold on its asset, so a second one has nothing to
        // close and reports failure.
        EXPECT_FALSE(m_Handler.Close(entry));
    }
    EXPECT_STREQ("data/level0", m_Handler.AssetNameOf("res://data/level0"));
    // Size and existence are answered from the name alone, without opening the entry.
    VfsEntry closed("res:data/level0");
    EXPECT_EQ(10u, m_Handler.GetSize(closed));
    EXPECT_TRUE(m_Handler.Exists(closed));
    VfsEntry missing("res:data/level1");
    EXPECT_FALSE(m_Handler.Exists(missing));
    EXPECT_EQ(0u, m_Handler.GetSize(missing));
    EXPECT_FALSE(m_Handler.Open(missing, kReadPermission, 0));
}

TEST_F(AssetCatalogTest, TheCatalogIsReadOnlyAndClaimsOnlyItsPrefix)
{
    VfsEntry entry("res:data/level0");
    for (FilePermission mode : {kWritePermission, kReadWritePermission, kAppendPermission})
        EXPECT_FALSE(m_Handler.Open(entry, mode, 0));
    uint64_t written = 0;
    EXPECT_FALSE(m_Handler.Write(entry, 1, "x", &written));
    EXPECT_FALSE(m_Handler.WriteAt(entry, 0, 1, "x", &written));
    EXPECT_FALSE(m_Handler.Delete(entry, false));
    EXPECT_FALSE(m_Handler.CreateAsDir(entry));
    EXPECT_FALSE(m_Handler.IsDir(entry));
    // Locking succeeds even though each operation that would change the catalog is refused.
    EXPECT_TRUE(m_Handler.Lock(entry, kFileLockExclusive));
    FileEntryInfoArray listing;
    EXPECT_FALSE(m_Handler.Enumerate(entry, listing, true, nullptr, 0));
    EXPECT_TRUE(listing.empty());
    EXPECT_TRUE(m_Handler.IsHandled("res:x"));
    // The prefix is matched with its case and at the start of the path only.
    EXPECT_FALSE(m_Handler.IsHandled("RES:x"));
    EXPECT_FALSE(m_Handler.IsHandled("/data/res:x"));
    EXPECT_EQ("res:/data/level0", std::string(m_Handler.ToAbsolute("data/level0").c_str()));
    EXPECT_STREQ("AssetCatalog", m_Handler.GetName());
    EXPECT_EQ(0u, m_Handler.GetPosition(entry));
    EXPECT_FALSE(m_Handler.Seek(entry, 0, kSeekBegin));
}

TEST_F(AssetCatalogTest, SeeksStayInsideTheAsset)
{
    VfsEntry entry;
    ASSERT_TRUE(Open(entry, "res:data/level0"));
    // Origin 3 counts back from the end: offset 0 is the end.
    EXPECT_TRUE(m_Handler.Seek(entry, 0, kSeekEnd));
    EXPECT_EQ(10u, m_Handler.GetPosition(entry));
    EXPECT_EQ("", Read(entry, 4));
    EXPECT_TRUE(m_Handler.Seek(entry, 3, kSeekEnd));
    EXPECT_EQ("789", Read(entry, 4));
    EXPECT_TRUE(m_Handler.Seek(entry, 4, kSeekBegin));
    // 11 lies one past the end position 10. A refused seek leaves the position at 4, so the
    // relative seek that follows lands on 6.
    EXPECT_FALSE(m_Handler.Seek(entry, 11, kSeekBegin));
    EXPECT_EQ(4u, m_Handler.GetPosition(entry));
    EXPECT_TRUE(m_Handler.Seek(entry, 2, kSeekCurrent));
    EXPECT_EQ("67", Read(entry, 2));
    // Any other origin moves to the start.
    EXPECT_TRUE(m_Handler.Seek(entry, 7, 9));
    EXPECT_EQ(0u, m_Handler.GetPosition(entry));
    uint64_t read = 0;
    char bytes[4] = {};
    // Two of the four bytes exist from offset 8 on. ReadAt also moves the entry's own position, to
    // 10.
    EXPECT_TRUE(m_Handler.ReadAt(entry, 8, 4, bytes, &read));
    EXPECT_EQ(2u, read);
    EXPECT_EQ(10u, m_Handler.GetPosition(entry));
    EXPECT_TRUE(m_Handler.Close(entry));
}

// A target before the start used to be taken: the next read then copied
// from before the asset's bytes.
TEST_F(AssetCatalogTest, ATargetBeforeTheStartFailsAndKeepsThePosition)
{
    VfsEntry entry;
    ASSERT_TRUE(Open(entry, "res:data/level0"));
    ASSERT_TRUE(m_Handler.Seek(entry, 5, kSeekBegin));
    struct Case
    {
        int64_t offset;
        int origin;
    };
    // From position 5 in 10 bytes these targets are -1, -1, -1, 11 and 11. The extreme offsets
    // include sums such as 5 + INT64_MAX and 10 - INT64_MIN that do not fit 64 bits, so the range
    // has to be judged without forming them.
    const Case refused[] = {
        {-6, kSeekCurrent}, {11, kSeekEnd}, {-1, kSeekBegin}, {-1, kSeekEnd}, {6, kSeekCurrent},
        {INT64_MIN, kSeekCurrent}, {INT64_MIN, kSeekEnd}, {INT64_MAX, kSeekEnd}, {INT64_MAX, kSeekCurrent},
    };
    for (const Case& row : refused)
    {
        EXPECT_FALSE(m_Handler.Seek(entry, row.offset, row.origin)) << row.offset << " from " << row.origin;
        EXPECT_EQ(5u, m_Handler.GetPosition(entry));
    }
    EXPECT_EQ("56789", Read(entry, 64));
    // Position 10 minus 10 is 0, and 10 back from the end is 0 too: the start itself is a valid
    // target.
    EXPECT_TRUE(m_Handler.Seek(entry, -10, kSeekCurrent));
    EXPECT_TRUE(m_Handler.Seek(entry, 10, kSeekEnd));
    EXPECT_EQ("0123456789", Read(entry, 64));
    EXPECT_TRUE(m_Handler.Close(entry));
}

// Scripts and data name assets: a name that leaves the catalog's folder is
// no such asset, with the refusal logged.
TEST_F(AssetCatalogTest, ANameLeavingTheCatalogIsNoSuchAsset)
{
    // The third path would lead to the existing asset, yet its "." segment is refused as well; the
    // last one has an empty name.
    for (const char* path : {"res:a/../../outside", "res:../outside", "res:data/./level0", "res:"})
    {
        // A capture for each path ties the logged refusal to that path.
        LogCapture log;
        VfsEntry entry(path);
        EXPECT_FALSE(m_Handler.Open(entry, kReadPermission, 0)) << path;
        EXPECT_FALSE(m_Handler.Exists(entry)) << path;
        EXPECT_EQ(0u, m_Handler.GetSize(entry)) << path;
        EXPECT_GE(log.Count(), 1u) << path;
    }
}
