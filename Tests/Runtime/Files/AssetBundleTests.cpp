/*
 * Covers loading a bundle from an archive file, the refusals and their messages, unloading, asset
 * requests, and the lookups of scenes and preloads across bundles. The load tests write a fixture
 * archive, run it through LoadFromFile and give the operation back with Finish. The table tests
 * skip the archive: they build bundle objects by hand with NewBundle, fill the container and
 * preload table, call BuildLookupTables and free them with FreeBundle. The bundle manager,
 * persistent manager and bundle file system are shared by the whole process, so tests that load or
 * register twice must clear the first bundle out, unless the clash is what they test.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Core/CRC32.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/Managers/AssetBundleManager.h"
#include "Runtime/Player/Managers/AssetBundleRequest.h"
#include "Tests/Runtime/Files/AssetBundleTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Null covers a path that is not in the container as well as an asset that is missing or of
// another type, so callers check one pointer.
const TextAsset* FirstTextAsset(const AssetBundle& bundle, const char* path)
{
    AssetBundle::AssetMap::const_iterator found = bundle.m_Container.find(EngineString(path));
    return found != bundle.m_Container.end() ? dynamic_cast<TextAsset*>(found->second.asset.Dereference()) : nullptr;
}

// Works out the checksum that a load should expect. The block sizes add up to the length of the
// unpacked data, which is then read through the reader in one call, so the result doesn't depend
// on how the blocks are compressed. The checks are EXPECT because ASSERT can't be used in a
// function that returns a value.
uint32_t ArchiveDataCRC(const std::string& path)
{
    ArchiveStorageReader* reader = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    EXPECT_EQ(0, reader->Initialize(path.c_str(), 0));
    uint64_t total = 0;
    for (const ArchiveBlockRecord& block : reader->GetBlocks())
        total += block.uncompressedSize;
    std::string bytes(total, '\0');
    uint64_t read = 0;
    EXPECT_TRUE(reader->ReadData(0, total, bytes.data(), &read));
    reader->ReleaseReader();
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), bytes.data(), bytes.size()));
}

// Makes a bundle object with an instance ID and a name but no archive behind it. It is not
// registered with the manager; tests that need that do it themselves, and FreeBundle takes it
// away.
AssetBundle* NewBundle(const char* name)
{
    AssetBundle* bundle = static_cast<AssetBundle*>(ProduceObject<AssetBundle>(kMemBaseObject, kCreateObjectDefault));
    AllocateInstanceID(bundle);
    bundle->m_AssetBundleName = ConstantString(name);
    return bundle;
}

// Unregisters first, so the manager doesn't keep a pointer to freed memory, then destroys the
// object with the registry locked. Bundles that were never registered go through here as well.
void FreeBundle(AssetBundle* bundle)
{
    GetAssetBundleManager().UnregisterBundle(bundle);
    Object::LockRegistry();
    Object::DestroyAndFree(bundle);
    Object::UnlockRegistry();
}
}

TEST_F(AssetBundleTest, ABundleLoadedFromAFileIsFoundByNameWithItsAssetsAndShortNames)
{
    BundleFixtureOptions options;
    // Two assets share a path on purpose. The container keeps both, which makes three entries, and
    // the short name "Stone", without folder and extension, finds the pair.
    options.assets = {{"Assets/Tex/Stone.png", "stone"}, {"Assets/Tex/Stone.png", "stone, second"}, {"Moss", "moss"}};
    AssetBundleLoadFromAsyncOperation* load = LoadFromFile(WriteBundle(options));
    AssetBundle* bundle = load->GetAssetBundle();
    ASSERT_NE(nullptr, bundle) << load->GetErrorMessage().c_str();
    EXPECT_EQ(bundle, GetAssetBundleManager().FindBundleByName("stones"));
    EXPECT_EQ(3u, bundle->m_Container.size());
    auto stones = bundle->FindByShortName("Stone");
    EXPECT_EQ(2, std::distance(stones.first, stones.second));
    auto moss = bundle->FindByShortName("Moss");
    EXPECT_EQ(1, std::distance(moss.first, moss.second));
    const TextAsset* text = FirstTextAsset(*bundle, "Moss");
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("moss", text->GetScript().c_str());
    EXPECT_TRUE(GetPersistentManager().IsStreamLoaded(BundleFixtureFilePath(options).c_str()));
    Finish(load);
}

// Either way the bundle's name, its stream and its mount are gone after Unload; the flag decides
// only whether the loaded objects go too.
TEST_F(AssetBundleTest, UnloadingWithObjectsDestroysThemAndWithoutKeepsThem)
{
    for (const bool withObjects : {true, false})
    {
        BundleFixtureOptions options;
        AssetBundleLoadFromAsyncOperation* load = LoadFromFile(WriteBundle(options));
        AssetBundle* bundle = load->GetAssetBundle();
        ASSERT_NE(nullptr, bundle);
        const TextAsset* text = FirstTextAsset(*bundle, "Assets/Text/Stone.txt");
        ASSERT_NE(nullptr, text);
        // The ID is taken before Unload, because the pointer may no longer be valid after it.
        const int32_t textID = text->GetInstanceID();
        bundle->Unload(withObjects);
        EXPECT_EQ(withObjects, Object::IDToPointer(textID) == nullptr) << withObjects;
        EXPECT_EQ(nullptr, GetAssetBundleManager().FindBundleByName("stones"));
        EXPECT_FALSE(GetPersistentManager().IsStreamLoaded(BundleFixtureFilePath(options).c_str()));
        EXPECT_FALSE(GetAssetBundleFileSystem().IsMounted());
        // In the pass that keeps the objects, nothing else would delete the text, since its bundle
        // has already been unloaded.
        if (TextAsset* kept = dynamic_cast<TextAsset*>(Object::IDToPointer(textID)))
            DeleteObject(kept);
        Finish(load);
    }
    // A bundle without an archive has nothing to unload, and Unload says so in the log. The object
    // is then freed by hand.
    AssetBundle* bare = NewBundle("bare");
    LogCapture log;
    bare->Unload(false);
    EXPECT_TRUE(log.Contains("Resource file has already been unloaded."));
    FreeBundle(bare);
}

// The refused second load must not undo the mount or the stream that the first one is using, so
// the test reads an asset through the first bundle afterwards.
TEST_F(AssetBundleTest, TheSameBundleTwiceFailsWithCode7AndLeavesTheFirstIntact)
{
    BundleFixtureOptions options;
    const std::string path = WriteBundle(options);
    AssetBundleLoadFromAsyncOperation* first = LoadFromFile(path);
    ASSERT_NE(nullptr, first->GetAssetBundle());
    LogCapture log;
    AssetBundleLoadFromAsyncOperation* second = LoadFromFile(path);
    EXPECT_EQ(kAssetBundleLoadAlreadyLoaded, second->GetResult());
    EXPECT_TRUE(log.Contains("another AssetBundle with the same files is already loaded"));
    EXPECT_TRUE(GetAssetBundleFileSystem().IsMounted());
    const TextAsset* text = FirstTextAsset(*first->GetAssetBundle(), "Assets/Text/Stone.txt");
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("stone", text->GetScript().c_str());
    Finish(second);
    Finish(first);
}

// Each row spoils one fixture in one way and names the code and a part of the message. Two of the
// rows share both code and message: compatibility 0 and a missing bundle object.
TEST_F(AssetBundleTest, LoadFailuresAnswerTheirCodeAndMessage)
{
    const struct
    {
        const char* name;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*configure)(BundleFixtureOptions&);
        int32_t code;
        const char* message;
    } cases[] = {
        {"no serialized node", [](BundleFixtureOptions& o) { o.noSerializedFile = true; }, kAssetBundleLoadNoSerializedData,
            "doesn't have serialized data"},
        {"compatibility 0", [](BundleFixtureOptions& o) { o.runtimeCompatibility = 0; }, kAssetBundleLoadNotCompatible,
            "not compatible with this newer version of the Kemra runtime"},
        {"no bundle object", [](BundleFixtureOptions& o) { o.withBundleObject = false; }, kAssetBundleLoadNotCompatible,
            "not compatible with this newer version of the Kemra runtime"},
        {"stale type hash",
            [](BundleFixtureOptions& o) {
                o.typeTrees = false;
                o.staleTypeHash = true;
            },
            kAssetBundleLoadNotCompatible, "contains run-time classes of incompatible version"},
    };
    for (const auto& c : cases)
    {
        BundleFixtureOptions options;
        c.configure(options);
        LogCapture log;
        AssetBundleLoadFromAsyncOperation* load = LoadFromFile(WriteBundle(options));
        EXPECT_EQ(c.code, load->GetResult()) << c.name;
        EXPECT_EQ(nullptr, load->GetAssetBundle()) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << load->GetErrorMessage().c_str();
        // A refused load has to clean up after itself. The rows reuse one path and one process, so
        // a mount or stream left behind would disturb the next row.
        EXPECT_FALSE(GetAssetBundleFileSystem().IsMounted()) << c.name;
        EXPECT_FALSE(GetPersistentManager().IsStreamLoaded(BundleFixtureFilePath(options).c_str())) << c.name;
        Finish(load);
    }
}

// Combines the defects of two refused rows, compatibility 0 and the stale type hash, in one
// bundle. The last argument turns the checks off, and the 0 before it is LoadFromFile's default
// checksum.
TEST_F(AssetBundleTest, DisabledChecksLoadWhatTheChecksRefuse)
{
    BundleFixtureOptions options;
    options.runtimeCompatibility = 0;
    options.typeTrees = false;
    options.staleTypeHash = true;
    AssetBundleLoadFromAsyncOperation* load = LoadFromFile(WriteBundle(options), 0, false);
    ASSERT_NE(nullptr, load->GetAssetBundle()) << load->GetErrorMessage().c_str();
    // The bad value is loaded as it stands, not corrected.
    EXPECT_EQ(0u, load->GetAssetBundle()->m_RuntimeCompatibility);
    Finish(load);
}

TEST_F(AssetBundleTest, TheBundleObjectIsFoundAtPathID2Too)
{
    BundleFixtureOptions options;
    // Moves the bundle object from the fixture's default place to path ID 2; the single asset must
    // still be listed.
    options.bundlePathID = 2;
    AssetBundleLoadFromAsyncOperation* load = LoadFromFile(WriteBundle(options));
    ASSERT_NE(nullptr, load->GetAssetBundle()) << load->GetErrorMessage().c_str();
    EXPECT_EQ(1u, load->GetAssetBundle()->m_Container.size());
    Finish(load);
}

TEST_F(AssetBundleTest, TheCRCIsCheckedAgainstTheUncompressedData)
{
    // Type 2 is the block type that the stream tests also use. Both passes get their checksum from
    // the unpacked data, so a check made on the stored bytes would fail for compressed blocks.
    for (const int blockType : {0, 2})
    {
        BundleFixtureOptions options;
        options.blockType = blockType;
        const std::string path = WriteBundle(options);
        const uint32_t crc = ArchiveDataCRC(path);
        LogCapture log;
        // Flipping the lowest bit gives a value that is sure to differ from the real checksum.
        AssetBundleLoadFromAsyncOperation* wrong = LoadFromFile(path, crc ^ 1);
        EXPECT_EQ(kAssetBundleLoadInvalidCRC, wrong->GetResult()) << blockType;
        EXPECT_TRUE(log.Contains(FormatString("CRC Mismatch. Provided %x, calculated %x from data.", crc ^ 1, crc).c_str()))
            << wrong->GetErrorMessage().c_str();
        Finish(wrong);
        AssetBundleLoadFromAsyncOperation* right = LoadFromFile(path, crc);
        EXPECT_NE(nullptr, right->GetAssetBundle()) << right->GetErrorMessage().c_str();
        // The next pass loads a bundle with the same files, which would be refused as already
        // loaded if this one were still there.
        if (AssetBundle* bundle = right->GetAssetBundle())
            bundle->Unload(true);
        Finish(right);
    }
}

TEST_F(AssetBundleTest, TheFirstResultWinsAndCancellationIsNotLogged)
{
    AssetBundleLoadFromAsyncOperation* load = new AssetBundleLoadFromAsyncOperation("name.bundle");
    // A new operation starts with two references, which is why Finish releases it twice.
    EXPECT_EQ(2, load->GetRefCount());
    load->SetResult(kAssetBundleLoadCancelled);
    // Neither the code nor the text of the second result may replace the first; both are checked
    // below.
    load->SetResult(kAssetBundleLoadReadFailed, "later");
    EXPECT_EQ(kAssetBundleLoadCancelled, load->GetResult());
    EXPECT_STREQ("Cancelled loading AssetBundle 'name.bundle'.", load->GetErrorMessage().c_str());
    // Capturing starts right before integration, the step that logs a failed result. A cancelled
    // load must stay silent there.
    LogCapture log;
    load->IntegrateMainThread();
    EXPECT_EQ(0u, log.Count());
    // 42 has no message of its own, so it falls back to the internal error text.
    EXPECT_STREQ("The AssetBundle 'x' can't be loaded because of internal error.",
        FormatAssetBundleLoadResult(42, "x").c_str());
    Finish(load);
}

TEST_F(AssetBundleTest, ARequestYieldsTheMatchingAssetsOfOnePath)
{
    BundleFixtureOptions options;
    options.assets = {{"Assets/Two.txt", "one"}, {"Assets/Two.txt", "two"}};
    AssetBundleLoadFromAsyncOperation* load = LoadFromFile(WriteBundle(options));
    AssetBundle* bundle = load->GetAssetBundle();
    ASSERT_NE(nullptr, bundle);
    AssetBundleRequest* all = new AssetBundleRequest(*bundle, "Assets/Two.txt", nullptr, false);
    std::vector<Object*> assets;
    // Without a script runtime no class matches: the type test is the seam's.
    AssetBundleRequest::GetAllAssets(*all, assets);
    EXPECT_TRUE(assets.empty());
    // With an empty path and the last argument true, the request yields the bundle's first asset,
    // "one".
    AssetBundleRequest* main = new AssetBundleRequest(*bundle, "", nullptr, true);
    ASSERT_NE(nullptr, AssetBundleRequest::GetAsset(*main));
    EXPECT_STREQ("one", static_cast<TextAsset*>(AssetBundleRequest::GetAsset(*main))->GetScript().c_str());
    // The asset is withheld as long as the request is not done, even though it was available a
    // moment ago.
    main->SetDone(false);
    EXPECT_EQ(nullptr, AssetBundleRequest::GetAsset(*main));
    // Requests need a single Release here, unlike the load operation. They go before the bundle's
    // load is finished.
    main->Release();
    all->Release();
    Finish(load);
}

// Scenes are looked up by short name, so two bundles can clash even when their full paths differ.
// The first to register keeps the name, also after the second has gone.
TEST_F(AssetBundleTest, ManagerScenesStayWithTheirFirstBundle)
{
    BundleFixtureOptions options;
    options.sceneBundle = true;
    options.assets = {{"Assets/Levels/Forest.level", ""}};
    AssetBundleLoadFromAsyncOperation* load = LoadFromFile(WriteBundle(options));
    AssetBundle* bundle = load->GetAssetBundle();
    ASSERT_NE(nullptr, bundle);
    AssetBundleManager& manager = GetAssetBundleManager();
    // "Assets/Levels/Forest.level" is asked for as "Forest" and answered with the path of its node
    // inside the mounted archive; an unknown scene gives an empty string.
    EXPECT_EQ("archive:/CAB-00ff/BuildPlayer-Forest", manager.GetScenePathForBundle("Forest"));
    EXPECT_EQ("", manager.GetScenePathForBundle("Desert"));

    AssetBundle* second = NewBundle("other");
    second->m_IsStreamedSceneAssetBundle = true;
    second->m_Container.insert(std::make_pair(EngineString("Assets/Forest.level"), AssetInfo()));
    LogCapture log;
    manager.RegisterBundle(second);
    EXPECT_TRUE(log.Contains("Level 'Forest' is already registered with another AssetBundle"));
    // Losing the scene name doesn't stop the bundle itself from being registered.
    EXPECT_EQ(second, manager.FindBundleByName("other"));
    FreeBundle(second);
    // Unregistering the loser must not remove the scene entry, which belongs to the first bundle.
    EXPECT_EQ("archive:/CAB-00ff/BuildPlayer-Forest", manager.GetScenePathForBundle("Forest"));

    AssetBundle* plain = NewBundle("plain");
    // This bundle is not marked as a scene bundle, so its ".level" asset is not offered as a
    // scene.
    plain->m_Container.insert(std::make_pair(EngineString("Assets/Desert.level"), AssetInfo()));
    manager.RegisterBundle(plain);
    EXPECT_EQ("", manager.GetScenePathForBundle("Desert"));
    FreeBundle(plain);
    Finish(load);
}

// Each object preloads one in the other bundle, and the bundles depend on each other. The
// collection has to follow 10000 steps without running out of stack, and must not loop between the
// two or list an object twice.
TEST_F(AssetBundleTest, ALongPreloadChainAcrossTwoBundlesCollectsEveryObjectOnce)
{
    constexpr int kSteps = 10000;
    AssetBundle* a = NewBundle("a");
    AssetBundle* b = NewBundle("b");
    a->m_Dependencies.push_back(ConstantString("b"));
    b->m_Dependencies.push_back(ConstantString("a"));
    // Object k (IDs not loaded) is an asset of a or b by turns and preloads k + 1.
    auto idOf = [](int k) { return 1000 + 2 * k; };
    // Odd steps go to a and even ones to b. Step 1 puts asset 1002 in a, preloading 1004; step 2
    // puts asset 1004 in b, preloading 1006.
    for (int k = 1; k <= kSteps; ++k)
    {
        AssetBundle* owner = k % 2 != 0 ? a : b;
        AssetInfo info;
        // Read before the push below, so the index is that of the entry about to be added: steps 1
        // and 3 get 0 and 1 in a's table.
        info.preloadIndex = static_cast<int32_t>(owner->m_PreloadTable.size());
        info.preloadSize = 1;
        info.asset = PPtr<Object>::FromInstanceID(idOf(k));
        owner->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(idOf(k + 1)));
        owner->m_Container.insert(std::make_pair(EngineString(FormatString("Assets/%d", k).c_str()), info));
    }
    // The tables are built once the containers are full and before the manager walks them.
    a->BuildLookupTables();
    b->BuildLookupTables();
    AssetBundleManager& manager = GetAssetBundleManager();
    manager.RegisterBundle(a);
    manager.RegisterBundle(b);
    dynamic_array<int32_t> objects(kMemTempAlloc);
    // The list is input and output in one: it starts with the first object, and the collected ones
    // are added to it.
    objects.push_back(idOf(1));
    std::vector<EngineString> names = {EngineString("a")};
    manager.CollectDependencies(nullptr, names, false, objects);
    std::set<int32_t> unique(objects.begin(), objects.end());
    // The starting object plus one for each step, 10001 in all. The set built above has the same
    // size only if there are no duplicates.
    EXPECT_EQ(static_cast<size_t>(kSteps + 1), objects.size());
    EXPECT_EQ(objects.size(), unique.size());
    // The last ID, 21002, is preloaded by step 10000 but is not an asset of either bundle; it must
    // be collected all the same.
    EXPECT_EQ(1u, unique.count(idOf(kSteps + 1)));
    FreeBundle(a);
    FreeBundle(b);
}

// Damaged ranges must neither read outside the table nor make the lookup fail, and several of them
// in one bundle give a single log message.
TEST_F(AssetBundleTest, PreloadRangesPastTheTableAreCutAndLoggedOnce)
{
    AssetBundle* bundle = NewBundle("damaged");
    bundle->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(7));
    const struct
    {
        int32_t asset, index, size;
        // The table has one entry. Index 0 with size 5 is cut to that entry; a negative index, a
        // negative size, and index 4 past the end each add nothing. The last row is an empty
        // range.
        size_t appended;
    } cases[] = {{11, 0, 5, 1}, {13, -1, 1, 0}, {15, 0, -3, 0}, {17, 4, 2, 0}, {19, 0, 0, 0}};
    for (const auto& c : cases)
    {
        AssetInfo info;
        info.preloadIndex = c.index;
        info.preloadSize = c.size;
        info.asset = PPtr<Object>::FromInstanceID(c.asset);
        bundle->m_Container.insert(std::make_pair(EngineString(FormatString("%d", c.asset).c_str()), info));
    }
    bundle->BuildLookupTables();
    LogCapture log;
    for (const auto& c : cases)
    {
        dynamic_array<int32_t> out(kMemTempAlloc);
        // True means that the asset belongs to the bundle, even if its range adds nothing. ID 99
        // below is not in the container and gives false.
        EXPECT_TRUE(bundle->AppendPreloadObjects(c.asset, out)) << c.asset;
        EXPECT_EQ(c.appended, out.size()) << c.asset;
    }
    dynamic_array<int32_t> out(kMemTempAlloc);
    EXPECT_FALSE(bundle->AppendPreloadObjects(99, out));
    EXPECT_EQ(1u, log.CountContaining("preload range past its preload table"));
    FreeBundle(bundle);
}

// At the end of a one-entry table: (0, 1) is the whole table, (0, 2) and
// (1, 1) reach one entry past it.
TEST_F(AssetBundleTest, APreloadRangeEndingAtTheTableEndIsWholeAndOnePastIsCut)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> ranges;
        std::vector<size_t> appended;
        // Counts messages for the whole row, not for each range: both ranges of the second row go
        // past the end, yet one message is expected.
        size_t errors;
    } rows[] = {
        {"to the end", {{0, 1}}, {1}, 0},
        {"one past the end", {{0, 2}, {1, 1}}, {1, 0}, 1},
    };
    for (const auto& row : rows)
    {
        // The message comes once per bundle, so each row needs a new one to start from zero.
        AssetBundle* bundle = NewBundle("edge");
        bundle->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(7));
        for (size_t i = 0; i < row.ranges.size(); ++i)
        {
            AssetInfo info;
            info.preloadIndex = row.ranges[i].first;
            info.preloadSize = row.ranges[i].second;
            // The ranges get asset IDs 21 and 23, which keeps them apart from 7, the ID in the
            // preload table.
            info.asset = PPtr<Object>::FromInstanceID(int32_t(21 + 2 * i));
            bundle->m_Container.insert(std::make_pair(EngineString(FormatString("%zu", i).c_str()), info));
        }
        bundle->BuildLookupTables();
        LogCapture log;
        for (size_t i = 0; i < row.ranges.size(); ++i)
        {
            dynamic_array<int32_t> out(kMemTempAlloc);
            EXPECT_TRUE(bundle->AppendPreloadObjects(int32_t(21 + 2 * i), out)) << row.name << " " << i;
            ASSERT_EQ(row.appended[i], out.size()) << row.name << " " << i;
            if (!out.empty())
            {
                EXPECT_EQ(7, out[0]) << row.name << " " << i;
            }
        }
        // The total is compared as well as the matching messages, so an unrelated log line fails
        // the row too.
        EXPECT_EQ(row.errors, log.Count()) << row.name;
        EXPECT_EQ(row.errors, log.CountContaining("preload range past its preload table")) << row.name;
        FreeBundle(bundle);
    }
}
