/*
 * Exercises how a WorldPiece puts a prefab instance under itself, taken from the resource table or
 * from a named pool, how it lets go of that instance again, and how missing prefabs are logged.
 * Prefabs are registered under "World/" plus a name, while the tests pass Load the bare name. The
 * prefab cache, the log path and the release counter are statics that outlive a test, so the
 * fixture resets them before each one. Where a test expects an object to be destroyed, it runs one
 * frame before asking whether the object is still live.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include "Game/Gameplay/MissingPieceLog.h"
#include "Game/Gameplay/PrefabCache.h"
#include "Game/Gameplay/WorldPiece.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/core/TextAsset.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"

// A piece class of the tests' own whose Release override counts its calls and
// takes the piece out of its parent, as a pool does when it takes an object
// back.
struct RecordingPiece : WorldPiece
{
    static constexpr const char* kScriptTypeName = "RecordingPiece";
    // Shared by all instances and set back to zero in SetUp, so tests can compare it with absolute
    // counts.
    static int32_t releases;
    void Release()
    {
        ++releases;
        // Leaving the parent shortens the parent's child list in the middle of a release, which
        // the ReleaseChildren test depends on. Nothing is destroyed here, so the object stays live
        // afterwards.
        static_cast<KemraEngine::Transform*>(get_transform())->set_parent(nullptr);
    }
};
int32_t RecordingPiece::releases = 0;

namespace
{
using namespace covane;
// Registering Release as virtual lets a call made on a plain WorldPiece end up in the override
// above.
constexpr MethodDef kRecordingMethods[] = {COVANE_METHOD(RecordingPiece, Release, kMethodPublic | kMethodVirtual)};
KEMRA_GAME_CLASS(RecordingPieceClass, WithMethods(Game::DeclareGameClass("RecordingPiece", "WorldPiece",
    kTypePublic | kTypeSerializable, sizeof(RecordingPiece)), kRecordingMethods))
}

namespace gameplay
{
namespace
{
covane::String* S(const char* text)
{
    return covane::StringNew(text);
}

// Counts the directory entries for this process's open descriptors. The result also includes "."
// and ".." and the descriptor that opendir itself holds, so only the difference between two calls
// means anything. It is 0 when the folder can't be opened.
size_t OpenFileCount()
{
    size_t count = 0;
    if (DIR* folder = opendir("/proc/self/fd"))
    {
        while (readdir(folder) != nullptr)
            ++count;
        closedir(folder);
    }
    return count;
}

class WorldPieceTest : public RunWorldTest
{
public:
    void SetUp() override
    {
        RunWorldTest::SetUp();
        RecordingPiece::releases = 0;
        WorldPiece::loadedPrefabs = nullptr;
        MissingPieceLog::logPath = nullptr;
        m_Quality = KemraEngine::QualitySettings::GetQualityLevel();
        // A manager is created only when none is registered. The member stays null otherwise, and
        // TearDown reads that as "not ours, leave it alone".
        if (GetBuildSettingsIfLoaded() == nullptr)
        {
            m_BuildSettings = static_cast<BuildSettings*>(
                CreateObjectFromClassID(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            SetManagerInContext(kBuildSettings, m_BuildSettings);
        }
        // Read after the block above because GetBuildSettings needs a registered manager. The
        // tests overwrite this flag, so its old value is kept for TearDown.
        m_DebugBuild = GetBuildSettings().isDebugBuild;
        if (GetManagerFromContext(kQualitySettings) == nullptr)
        {
            m_QualitySettings = static_cast<::QualitySettings*>(
                CreateObjectFromClassID(::QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            // Three names give levels 0 to 2, enough for the material test, which needs a lowest
            // level and at least one above it.
            m_QualitySettings->SetLevelNames({"Fastest", "Fast", "Good"});
            SetManagerInContext(kQualitySettings, m_QualitySettings);
        }
    }
    void TearDown() override
    {
        // The saved values go back first, while the managers that hold them are still registered.
        KemraEngine::QualitySettings::SetQualityLevel(m_Quality, false);
        GetBuildSettings().isDebugBuild = m_DebugBuild;
        if (m_QualitySettings != nullptr)
        {
            // The context entry is cleared before the object is deleted, so the context never
            // holds a pointer to a freed manager.
            SetManagerInContext(kQualitySettings, nullptr);
            DeleteObject(m_QualitySettings);
            m_QualitySettings = nullptr;
            KemraEngine::PlayerPrefs::DeleteKey(S(::QualitySettings::kPlayerPrefsKey));
        }
        if (m_BuildSettings != nullptr)
        {
            SetManagerInContext(kBuildSettings, nullptr);
            DeleteObject(m_BuildSettings);
            m_BuildSettings = nullptr;
        }
        // Dropped again here so that no cached prefab from this test is reachable from the next.
        WorldPiece::loadedPrefabs = nullptr;
        MissingPieceLog::logPath = nullptr;
        RunWorldTest::TearDown();
    }

    // A prefab registered under the piece path of `name`, with a renderer
    // child of one material per name given.
    KemraEngine::GameObject* Prefab(const char* name, std::initializer_list<const char*> materials = {})
    {
        KemraEngine::GameObject* prefab = MakeObject(name);
        for (const char* materialName : materials)
        {
            // Each material sits on its own child, created in list order, and the root gets no
            // renderer. Tests can therefore match renderers to the names they passed by position.
            auto* renderer = MakeWith<KemraEngine::MeshRenderer>("Part", prefab);
            KemraEngine::Material* material = NewMaterial();
            material->set_name(S(materialName));
            renderer->set_sharedMaterial(material);
        }
        // Prefab("Rock") is registered as "World/Rock", which is the path that Load(S("Rock"),
        // nullptr) looks up.
        AddResource(("World/" + std::string(name)).c_str(), prefab);
        return prefab;
    }
    WorldPiece* Piece(const char* name = "Piece") { return MakeWith<WorldPiece>(name); }
    // Builds the expected path separately from MissingPieceLog::logPath, which SetUp leaves null,
    // so the two can be compared.
    std::string LogFile() const
    {
        return covane::StringToUTF8(KemraEngine::Application::get_persistentDataPath()) + "/missing-pieces.txt";
    }
    std::string LogText() const
    {
        const Bytes bytes = ReadAll(LogFile());
        return std::string(bytes.begin(), bytes.end());
    }

private:
    int32_t m_Quality = 0;
    bool m_DebugBuild = true;
    // This pointer and the next are non-null only while the fixture owns a manager that it
    // registered itself.
    BuildSettings* m_BuildSettings = nullptr;
    ::QualitySettings* m_QualitySettings = nullptr;
};
}

TEST_F(WorldPieceTest, LoadingOnePathTwiceLoadsTheResourceOnceAndMakesTwoInstances)
{
    KemraEngine::GameObject* prefab = Prefab("Rock", {"stone"});
    WorldPiece* first = Piece("First");
    WorldPiece* second = Piece("Second");
    KemraEngine::GameObject* a = first->Load(S("Rock"), nullptr);
    ASSERT_TRUE(Game::IsLive(a));
    EXPECT_EQ(1, WorldPiece::loadedPrefabs->_count);
    // The resource table no longer has it: the second load takes the cached prefab.
    if (ResourceManager* resources = GetResourceManager())
        resources->GetContainer().clear();
    KemraEngine::GameObject* b = second->Load(S("Rock"), nullptr);
    ASSERT_TRUE(Game::IsLive(b));
    EXPECT_NE(a, b);
    EXPECT_NE(prefab, a);
    EXPECT_EQ(1, WorldPiece::loadedPrefabs->_count);
    // The cache maps the full path, prefix included, to the prefab itself and not to an instance
    // of it.
    EXPECT_EQ(prefab, covane::ArrayGetObject(WorldPiece::loadedPrefabs->_values, 0));
    EXPECT_EQ("World/Rock", covane::StringToUTF8(static_cast<covane::String*>(
        covane::ArrayGetObject(WorldPiece::loadedPrefabs->_keys, 0))));

    // Both pieces must end up in the same state, whether the prefab came from the resource table
    // or from the cache.
    for (auto [piece, made] : {std::pair{first, a}, std::pair{second, b}})
    {
        EXPECT_EQ(made, piece->instance);
        KemraEngine::Transform* placed = TransformOf(made);
        EXPECT_EQ(TransformOf(piece), placed->get_parent());
        EXPECT_EQ(0.0f, placed->get_localPosition().x);
        EXPECT_EQ(1.0f, placed->get_localScale().y);
        ASSERT_TRUE(Game::IsLive(piece->instancePiece)) << "the instance gets a piece of its own";
        EXPECT_EQ(made, piece->instancePiece->get_gameObject());
        EXPECT_EQ(nullptr, piece->instancePiece->pool);
        EXPECT_EQ(0, covane::StringLength(piece->instancePiece->prefabPath)) << "a resource instance keeps its defaults";
        // The renderer is found on the "Part" child, one level below the instance root.
        ASSERT_TRUE(Game::IsLive(piece->mainRenderer));
        EXPECT_EQ(TransformOf(made), TransformOf(piece->mainRenderer)->get_parent());
    }
}

TEST_F(WorldPieceTest, APooledLoadRecordsItsPoolOnTheInstance)
{
    Prefab("Bridge");
    // Fetched before the load so that the pool recorded on the instance can be compared by
    // pointer.
    PrefabLoader* loader = PrefabLoader::ForPool(S(PrefabLoader::kPooledEntityPool));
    ASSERT_NE(nullptr, loader);
    WorldPiece* piece = Piece();
    KemraEngine::GameObject* made = piece->Load(S("Bridge"), S(PrefabLoader::kPooledEntityPool));
    ASSERT_TRUE(Game::IsLive(made));
    EXPECT_TRUE(made->get_active());
    WorldPiece* own = piece->instancePiece;
    ASSERT_TRUE(Game::IsLive(own));
    EXPECT_EQ(loader, own->pool);
    EXPECT_EQ("World/Bridge", covane::StringToUTF8(own->prefabPath));
    EXPECT_EQ(PrefabLoader::kPooledEntityPool, covane::StringToUTF8(own->poolName));
    // SetUp left the cache null and a pooled load never creates it.
    EXPECT_EQ(nullptr, WorldPiece::loadedPrefabs) << "the pool, not the resource cache";
}

TEST_F(WorldPieceTest, ReleaseWithoutAPoolDestroysThePiecesOwnObject)
{
    WorldPiece* piece = Piece();
    KemraEngine::GameObject* object = piece->get_gameObject();
    // A held object assigned by hand, without an instancePiece, shows that release clears the
    // reference in that state too.
    piece->instance = MakeObject("Held");
    piece->CallRelease();
    EXPECT_EQ(nullptr, piece->instance);
    RunFrames(1);
    EXPECT_FALSE(Game::IsLive(object));
}

TEST_F(WorldPieceTest, AResourceLoadClearsThePiecesOwnPoolSoItsReleaseDestroysIt)
{
    Prefab("Rock");
    WorldPiece* piece = Piece();
    // Starts with a pool on the piece itself. Loading with a null pool name must reset it,
    // otherwise the release below would not take the path that destroys the object.
    piece->pool = PrefabLoader::Create(S("Sections"));
    ASSERT_TRUE(Game::IsLive(piece->Load(S("Rock"), nullptr)));
    EXPECT_EQ(nullptr, piece->pool);
    KemraEngine::GameObject* object = piece->get_gameObject();
    piece->CallRelease();
    RunFrames(1);
    EXPECT_FALSE(Game::IsLive(object));
}

// Matching ignores case and looks for a fragment anywhere in the name: "Street_GROUND_01" becomes
// copyA, "lamp_Detail" becomes copyB and "sky" is kept. "ground detail" contains both fragments
// and becomes copyA, because ground is tested first.
TEST_F(WorldPieceTest, OnlyTheLowestQualityLevelSwapsMaterialsByNameFragment)
{
    KemraEngine::Material* copyA = NewMaterial();
    KemraEngine::Material* copyB = NewMaterial();
    m_Run->lowQualityMaterialA = copyA;
    m_Run->lowQualityMaterialB = copyB;
    RunController::Instance = m_Run;
    Prefab("Street", {"Street_GROUND_01", "lamp_Detail", "sky", "ground detail"});
    const int32_t levels = static_cast<int32_t>(covane::ArrayLength(KemraEngine::QualitySettings::get_names()));
    ASSERT_GE(levels, 2);

    // The level is set before the load because the swap happens during Load. A new piece is used
    // each time, so no earlier instance is among the renderers collected.
    auto materialsAfterLoad = [&](int32_t level) {
        KemraEngine::QualitySettings::SetQualityLevel(level, false);
        WorldPiece* piece = Piece();
        KemraEngine::GameObject* made = piece->Load(S("Street"), nullptr);
        std::vector<KemraEngine::Material*> materials;
        covane::Array* renderers = made->GetComponentsInChildren<KemraEngine::Renderer>();
        for (size_t i = 0; i < covane::ArrayLength(renderers); ++i)
            materials.push_back(static_cast<KemraEngine::Renderer*>(covane::ArrayGetObject(renderers, i))->get_sharedMaterial());
        return materials;
    };
    // The higher levels run first, so a swap made at level 0 can't influence what they see.
    for (int32_t level = 1; level < levels; ++level)
        for (KemraEngine::Material* material : materialsAfterLoad(level))
            EXPECT_TRUE(material != copyA && material != copyB) << "level " << level;

    const std::vector<KemraEngine::Material*> low = materialsAfterLoad(0);
    ASSERT_EQ(4u, low.size());
    EXPECT_EQ(copyA, low[0]);
    EXPECT_EQ(copyB, low[1]);
    EXPECT_TRUE(low[2] != copyA && low[2] != copyB);
    EXPECT_EQ(copyA, low[3]) << "the first fragment wins";
}

TEST_F(WorldPieceTest, AMissingPrefabInADebugBuildIsLoggedOnceAndReportedWithThePiece)
{
    GetBuildSettings().isDebugBuild = true;
    // The first pass looks in the resources and the second in the pool; both must report a missing
    // prefab in the same way.
    for (const char* pool : {static_cast<const char*>(nullptr), PrefabLoader::kPooledEntityPool})
    {
        ::unlink(LogFile().c_str());
        WorldPiece* piece = Piece();
        // A new capture for each pass keeps the count below to the messages of a single load.
        LogCapture log;
        EXPECT_EQ(nullptr, piece->Load(S("Nowhere"), pool != nullptr ? S(pool) : nullptr));
        // The file gets the bare name as passed to Load, without the "World/" prefix.
        EXPECT_EQ("Nowhere\n", LogText()) << (pool != nullptr ? pool : "resources");
        ASSERT_EQ(1u, log.CountContaining("Nowhere"));
        const auto entries = log.Entries();
        for (const auto& entry : entries)
        {
            if (entry.message.find("Nowhere") != std::string::npos)
            {
                // The message carries the piece's instance ID, which ties the report to the object
                // that asked for the prefab.
                EXPECT_EQ(piece->GetInstanceID(), entry.instanceID);
            }
        }
        EXPECT_EQ(nullptr, piece->instance);
        EXPECT_EQ(nullptr, piece->instancePiece);
    }
    // The cache may or may not have been created by the failed lookup, so both null and empty are
    // accepted.
    EXPECT_TRUE(WorldPiece::loadedPrefabs == nullptr || WorldPiece::loadedPrefabs->_count == 0)
        << "a failed load stores nothing";
    // It is tried again: once it exists, the same path loads.
    Prefab("Nowhere");
    EXPECT_TRUE(Game::IsLive(Piece()->Load(S("Nowhere"), nullptr)));
}

// The same failing load as in the debug case, but with the flag off it leaves neither a file nor a
// message, just the null result.
TEST_F(WorldPieceTest, AMissingPrefabInAReleaseBuildOnlyReturnsNone)
{
    GetBuildSettings().isDebugBuild = false;
    LogCapture log;
    EXPECT_EQ(nullptr, Piece()->Load(S("Nowhere"), nullptr));
    EXPECT_FALSE(Exists(LogFile()));
    EXPECT_EQ(0u, log.CountContaining("Nowhere"));
}

TEST_F(WorldPieceTest, AResourceOfAnotherTypeIsACastError)
{
    // A material is registered where Load expects a game object, so the lookup succeeds and the
    // cast is what fails.
    AddResource("World/Flat", NewMaterial());
    EXPECT_EQ("System.InvalidCastException", RaisedBy([&] { Piece()->Load(S("Flat"), nullptr); }).className);
}

TEST_F(WorldPieceTest, UnloadOfANestedPieceReleasesTheInnerPieceThroughItsOwnClass)
{
    Prefab("Outer");
    Prefab("Inner");
    WorldPiece* piece = Piece();
    KemraEngine::GameObject* outer = piece->Load(S("Outer"), nullptr);
    WorldPiece* outerPiece = piece->instancePiece;
    // Loaded through the outer instance's own piece, giving a chain of piece, outer, inner.
    // Unloading the first piece must take the whole chain down.
    KemraEngine::GameObject* inner = outerPiece->Load(S("Inner"), nullptr);
    ASSERT_TRUE(Game::IsLive(inner));
    EXPECT_EQ(TransformOf(outer), TransformOf(inner)->get_parent());

    piece->Unload();
    EXPECT_EQ(nullptr, piece->instance);
    EXPECT_EQ(nullptr, piece->instancePiece);
    RunFrames(1);
    EXPECT_FALSE(Game::IsLive(outer));
    EXPECT_FALSE(Game::IsLive(inner)) << "gone with its parent";

    // The release dispatches on the loaded piece's class.
    KemraEngine::GameObject* holder = MakeObject("Recorded", piece->get_gameObject());
    // Sets by hand the two fields that a load would fill, so that the held piece is a
    // RecordingPiece and its override can be counted.
    piece->instance = holder;
    piece->instancePiece = Add<RecordingPiece>(holder);
    piece->Unload();
    EXPECT_EQ(1, RecordingPiece::releases);
    EXPECT_EQ(nullptr, piece->instancePiece);
}

// Walking the live child list by a rising index would fail here: once "First" leaves index 1,
// "Second" moves into that place and is skipped. The expected count of 2 catches this.
TEST_F(WorldPieceTest, ReleaseChildrenReachesEveryChildEvenWhenReleasesLeaveTheParent)
{
    WorldPiece* piece = Piece();
    KemraEngine::GameObject* plain = MakeObject("Plain", piece->get_gameObject());
    KemraEngine::GameObject* first = MakeObject("First", piece->get_gameObject());
    KemraEngine::GameObject* second = MakeObject("Second", piece->get_gameObject());
    Add<RecordingPiece>(first);
    Add<RecordingPiece>(second);
    piece->instance = first;
    piece->ReleaseChildren();
    EXPECT_EQ(2, RecordingPiece::releases);
    EXPECT_EQ(nullptr, piece->instance);
    RunFrames(1);
    // "Plain" has no piece to release, so it is destroyed directly. "First" survives because its
    // override only detaches it.
    EXPECT_FALSE(Game::IsLive(plain));
    EXPECT_TRUE(Game::IsLive(first));

    WorldPiece* empty = Piece("Empty");
    // Used merely as a non-null value to compare; with no children, ReleaseChildren must leave the
    // field as it was.
    empty->instance = plain;
    empty->ReleaseChildren();
    EXPECT_EQ(plain, empty->instance) << "no children: nothing changes";
}

TEST_F(WorldPieceTest, TheMissingPieceLogAppendsOneUtf8LinePerCall)
{
    // The path is null at this point, so the first call has to fill it in, and the second must
    // append rather than overwrite.
    MissingPieceLog::Append(S("Brücke"));
    MissingPieceLog::Append(S("tower_02"));
    EXPECT_EQ(LogFile(), covane::StringToUTF8(MissingPieceLog::logPath));
    // The literal is split because "c" is a hex digit and would otherwise be read as part of the
    // \xBC escape.
    EXPECT_EQ("Br\xC3\xBC" "cke\ntower_02\n", LogText());
}

TEST_F(WorldPieceTest, AFailingLogRaisesTheWritersErrorAndLeavesNoFileOpen)
{
    const size_t before = OpenFileCount();
    // This device opens normally but every write fails for lack of space, so the error comes while
    // the file is already open. That is the case where a descriptor could leak.
    MissingPieceLog::logPath = S("/dev/full");
    const Raised full = RaisedBy([] { MissingPieceLog::Append(S("lost")); });
    EXPECT_EQ("System.IO.IOException", full.className);
    EXPECT_EQ(before, OpenFileCount()) << "closed also on failure";

    // Here the folder doesn't exist, so opening fails before there is anything to close. A path
    // that is already set is used as given.
    MissingPieceLog::logPath = S((covane::StringToUTF8(KemraEngine::Application::get_persistentDataPath()) +
        "/no-such-folder/missing-pieces.txt").c_str());
    EXPECT_EQ("System.IO.IOException", RaisedBy([] { MissingPieceLog::Append(S("lost")); }).className);
    EXPECT_EQ(before, OpenFileCount());
}
}
