/*
 * Checks how script caches are keyed, shared, given a script type and filled with methods, and
 * what is logged for methods that are turned down. A test gets a cache in one of two ways: Cache()
 * asks for one by class and keeps a reference of its own, while Script() awakens a MonoScript that
 * holds its cache itself. The fixture records both kinds, and tear-down gives them back before the
 * base fixture goes. Tests that count references use Script() alone, because a reference taken by
 * Cache() would change the numbers.
 */
#include <string>
#include <vector>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/ScriptAssetTestSupport.h"
#include "Tests/Support/LogCapture.h"

using kemratests::TestClass;

namespace
{
class MonoScriptCacheTests : public ScriptAssetFixture
{
protected:
    void TearDown() override
    {
        // One release for each Cache() call: a cache asked for twice is in the list twice, because
        // both calls took a reference.
        for (MonoScriptCache* cache : m_Caches)
            cache->Release();
        // Scripts go before the base tear-down, while what the base fixture set up still exists.
        for (::Object* script : m_Scripts)
            monotests::DestroyNative(script);
        ScriptAssetFixture::TearDown();
    }
    // A null klass is allowed and gives the cache for a class that was not found. The owner is the
    // script whose instance ID appears on errors logged while the cache is built.
    MonoScriptCache* Cache(ScriptingClassPtr klass, ::Object* owner = nullptr)
    {
        MonoScriptCache* cache = GetOrCreateRetainedScriptCache(klass, owner);
        m_Caches.push_back(cache);
        return cache;
    }
    MonoScript* Script(const char* name)
    {
        MonoScript* script = static_cast<MonoScript*>(monotests::NewNative(MonoScript::kClassID));
        script->Init(name, "", kemratests::kAssembly, false);
        // This awakening mode builds the cache at once, so callers may use GetScriptCache()
        // straight away. Awakening with kDidLoadFromDisk would not do that.
        script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Scripts.push_back(script);
        return script;
    }
    static int MessageSlot(const MessageIdentifier& message)
    {
        // Registry messages follow the common slots in ID order, so the message with ID 5 sits at
        // kCommonMessageCount + 5.
        return MonoScriptCache::kCommonMessageCount + GetMessageRegistry()->FindMessageID(message.messageName);
    }

    std::vector<MonoScriptCache*> m_Caches;
    std::vector<::Object*> m_Scripts;
};

const char* MethodClassName(const ScriptingMethod& method)
{
    // A null method gives an empty name, so a missing method fails the comparison instead of being
    // asked for its class.
    return method.IsNull() ? "" : ScriptingClassGetName(ScriptingMethodGetClass(method));
}
}

TEST_F(MonoScriptCacheTests, KeyTextsHashAsKnown)
{
    const struct
    {
        const char* nameSpace;
        const char* name;
        // The key joins assembly, namespace and class name with colons. An empty namespace still
        // keeps its colon, hence the double one, and the slash of a nested class becomes a plus.
        // No class at all has a fixed text of its own.
        const char* key;
        // The last two rows share a hash although their keys differ.
        // CollidingNamesKeepCachesOfTheirOwn relies on this pair.
        uint32_t hash;
    } cases[] = {
        {nullptr, nullptr, "ClassNotFound", 0xca838bdau},
        {"", "Spinner", "KemraTests::Spinner", 0x396be626u},
        {"Probe", "Outer/Inner", "KemraTests:Probe:Outer+Inner", 0xc20f07e1u},
        {"", "Script31474", "KemraTests::Script31474", 0x44ad7cfbu},
        {"", "Script69297", "KemraTests::Script69297", 0x44ad7cfbu},
    };
    for (const auto& c : cases)
    {
        ScriptingClassPtr klass = c.name != nullptr ? TestClass(c.nameSpace, c.name) : nullptr;
        // Stops here if a named test class is missing, since a null class would otherwise be
        // checked as if it were the first row.
        ASSERT_TRUE(c.name == nullptr || klass != nullptr) << c.key;
        EngineString key;
        BuildScriptCacheKeyText(key, klass);
        EXPECT_EQ(c.key, key);
        EXPECT_EQ(c.hash, ComputeScriptCacheHash(key.c_str())) << c.key;
        // The hash kept in the cache has to be the one computed from the key text, because
        // FindScriptCache is given that number.
        EXPECT_EQ(c.hash, Cache(klass)->GetNameHash()) << c.key;
    }
}

TEST_F(MonoScriptCacheTests, ClassKindGivesTheScriptType)
{
    const struct
    {
        const char* name;
        // Negative types are rejections, with the texts checked in the MonoScript tests. IScript
        // expects -4, the same as AbstractScript, and not -5.
        int type;
    } cases[] = {
        {nullptr, -7}, {"AbstractScript", -4}, {"IScript", -4}, {"GenericScript`1", -6}, {"PlainClass", -2},
        {"DataProbe", 1}, {"Spinner", 0},
    };
    for (const auto& c : cases)
    {
        ScriptingClassPtr klass = c.name != nullptr ? TestClass("", c.name) : nullptr;
        ASSERT_TRUE(c.name == nullptr || klass != nullptr) << c.name;
        MonoScriptCache* cache = Cache(klass);
        EXPECT_EQ(c.type, cache->GetScriptType()) << (c.name ? c.name : "no class");
        // A method table exists exactly when the type is valid: PlainClass with -2 has an empty
        // one, Spinner with 0 a filled one.
        EXPECT_EQ(IsValidScriptType(c.type), !cache->GetMethods().empty()) << (c.name ? c.name : "no class");
    }
}

TEST_F(MonoScriptCacheTests, MethodTableHoldsCommonSlotsThenOneEntryPerMessage)
{
    MonoScriptCache* cache = Cache(TestClass("", "Spinner"));
    ASSERT_NE(nullptr, GetMessageRegistry());
    // Slots without a method still take up an entry, so the size depends on the registry and not
    // on the class.
    EXPECT_EQ((size_t)(MonoScriptCache::kCommonMessageCount + GetMessageRegistry()->GetMessageCount()),
        cache->GetMethods().size());
    EXPECT_STREQ("Update", ScriptingMethodGetName(cache->GetMethod(0)));
    // A private method counts as much as a public one.
    EXPECT_STREQ("Awake", ScriptingMethodGetName(cache->GetMethod(3)));
    // Slot 2 is FixedUpdate, which Spinner lacks.
    EXPECT_TRUE(cache->GetMethod(2).IsNull());
    EXPECT_STREQ("OnApplicationPause", ScriptingMethodGetName(cache->GetMethod(MessageSlot(kOnApplicationPause))));
    EXPECT_TRUE(cache->GetMethod(MessageSlot(kOnApplicationFocus)).IsNull());
    // An index outside the table gives a null method and not a failure. Both ends are tried: -1,
    // and the size itself, which is one past the last slot.
    EXPECT_TRUE(cache->GetMethod(-1).IsNull());
    EXPECT_TRUE(cache->GetMethod((int)cache->GetMethods().size()).IsNull());
}

TEST_F(MonoScriptCacheTests, RejectedMethodsLogScriptErrorsAndStayEmpty)
{
    const struct
    {
        const char* className;
        // Beginnings of the expected messages, in the order they are logged.
        std::vector<std::string> texts;
        // Slots that must be null because their method was turned down.
        std::vector<int> emptySlots;
    } cases[] = {
        {"BadUpdate", {"Script error (BadUpdate): Update() can not take parameters."}, {0}},
        {"CoroutineMethods",
            {"Script error (CoroutineMethods): Update() can not be a coroutine.",
                "Script error (CoroutineMethods): Awake() can not be a coroutine."},
            {0, 3, 4}},
        {"OneImage",
            {"Script error (OneImage): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be "
             "ignored."},
            {12}},
        {"BadMessages",
            // In message-ID order, which is the byte order of the names.
            {"Script error: OnApplicationPause\nThis message parameter has to be of type: ",
                "Script error: OnBecameVisible\nThe message may not have any parameters.\nThe message will be ignored.",
                "Script error: OnTriggerEnter\nThe message must have 0 or 1 parameters.\nThe message will be ignored."},
            {MessageSlot(kBecameVisible), MessageSlot(kOnTriggerEnter), MessageSlot(kOnApplicationPause)}},
        {"CollisionTakesCollider", {"Script error: OnCollisionEnter\nThis message parameter has to be of type: "},
            {MessageSlot(kOnCollisionEnter)}},
    };
    for (const auto& c : cases)
    {
        // Made before the log capture starts, so nothing logged by its own awakening is counted.
        // Its class does not matter here, only its instance ID.
        MonoScript* owner = Script("PlainClass");
        LogCapture log;
        MonoScriptCache* cache = Cache(TestClass("", c.className), owner);
        const std::vector<LogCapture::Entry> entries = log.Entries();
        // Has to stop the test on a mismatch, because the loop below indexes entries by the
        // position in texts.
        ASSERT_EQ(c.texts.size(), entries.size()) << c.className;
        for (size_t i = 0; i < c.texts.size(); ++i)
        {
            // Position 0 means the message starts with the text. Some rows end at "of type: " and
            // leave the type name that follows unchecked.
            EXPECT_EQ(0u, entries[i].message.find(c.texts[i])) << c.className << ": " << entries[i].message;
            EXPECT_EQ(2052, entries[i].mode) << c.className;
            EXPECT_EQ("Runtime/Mono/MonoScriptCache", entries[i].file) << c.className;
            EXPECT_EQ(owner->GetInstanceID(), entries[i].instanceID) << c.className;
        }
        for (int slot : c.emptySlots)
            EXPECT_TRUE(cache->GetMethod(slot).IsNull()) << c.className << " slot " << slot;
    }
}

// A Start that is a coroutine goes to slot 10 and leaves the plain Start slot, 4, empty. Update
// and Awake of the same class are rejected as coroutines instead, as the test above shows.
TEST_F(MonoScriptCacheTests, CoroutineStartFillsOnlyTheCoroutineSlot)
{
    MonoScriptCache* cache = Cache(TestClass("", "CoroutineMethods"));
    EXPECT_STREQ("Start", ScriptingMethodGetName(cache->GetMethod(10)));
    EXPECT_TRUE(cache->GetMethod(4).IsNull());
}

TEST_F(MonoScriptCacheTests, MessageParameterOfTheEngineKindOrObjectIsAccepted)
{
    // Opened before both caches are built, so the count of zero at the end covers both classes.
    LogCapture log;
    MonoScriptCache* byObject = Cache(TestClass("", "CollisionTakesObject"));
    EXPECT_FALSE(byObject->GetMethod(MessageSlot(kOnCollisionEnter)).IsNull());
    // A Boolean parameter for a message of the Boolean kind.
    MonoScriptCache* spinner = Cache(TestClass("", "Spinner"));
    EXPECT_FALSE(spinner->GetMethod(MessageSlot(kOnApplicationPause)).IsNull());
    EXPECT_EQ(0u, log.Count());
}

TEST_F(MonoScriptCacheTests, DerivedMethodHidesTheBaseMethodOfTheSameName)
{
    MonoScriptCache* cache = Cache(TestClass("", "Derived"));
    // Compares the declaring class, since the method name would be the same for either one. Slot 1
    // shows that a method Derived does not declare is still taken from Base.
    EXPECT_STREQ("Derived", MethodClassName(cache->GetMethod(0)));
    EXPECT_STREQ("Base", MethodClassName(cache->GetMethod(1)));
}

TEST_F(MonoScriptCacheTests, ScriptsOfOneClassShareACacheUntilTheLastLetsGo)
{
    MonoScript* first = Script("Spinner");
    MonoScript* second = Script("Spinner");
    ASSERT_NE(nullptr, first->GetScriptCache());
    EXPECT_EQ(first->GetScriptCache(), second->GetScriptCache());
    MonoScriptCache* shared = first->GetScriptCache();
    EXPECT_EQ(3, shared->GetRefCount());  // two scripts and the table
    EXPECT_EQ(1u, m_Manager->GetScriptCacheCount());

    first->MainThreadCleanup();
    EXPECT_EQ(nullptr, first->GetScriptCache());
    // The table still finds the cache by hash and class, because the second script keeps it in
    // use.
    EXPECT_EQ(shared, m_Manager->FindScriptCache(shared->GetNameHash(), shared->GetClass()));
    // Down from 3: the second script and the table remain.
    EXPECT_EQ(2, shared->GetRefCount());

    // When the last script lets go, the table gives up its own reference too, so the entry
    // disappears. The pointer in shared must not be used after this.
    second->MainThreadCleanup();
    EXPECT_EQ(0u, m_Manager->GetScriptCacheCount());
}

TEST_F(MonoScriptCacheTests, CollidingNamesKeepCachesOfTheirOwn)
{
    MonoScript* a = Script("Script31474");
    MonoScript* b = Script("Script69297");
    ASSERT_NE(nullptr, a->GetClass());
    ASSERT_NE(nullptr, b->GetClass());
    // Equal hashes but separate caches: a lookup by hash alone would hand the second script the
    // methods of the first.
    EXPECT_NE(a->GetScriptCache(), b->GetScriptCache());
    EXPECT_EQ(a->GetScriptCache()->GetNameHash(), b->GetScriptCache()->GetNameHash());
    EXPECT_STREQ("Script31474", ScriptingClassGetName(a->GetClass()));
    EXPECT_STREQ("Script69297", ScriptingClassGetName(b->GetClass()));
    // Each class's own methods: Update only in the first, FixedUpdate only in the second.
    EXPECT_FALSE(a->GetScriptCache()->GetMethod(0).IsNull());
    EXPECT_TRUE(a->GetScriptCache()->GetMethod(2).IsNull());
    EXPECT_TRUE(b->GetScriptCache()->GetMethod(0).IsNull());
    EXPECT_FALSE(b->GetScriptCache()->GetMethod(2).IsNull());
    EXPECT_EQ(2u, m_Manager->GetScriptCacheCount());

    // Releasing one drops its own entry, not the other class's.
    const uint32_t hash = b->GetScriptCache()->GetNameHash();
    // Hash and class together name the entry that has to survive the cleanup of the other script.
    ScriptingClassPtr bClass = b->GetClass();
    a->MainThreadCleanup();
    EXPECT_EQ(1u, m_Manager->GetScriptCacheCount());
    // Both entries had this hash, so the lookup would fail if the release had removed entries by
    // hash alone.
    EXPECT_EQ(b->GetScriptCache(), m_Manager->FindScriptCache(hash, bClass));
}
