/*
 * Checks how a node name turns into a mount name and an "archive:/" path, and which handler
 * answers such a path before, during and after a mount. The mounting test writes an archive to
 * disk, opens it with a reader and lends that reader to the shared bundle file system. The reader
 * outlives both mounts and is released last.
 */
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"
#include "Tools/ArchiveFixtures/ArchiveFixtures.h"

// A known prefix gives a folder name without the extension, so "BuildPlayer-Level2.sharedAssets"
// becomes "BuildPlayer-Level2/". Names such as "level0" give an empty mount name, which leaves the
// bare "archive:/" root.
TEST(AssetBundleFileSystemTests, MountNamesComeFromTheFirstNodesName)
{
    const struct
    {
        const char* node;
        const char* mountName;
    } cases[] = {
        {"CAB-00ff", "CAB-00ff/"},
        {"CustomAssetBundle-1", "CustomAssetBundle-1/"},
        {"BuildPlayer-Level2.sharedAssets", "BuildPlayer-Level2/"},
        {"level0", ""},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.mountName, ArchiveNameFromFileName(c.node)) << c.node;
        EXPECT_EQ(std::string("archive:/") + c.mountName, MakeArchivePath(c.node).c_str()) << c.node;
    }
}

TEST(AssetBundleFileSystemTests, IsInTheMountListOnlyWhileABundleArchiveIsMounted)
{
    TemporaryFolder folder;
    FixtureArchive fixture;
    // The text is 16 bytes long, which is the size the node below claims from offset 0.
    fixture.blocks.push_back({"serialized bytes", 0, false});
    fixture.nodes.push_back({"CAB-1", 0, 16, kArchiveNodeSerializedFile});
    WriteTextFile(folder / "bundle", MakeCurrentArchive(fixture));
    ArchiveStorageReader* reader = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->Initialize((folder / "bundle").c_str(), 0));
    reader->SetMountName("CAB-1/");

    AssetBundleFileSystem& bundles = GetAssetBundleFileSystem();
    VirtualFileSystem& files = GetVirtualFileSystem();
    EXPECT_NE(&bundles, files.FindHandler("archive:/CAB-1/CAB-1"));
    ASSERT_TRUE(bundles.MountBundle(reader));
    EXPECT_EQ(&bundles, files.FindHandler("archive:/CAB-1/CAB-1"));
    ArchiveFileSystem* archives = bundles.GetArchiveHandler();
    {
        // The entries live in a scope of their own, so they are gone before the archive is
        // unmounted.
        VfsEntry node("archive:/CAB-1/CAB-1");
        EXPECT_EQ(archives, node.Handler());
        EXPECT_TRUE(node.Exists());
        VfsEntry missing("archive:/CAB-1/nothing");
        EXPECT_EQ(archives, missing.Handler());
        EXPECT_FALSE(missing.Exists());
        VfsEntry probe("archive:/CAB-1/CAB-1");
        // The bundle file system doesn't answer for a path itself: asked directly it reports not
        // supported, though the same entry exists through the archive handler.
        EXPECT_FALSE(bundles.ExistsWhenAllowed(probe, 0));
        EXPECT_EQ(kFileSystemErrorNotSupported, probe.m_Error);
    }
    bundles.UnmountBundle(reader);
    EXPECT_FALSE(bundles.IsMounted());
    EXPECT_NE(&bundles, files.FindHandler("archive:/CAB-1/CAB-1"));
    // Unmounting leaves the reader usable, so the same one can be mounted again.
    ASSERT_TRUE(bundles.MountBundle(reader));
    EXPECT_EQ(archives, bundles.GetArchiveHandler());
    bundles.UnmountBundle(reader);
    reader->ReleaseReader();
}
