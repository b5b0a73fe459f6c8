/*
 * Drives a PrefabLoader, and the PrefabCache that finds loaders by name, through takes, returns,
 * preloads and purges in a simulated run. SetUp gives each test a pool, a listener on its Loaded
 * and Released events, and a prefab known both by pointer and by resource name. A test then
 * compares three views: the listener counts what the pool announces, the counter on each copy
 * shows which messages reached it, and FreeCount and CountInUse show what the pool holds. Deferred
 * destruction only shows after RunFrames.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Game/Gameplay/PrefabCache.h"
#include "Game/Gameplay/WorldPiece.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"

// Counts what a pool or the cache announces, and hears the pool's messages.
struct PoolListener : KemraEngine::MonoBehaviour
{
    // The same text is registered through DeclareGameClass below, so the two change together.
    static constexpr const char* kScriptTypeName = "PoolListener";
    int32_t loaded;
    int32_t released;
    int32_t spawned;
    // HandlerOf looks the handler up with a 1, matching this one parameter; the object itself is
    // not needed for counting.
    void OnLoaded(KemraEngine::GameObject*) { ++loaded; }
    void OnReleased(KemraEngine::GameObject*) { ++released; }
};

// Put on a prefab: counts the spawn messages its instances hear.
struct SpawnCounter : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "SpawnCounter";
    int32_t spawns;
    int32_t despawns;
    void OnSpawned() { ++spawns; }
    void OnDespawned() { ++despawns; }
};

namespace
{
using namespace covane;
// Handlers are found by name at run time, so a method handed to HandlerOf has to be listed here as
// well as declared.
constexpr MethodDef kListenerMethods[] = {
    COVANE_METHOD(PoolListener, OnLoaded, kMethodPublic),
    COVANE_METHOD(PoolListener, OnReleased, kMethodPublic),
};
KEMRA_GAME_CLASS(PoolListenerClass, WithMethods(Game::DeclareGameClass("PoolListener", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(PoolListener)), kListenerMethods))
constexpr MethodDef kCounterMethods[] = {
    COVANE_METHOD(SpawnCounter, OnSpawned, kMethodPublic),
    COVANE_METHOD(SpawnCounter, OnDespawned, kMethodPublic),
};
KEMRA_GAME_CLASS(SpawnCounterClass, WithMethods(Game::DeclareGameClass("SpawnCounter", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(SpawnCounter)), kCounterMethods))
}

namespace gameplay
{
namespace
{
covane::String* S(const char* text)
{
    return covane::StringNew(text);
}

// D is the delegate type, found by its script name. The method is looked up on the listener's own
// class and the listener becomes the target, so the counts land in that one object. The lookup
// result is not checked here, so the name must exist.
template<class D>
D* HandlerOf(PoolListener* listener, const char* method)
{
    const covane::Method* called = covane::ClassGetMethod(covane::ObjectGetClass(listener), method, 1);
    return static_cast<D*>(covane::DelegateNew(covane::ClassFromFullName(D::kScriptTypeName), listener, called));
}

class PrefabLoaderTest : public RunWorldTest
{
public:
    // The base goes first because the objects below are made in its world. The listener is
    // attached before anything is taken, so its counts start with the pool's first instance.
    void SetUp() override
    {
        RunWorldTest::SetUp();
        m_Pool = PrefabLoader::Create(S("TestPool"));
        m_Listener = MakeWith<PoolListener>("Listener");
        m_Pool->add_Loaded(HandlerOf<PrefabLoader::LoadedCallback>(m_Listener, "OnLoaded"));
        m_Pool->add_Released(HandlerOf<PrefabLoader::ReleasedCallback>(m_Listener, "OnReleased"));
        m_Prefab = Prefab("Things/Box");
    }
    // The counter goes on the prefab before it is registered, so copies made from it carry a
    // counter of their own.
    KemraEngine::GameObject* Prefab(const char* path)
    {
        KemraEngine::GameObject* prefab = MakeObject(path);
        prefab->AddComponent<SpawnCounter>();
        AddResource(path, prefab);
        return prefab;
    }
    // Also asked about objects already destroyed, so it hands over the pointer and calls nothing
    // on the object.
    bool Alive(KemraEngine::GameObject* object) { return Game::IsLive(object); }
    // Null means the object stands at the root of the scene.
    KemraEngine::Transform* ParentOf(KemraEngine::GameObject* object) { return TransformOf(object)->get_parent(); }

    PrefabLoader* m_Pool = nullptr;
    PoolListener* m_Listener = nullptr;
    KemraEngine::GameObject* m_Prefab = nullptr;
};

TEST_F(PrefabLoaderTest, ThePoolsEdgeCases)
{
    const struct
    {
        const char* name;
        // The checks capture by reference and read the fixture's members when they run, so they
        // see the pool made by the latest SetUp.
        std::function<void()> check;
    } cases[] = {
        {"a name without a resource gives none now and later, never loaded again", [&] {
             EXPECT_EQ(nullptr, m_Pool->TakeByName(S("Things/Nothing")));
             // The resource exists from here on, yet the second take still gives null: the pool
             // remembers the first miss.
             Prefab("Things/Nothing");
             EXPECT_EQ(nullptr, m_Pool->TakeByName(S("Things/Nothing")));
         }},
        {"an empty list instantiates and announces; a returned instance comes back active, unannounced", [&] {
             KemraEngine::GameObject* first = m_Pool->TakeByName(S("Things/Box"));
             ASSERT_TRUE(Alive(first));
             EXPECT_EQ(1, m_Listener->loaded);
             EXPECT_EQ(1, first->GetComponent<SpawnCounter>()->spawns);
             // The first copy is still out, so this take has to make another and brings the loaded
             // count to 2.
             KemraEngine::GameObject* second = m_Pool->TakeByName(S("Things/Box"));
             m_Pool->ReleaseInstance(first);
             m_Pool->ReleaseInstance(second);
             EXPECT_FALSE(second->get_active());
             EXPECT_EQ(1, second->GetComponent<SpawnCounter>()->despawns);
             EXPECT_EQ(2, m_Listener->released);
             EXPECT_EQ(second, m_Pool->TakeByName(S("Things/Box"))) << "the one returned last";
             EXPECT_TRUE(second->get_active());
             EXPECT_EQ(2, m_Listener->loaded);
         }},
        {"a stranger given back is destroyed at the end of the frame, unannounced", [&] {
             KemraEngine::GameObject* stranger = MakeObject("Stranger");
             m_Pool->ReleaseInstance(stranger);
             EXPECT_TRUE(Alive(stranger));
             RunFrames(1);
             EXPECT_FALSE(Alive(stranger));
             EXPECT_EQ(0, m_Listener->released);
         }},
        {"a returned world piece waits at the root, anything else under the pool", [&] {
             // Added before the take, so the copy is a world piece too.
             m_Prefab->AddComponent<WorldPiece>();
             KemraEngine::GameObject* piece = m_Pool->TakeByName(S("Things/Box"));
             KemraEngine::GameObject* plain = m_Pool->TakeFromPool(Prefab("Things/Plain"));
             KemraEngine::GameObject* holder = MakeObject("Holder");
             // Both are moved under a holder first, so the parent seen after the return can only
             // come from the return.
             TransformOf(piece)->set_parent(TransformOf(holder));
             TransformOf(plain)->set_parent(TransformOf(holder));
             m_Pool->ReleaseInstance(piece);
             m_Pool->ReleaseInstance(plain);
             EXPECT_EQ(nullptr, ParentOf(piece));
             EXPECT_EQ(TransformOf(m_Pool->get_gameObject()), ParentOf(plain));
         }},
        {"preloading five with two in use makes three, whatever waits free", [&] {
             m_Pool->Preload(S("Things/Box"), 1);
             m_Pool->TakeFromPool(m_Prefab);
             m_Pool->TakeFromPool(m_Prefab);
             const int32_t before = m_Pool->FreeCount();
             // Counts only the second preload: 5 wanted less 2 in use gives 3 new instances.
             m_Listener->loaded = 0;
             m_Pool->Preload(S("Things/Box"), 5);
             EXPECT_EQ(3, m_Listener->loaded);
             EXPECT_EQ(before + 3, m_Pool->FreeCount());
             EXPECT_EQ(2, m_Pool->CountInUse(m_Prefab));
         }},
        {"a purge keeps what is in use and its name; a prefab none uses is loaded anew", [&] {
             Prefab("Things/Other");
             KemraEngine::GameObject* kept = m_Pool->TakeByName(S("Things/Box"));
             // Takes a second box while the first is out and returns it, so the purge finds this
             // name with one instance free and one in use.
             m_Pool->ReleaseInstance(m_Pool->TakeByName(S("Things/Box")));
             KemraEngine::GameObject* other = m_Pool->TakeByName(S("Things/Other"));
             m_Pool->ReleaseInstance(other);
             m_Pool->Purge();
             EXPECT_EQ(0, m_Pool->FreeCount());
             EXPECT_FALSE(Alive(other));
             m_Pool->ReleaseInstance(kept);
             EXPECT_TRUE(Alive(kept)) << "handed back into a new list";
             EXPECT_EQ(1, m_Pool->FreeCount());
             covane::String* box = S("Things/Box");
             covane::String* otherName = S("Things/Other");
             // The find gives an index, negative when the key is absent, and takes the address of
             // the key.
             EXPECT_GE(covane::DictionaryFind(m_Pool->byName, &box), 0) << "still known by its name";
             EXPECT_LT(covane::DictionaryFind(m_Pool->byName, &otherName), 0) << "forgotten, so loaded anew";
             EXPECT_TRUE(Alive(m_Pool->TakeByName(otherName)));
         }},
        {"a second loader of a name takes it over, and the cache's events follow it only", [&] {
             // This listener hears the cache, not a pool, so it shows which of the two loaders the
             // cache passes on.
             PoolListener* heard = MakeWith<PoolListener>("Heard");
             PrefabCache::Instance()->add_Loaded(HandlerOf<PrefabCache::LoadedCallback>(heard, "OnLoaded"));
             PrefabLoader* second = PrefabLoader::Create(S("TestPool"));
             EXPECT_EQ(second, PrefabCache::Instance()->Find(S("TestPool")));
             m_Pool->TakeFromPool(m_Prefab);
             EXPECT_EQ(0, heard->loaded);
             second->TakeFromPool(m_Prefab);
             EXPECT_EQ(1, heard->loaded);
         }},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        // gtest has already run SetUp once, so each row first tears that world down and builds its
        // own; gtest's TearDown ends the last one. A failed ASSERT leaves only its row's lambda,
        // so later rows still run.
        TearDown();
        SetUp();
        row.check();
    }
}

TEST_F(PrefabLoaderTest, AnInstanceGivenBackTwiceStaysFreeAndAliveWithOneWarning)
{
    KemraEngine::GameObject* coin = m_Pool->TakeFromPool(m_Prefab);
    m_Pool->ReleaseInstance(coin);
    LogCapture log;
    // The capture starts after the one proper return. The two further returns, one through each
    // form, give one warning apiece, hence 2.
    PrefabLoader::Release(coin);
    m_Pool->ReleaseInstance(coin);
    // A stranger given back dies at the end of the frame, so a frame has to pass before the coin
    // counts as alive.
    RunFrames(1);
    EXPECT_EQ(2u, log.CountContaining("already waiting in the pool"));
    EXPECT_EQ(1, m_Listener->released);
    EXPECT_EQ(coin, m_Pool->TakeFromPool(m_Prefab));
    EXPECT_TRUE(Alive(coin));
}

TEST_F(PrefabLoaderTest, AFreeInstanceDestroyedFromOutsideIsPassedBy)
{
    KemraEngine::GameObject* coin = m_Pool->TakeFromPool(m_Prefab);
    m_Pool->ReleaseInstance(coin);
    // The coin dies while it waits in the free list; the next take must skip it and must not count
    // it as in use.
    KemraEngine::Object::DestroyImmediateNow(coin);
    KemraEngine::GameObject* next = m_Pool->TakeFromPool(m_Prefab);
    EXPECT_TRUE(Alive(next));
    EXPECT_EQ(1, m_Pool->CountInUse(m_Prefab));
}

TEST_F(PrefabLoaderTest, ALoaderGoneWithItsSceneIsDroppedAndThePurgeGoesOnWithTheOthers)
{
    PrefabLoader* gone = PrefabLoader::Create(S("GonePool"));
    m_Pool->Preload(S("Things/Box"), 2);
    gone->Preload(S("Things/Box"), 1);
    // Destroys the loader while the cache still knows it, so PurgeAll meets a dead entry beside a
    // live pool.
    KemraEngine::Object::DestroyImmediateNow(gone->get_gameObject());
    EXPECT_NO_THROW(PrefabCache::Instance()->PurgeAll());
    EXPECT_EQ(0, m_Pool->FreeCount());
    EXPECT_EQ(nullptr, PrefabCache::Instance()->Find(S("GonePool")));
}

TEST_F(PrefabLoaderTest, TheRunsFormsUseTheInstancesOwnPool)
{
    m_Prefab->set_active(false);
    KemraEngine::GameObject* spawned = PrefabLoader::Spawn(S("Things/Box"));
    ASSERT_TRUE(Alive(spawned));
    EXPECT_TRUE(spawned->get_active()) << "a copy of an inactive prefab comes active";
    PrefabLoader* entities = PrefabCache::Instance()->Find(S(PrefabLoader::kPooledEntityPool));
    ASSERT_NE(nullptr, entities) << "made on first use";
    EXPECT_EQ(1, entities->CountInUse(m_Prefab));
    // The same prefab now has one copy out of each of two pools. Release is given no pool, so the
    // two free counts of 1 show each copy went home.
    KemraEngine::GameObject* taken = m_Pool->TakeFromPool(m_Prefab);
    PrefabLoader::Release(taken);
    PrefabLoader::Release(spawned);
    EXPECT_EQ(1, m_Pool->FreeCount());
    EXPECT_EQ(1, entities->FreeCount());
    // With no pool given the take falls to the entity pool, whose count in use is 1 again.
    EXPECT_TRUE(PrefabLoader::TakeFromPool(m_Prefab, nullptr)->get_active());
    EXPECT_EQ(1, entities->CountInUse(m_Prefab));
}
}
}
