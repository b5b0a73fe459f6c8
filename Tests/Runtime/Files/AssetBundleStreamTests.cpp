/*
 * Feeds bundle archives to a stream load the way a download would and checks where the data ends
 * up: in a cache entry, in a memory folder, or in no bundle at all when the load is refused. The
 * Stream helper feeds from a second thread while the test thread polls, then joins and integrates,
 * and the tests look at the bundle after that. Bundles that load are noted in m_Loaded, so the
 * fixture can unload them if the test has not. The operation itself stays with the test until
 * Finish.
 */
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Runtime/Core/Thread.h"
#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/Managers/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Tests/Runtime/Files/AssetBundleTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/ArchiveFixtures/ArchiveFixtures.h"

namespace
{
constexpr size_t kChunk = 65536;
const char kURL[] = "http://bundles.example/stones.bundle?v=2";

// A fixture several download chunks long.
BundleFixtureOptions LargeBundle()
{
    BundleFixtureOptions options;
    options.assets = {{"Assets/Text/Stone.txt", "stone"}, {"Assets/Text/Big.txt", FixtureBytes(200000, 7)}};
    options.blockType = 2;
    return options;
}

// Adds the threaded feed and the cache naming to the bundle fixture, whose set-up gives each test
// a new caching manager and virtual file system.
class AssetBundleStreamTest : public AssetBundleTest
{
protected:
    // Feeds `bytes` in 64 KiB chunks on another engine thread, then finishes
    // the download, while this thread polls the result and the progress as
    // the main thread does; then integrates.
    AssetBundleLoadFromStreamAsyncOperation* Stream(const std::string& bytes, const char* cacheName, uint32_t crc = 0)
    {
        auto* operation = new AssetBundleLoadFromStreamAsyncOperation(kURL, cacheName, true);
        operation->SetExpectedCRC(crc);
        std::atomic<bool> done{false};
        // The lambda captures by reference, which holds because the feeder is joined before any of
        // the captured locals goes out of scope.
        EngineThread feeder([&]() {
            bool ok = true;
            // The last chunk is cut to what is left: 200000 bytes would go as three chunks of
            // 65536 and one of 3392. A refused chunk ends the feed, since the operation then
            // already has its result.
            for (size_t at = 0; ok && at < bytes.size(); at += kChunk)
                ok = operation->FeedData(bytes.data() + at, std::min(kChunk, bytes.size() - at));
            // A refused stream is not finished, so the result left by FeedData is the one the test
            // sees.
            if (ok)
                operation->FinishFeed();
            // Set on the failure path too; otherwise the polling loop below would never end.
            done.store(true);
        });
        float progress = 0.0f;
        while (!done.load())
        {
            // Keeps the highest progress seen, so one value above 1 at any poll fails the check
            // after the join. The two getters are called for the sake of reading while the feeder
            // writes; their answers don't matter here.
            progress = std::max(progress, operation->GetProgress());
            (void)operation->GetResult();
            (void)operation->GetErrorMessage();
        }
        // Integration starts once the feeder has returned, so no FeedData call can overlap it.
        feeder.Join();
        EXPECT_LE(progress, 1.0f);
        operation->IntegrateMainThread();
        // An ID of 0 means no bundle was made. The ID is kept rather than the pointer, so teardown
        // can look it up and skip a bundle that the test has already unloaded.
        if (operation->GetAssetBundleInstanceID() != 0)
            m_Loaded.push_back(operation->GetAssetBundleInstanceID());
        return operation;
    }
    // Builds the folder name from the URL with an all-zero hash. The tests pass the result to
    // Stream as the cache name and find the entry's folder by it.
    static std::string CacheNameOf(const char* url)
    {
        const uint32_t zero[4] = {0, 0, 0, 0};
        return CachingManager::BuildCacheFolderName(GetCachingManager().GetCurrentCache(), url, zero).c_str();
    }
};
}

// Follows one entry from download to unload: the data and info files are on disk, the lock file is
// gone, and the entry counts as in use until the bundle is unloaded.
TEST_F(AssetBundleStreamTest, AStreamIntoTheCacheLeavesAnEntryInUseWithItsDataAndInfo)
{
    const std::string name = CacheNameOf(kURL);
    AssetBundleLoadFromStreamAsyncOperation* load = Stream(MakeBundleArchive(LargeBundle()), name.c_str());
    AssetBundle* bundle = load->GetAssetBundle();
    ASSERT_NE(nullptr, bundle) << load->GetErrorMessage().c_str();
    const std::string entry = PathInDir("app/Library/KemraCache/Shared/") + name;
    EXPECT_EQ(40u, name.size());
    EXPECT_STREQ(entry.c_str(), bundle->m_ArchiveDataPath.c_str());
    EXPECT_TRUE(bundle->m_ArchiveDataCached);
    EXPECT_TRUE(std::filesystem::exists(entry + "/__data"));
    EXPECT_FALSE(std::filesystem::exists(entry + "/__lock"));
    const std::string info = ReadWholeFile(entry + "/__info");
    EXPECT_EQ(0u, info.find("-1\n")) << info;
    EXPECT_NE(std::string::npos, info.find("\n1\n__data\n")) << info;
    EXPECT_TRUE(GetCachingManager().GetCurrentCache().IsInUse(entry.c_str()));
    const TextAsset* big = dynamic_cast<TextAsset*>(
        bundle->m_Container.find(EngineString("Assets/Text/Big.txt"))->second.asset.Dereference());
    ASSERT_NE(nullptr, big);
    // The whole 200000 bytes come back from the cached archive, so data that spans several chunks
    // was joined without loss.
    EXPECT_EQ(200000u, big->GetScript().size());
    bundle->Unload(true);
    EXPECT_FALSE(GetCachingManager().GetCurrentCache().IsInUse(entry.c_str()));
    Finish(load);
}

TEST_F(AssetBundleStreamTest, ACachedBundleIsFoundByAFreshCachesIndexAndReloads)
{
    const std::string name = CacheNameOf(kURL);
    AssetBundleLoadFromStreamAsyncOperation* first = Stream(MakeBundleArchive(LargeBundle()), name.c_str());
    ASSERT_NE(nullptr, first->GetAssetBundle());
    const std::string entry = first->GetAssetBundle()->m_ArchiveDataPath.c_str();
    first->GetAssetBundle()->Unload(true);
    Finish(first);

    // Drops the manager that wrote the entry. The next GetCachingManager call makes a new one,
    // which can know the entry only from what is on disk.
    DestroyCachingManager();
    Cache& cache = GetCachingManager().GetCurrentCache();
    // The entries are read after the index is complete; before that the list could still lack the
    // bundle.
    cache.WaitForIndex();
    const std::vector<EngineString> entries = cache.GetEntryPaths();
    ASSERT_EQ(1u, entries.size());
    EXPECT_STREQ(entry.c_str(), entries[0].c_str());
    AssetBundleLoadFromAsyncOperation* again = LoadFromFile(entry + "/__data");
    ASSERT_NE(nullptr, again->GetAssetBundle()) << again->GetErrorMessage().c_str();
    // The cache's archive is kept in blocks that read in place.
    ArchiveStorageReader* reader = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->Initialize((entry + "/__data").c_str(), 0));
    EXPECT_STREQ(kArchiveSignatureFS, reader->GetHeader().signature.c_str());
    reader->ReleaseReader();
    Finish(again);
}

TEST_F(AssetBundleStreamTest, WithoutRoomInTheCacheTheBundleGoesToMemory)
{
    // Gives the "Shared" cache a limit of 16, far too little for the bundle, before the stream
    // asks for room. The load must still succeed, with a "mem:/" folder in place of the cache
    // entry.
    GetCachingManager().CreateCache("Shared", 16, false);
    LogCapture log;
    AssetBundleLoadFromStreamAsyncOperation* load = Stream(MakeBundleArchive(LargeBundle()), CacheNameOf(kURL).c_str());
    AssetBundle* bundle = load->GetAssetBundle();
    ASSERT_NE(nullptr, bundle) << load->GetErrorMessage().c_str();
    EXPECT_TRUE(log.Contains("Not enough space in cache to write file."));
    EXPECT_FALSE(bundle->m_ArchiveDataCached);
    EXPECT_EQ(0u, std::string(bundle->m_ArchiveDataPath.c_str()).find("mem:/")) << bundle->m_ArchiveDataPath.c_str();
    // Copied out because the path belongs to the bundle, which is unloaded on the next line.
    const std::string folder = bundle->m_ArchiveDataPath.c_str();
    bundle->Unload(true);
    // The memory folder goes with the bundle.
    EXPECT_FALSE(IsDirectoryCreated(folder.c_str()));
    Finish(load);
}

TEST_F(AssetBundleStreamTest, StreamFailuresAnswerTheirCodes)
{
    BundleFixtureOptions noFiles;
    noFiles.noSerializedFile = true;
    AssetBundleLoadFromStreamAsyncOperation* invalid = Stream(MakeBundleArchive(noFiles), nullptr);
    EXPECT_EQ(kAssetBundleLoadNotValidAssetBundle, invalid->GetResult());
    // Once a result is set, further data is refused; this is what stops the loop in Stream.
    EXPECT_FALSE(invalid->FeedData("x", 1));
    Finish(invalid);

    LogCapture log;
    // The data is valid, but the expected checksum is not its own. The message prints the value in
    // hexadecimal without a prefix, hence "1234" below.
    AssetBundleLoadFromStreamAsyncOperation* crc = Stream(MakeBundleArchive(BundleFixtureOptions()), nullptr, 0x1234);
    EXPECT_EQ(kAssetBundleLoadInvalidCRC, crc->GetResult());
    EXPECT_TRUE(log.Contains("CRC Mismatch. Provided 1234"));
    Finish(crc);
}

// The input is in the web format, yet the file in the cache opens with the FS signature and its
// first block has compression type 2, so the data was converted on its way in.
TEST_F(AssetBundleStreamTest, AWebStreamIsRecompressedIntoTheCache)
{
    BundleFixtureOptions web;
    web.web = true;
    AssetBundleLoadFromStreamAsyncOperation* load = Stream(MakeBundleArchive(web), CacheNameOf("web.bundle").c_str());
    AssetBundle* bundle = load->GetAssetBundle();
    ASSERT_NE(nullptr, bundle) << load->GetErrorMessage().c_str();
    ArchiveStorageReader* reader = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->Initialize((std::string(bundle->m_ArchiveDataPath.c_str()) + "/__data").c_str(), 0));
    EXPECT_STREQ(kArchiveSignatureFS, reader->GetHeader().signature.c_str());
    ASSERT_FALSE(reader->GetBlocks().empty());
    EXPECT_EQ(2, reader->GetBlocks()[0].CompressionType());
    reader->ReleaseReader();
    Finish(load);
}

TEST_F(AssetBundleStreamTest, AnEmptyFirstChunkOnlyMakesTheConverter)
{
    // Made directly, because Stream with no bytes would skip FeedData altogether. The empty chunk
    // is accepted, leaves the result at success and adds nothing to the archive size.
    auto* operation = new AssetBundleLoadFromStreamAsyncOperation(kURL, nullptr, false);
    EXPECT_TRUE(operation->FeedData(nullptr, 0));
    EXPECT_EQ(kAssetBundleLoadSuccess, operation->GetResult());
    EXPECT_EQ(0u, operation->GetArchiveSize());
    Finish(operation);
}
