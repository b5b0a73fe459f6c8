/*
 * Checks how the scripting manager pairs native class IDs with script classes in both directions,
 * what lookups by name log when they miss, and how long callbacks and script caches are kept. The
 * tests work on the fixture's m_Manager, but several also touch state outside it: the lookup
 * callback table and the kMonoManager context slot. A test that fills the table or replaces the
 * manager in the slot therefore sets things up again before it ends, because name lookups depend
 * on both.
 */
#include <string>

#include "MonoTestSupport.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Tests/Support/LogCapture.h"

using namespace monotests;

namespace
{
class ScriptingManagerTests : public ScriptingFixture
{
};

// Does nothing, so it can fill the callback table without side effects. Registering the same
// function again takes another slot each time.
void NoLookup()
{
}
}

TEST_F(ScriptingManagerTests, ClassIDTableTakesTheNearestBaseAndPairsOnlyOwnIDs)
{
    EXPECT_EQ(EngineClass("Transform"), m_Manager->GetClassForClassID(4));
    EXPECT_EQ(EngineClass("Behaviour"), m_Manager->GetClassForClassID(8));
    // FlareLayer has no script class of its own: its base's.
    EXPECT_EQ(EngineClass("Behaviour"), m_Manager->GetClassForClassID(124));
    EXPECT_EQ(EngineClass("GUILayer"), m_Manager->GetClassForClassID(92));
    EXPECT_EQ(EngineClass("MonoBehaviour"), m_Manager->GetClassForClassID(114));
    EXPECT_EQ(EngineClass("Object"), m_Manager->GetClassForClassID(0));
    // The way back is not the mirror of the way there. IDs 8 and 124 both lead to Behaviour, yet
    // Behaviour answers only 8. MyBehaviour has no ID of its own and gets -1 here, not the 114
    // that ScriptClassToClassID finds for it.
    EXPECT_EQ(8, m_Manager->GetClassIDForScriptingClass(EngineClass("Behaviour")));
    EXPECT_EQ(4, m_Manager->GetClassIDForScriptingClass(EngineClass("Transform")));
    EXPECT_EQ(114, m_Manager->GetClassIDForScriptingClass(EngineClass("MonoBehaviour")));
    EXPECT_EQ(-1, m_Manager->GetClassIDForScriptingClass(MonoTestClass("MyBehaviour")));
    EXPECT_EQ(EngineClass("Behaviour"), GetScriptingClassForClassID(124));
}

TEST_F(ScriptingManagerTests, SpecialPairsStandForCoreValueTypes)
{
    // These IDs pair with value types of the core library. Double has no such pair and shows that
    // the others are special cases, not a general rule.
    EXPECT_EQ(100000, m_Manager->GetClassIDForScriptingClass(covane::ClassFromFullName("System.Int32")));
    EXPECT_EQ(100001, m_Manager->GetClassIDForScriptingClass(covane::ClassFromFullName("System.Boolean")));
    EXPECT_EQ(100002, m_Manager->GetClassIDForScriptingClass(covane::ClassFromFullName("System.Single")));
    EXPECT_EQ(-1, m_Manager->GetClassIDForScriptingClass(covane::ClassFromFullName("System.Double")));
}

TEST_F(ScriptingManagerTests, ClassIDsOutsideTheTableAnswerNull)
{
    // The table size is the first index past the end, so a bound that is off by one fails here; -1
    // checks the lower end.
    for (int classID : {-1, 5000, static_cast<int>(m_Manager->GetClassIDTableSize())})
        EXPECT_EQ(nullptr, m_Manager->GetClassForClassID(classID)) << classID;
}

TEST_F(ScriptingManagerTests, ScriptClassesMapToTheNativeClassBehindThem)
{
    // Both script classes answer 114, the ID paired with MonoBehaviour. A plain class such as
    // Tests.Node has no native class behind it and gives -1, as does null.
    EXPECT_EQ(114, ScriptClassToClassID(MonoTestClass("MyAsset")));
    EXPECT_EQ(114, ScriptClassToClassID(MonoTestClass("MyBehaviour")));
    EXPECT_EQ(-1, ScriptClassToClassID(covane::ClassFromFullName("Tests.Node")));
    EXPECT_EQ(4, ScriptClassToClassID(EngineClass("Transform")));
    EXPECT_EQ(-1, ScriptClassToClassID(nullptr));
}

TEST_F(ScriptingManagerTests, EngineAssemblyStartsWithoutAMessage)
{
    LogCapture log;
    CoreScriptingClasses core;
    RebuildCoreScriptingClasses(core);
    EXPECT_EQ(0u, log.Count()) << (log.Count() ? log.Entries()[0].message : "");
    EXPECT_EQ(EngineImage(), core.engineImage);
    EXPECT_EQ(covane::ClassFromFullName("System.Single[]"), core.floatSingleArray);
    EXPECT_FALSE(core.iEnumeratorMoveNext.IsNull());
    EXPECT_FALSE(core.iDisposableDispose.IsNull());
    EXPECT_NE(nullptr, GetCommonScriptingClasses().kemraException);
    EXPECT_FALSE(GetCommonScriptingClasses().registerUECatcher.IsNull());
}

TEST_F(ScriptingManagerTests, MissingClassLogsOnceAndQuietClassesNothing)
{
    // Two names are hidden but only one message may come: the miss of Vector3 has to stay silent,
    // while that of Coroutine is logged.
    m_Manager->hidden = {"Coroutine", "Vector3"};
    LogCapture log;
    FillCommonScriptingClasses();
    std::vector<LogCapture::Entry> entries = log.Entries();
    // An assertion that ends the test, because entries[0] is read next.
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Unable to find type [KemraEngine.dll]KemraEngine.Coroutine", entries[0].message);
    EXPECT_EQ(nullptr, GetCommonScriptingClasses().coroutine);
}

TEST_F(ScriptingManagerTests, MissingMethodLogsItsName)
{
    LogCapture log;
    ScriptingMethod method;
    FindScriptingMethodLogged(method, "KemraEngine.dll", "KemraEngine", "Application", "NoSuchMethod");
    EXPECT_TRUE(method.IsNull());
    EXPECT_EQ(1u, log.CountContaining("Unable to find method NoSuchMethod in [KemraEngine.dll]KemraEngine.Application"));
}

TEST_F(ScriptingManagerTests, ASixtyFifthLookupCallbackIsDropped)
{
    // Callbacks may be registered already, so the loop starts from the current count: with 1
    // present it adds 63. The table is then exactly full and nothing has been logged.
    int before = ScriptingClassLookupCallbackCount();
    LogCapture log;
    for (int i = before; i < 64; ++i)
        RegisterScriptingClassLookupCallbacks(NoLookup, NoLookup);
    EXPECT_EQ(0u, log.CountContaining("Callback registration failed. Increase kMaxCallback."));
    RegisterScriptingClassLookupCallbacks(NoLookup, NoLookup);
    EXPECT_EQ(64, ScriptingClassLookupCallbackCount());
    // A lower bound: the message must appear, but it may come more than once.
    EXPECT_LE(1u, log.CountContaining("Callback registration failed. Increase kMaxCallback."));
    // Clearing drops the real callbacks together with the dummies. GetCommonScriptingClassesImpl
    // has to register FillCommonScriptingClasses again, or common classes would no longer be
    // filled through the table.
    ClearScriptingClassLookupCallbacks();
    EXPECT_EQ(0, ScriptingClassLookupCallbackCount());
    GetCommonScriptingClassesImpl();
    EXPECT_TRUE(HasScriptingClassLookupCallback(FillCommonScriptingClasses));
}

TEST_F(ScriptingManagerTests, ScriptCachesStayUntilTheirLastOuterReference)
{
    const uint32_t hash = ComputeScriptCacheHash("ClassNotFound");
    MonoScriptCache* cache = MonoScriptCache::Create("ClassNotFound", nullptr, nullptr);
    EXPECT_EQ(cache, *m_Manager->RegisterScriptCache(cache));
    MonoScriptCache* second = MonoScriptCache::Create("ClassNotFound", nullptr, nullptr);
    // Both caches have the same name and a null class, so they share a key. Registering the second
    // answers the entry of the first, and the test gives up its own reference to the second.
    EXPECT_EQ(cache, *m_Manager->RegisterScriptCache(second));
    second->Release();
    EXPECT_EQ(cache, m_Manager->FindScriptCache(hash, nullptr));
    // This extra reference leaves a holder besides the table when ReleaseScriptCache runs.
    cache->Retain();
    // The table's entry is not the only reference: it stays.
    m_Manager->ReleaseScriptCache(cache);
    EXPECT_EQ(cache, m_Manager->FindScriptCache(hash, nullptr));
    // The last outer reference goes, and the table lets go too.
    cache->Release();
    EXPECT_EQ(nullptr, m_Manager->FindScriptCache(hash, nullptr));
    // Zero also shows that the second cache never got an entry of its own.
    EXPECT_EQ(0u, m_Manager->GetScriptCacheCount());
}

TEST_F(ScriptingManagerTests, WithoutAManagerLookupsSeeTheCoreLibraryOnly)
{
    // With the slot empty, core library classes are still found, but engine classes are not: those
    // need the manager.
    SetManagerInContext(kMonoManager, nullptr);
    EXPECT_NE(nullptr, FindScriptingClassQuiet("mscorlib.dll", "System", "Int32"));
    EXPECT_EQ(nullptr, FindScriptingClassQuiet("KemraEngine.dll", "KemraEngine", "Object"));
    SetManagerInContext(kMonoManager, m_Manager);
    EXPECT_EQ(EngineClass("Object"), FindScriptingClassQuiet("KemraEngine.dll", "KemraEngine", "Object"));
}

TEST_F(ScriptingManagerTests, HierarchyWalksStopWhereAsked)
{
    ScriptingClassPtr circle = covane::ClassFromFullName("Tests.Circle");
    ScriptingClassPtr shape = covane::ClassFromFullName("Tests.Shape");
    ScriptingMethod method;
    // With Tests.Shape as the limit the walk ends before it meets BaseOnly. A null limit lets it
    // go on up the bases, where the method is found.
    FindMethodInHierarchyUpTo(method, "BaseOnly", circle, shape);
    EXPECT_TRUE(method.IsNull());
    FindMethodInHierarchyUpTo(method, "BaseOnly", circle, nullptr);
    EXPECT_FALSE(method.IsNull());
    // The variable still holds the method found above, so a miss must reset it to null, not just
    // leave it alone.
    FindMethodInClassHierarchy(method, circle, "BaseOnly", kScriptingMethodDeclaredOnly);
    EXPECT_TRUE(method.IsNull());
    // Circle is not generic itself, so the walk ends where it starts.
    EXPECT_EQ(circle, FindFirstNonGenericBase(circle, nullptr));
    EXPECT_EQ(EngineClass("Camera"), FindEngineScriptClass("Camera"));
    EXPECT_EQ(nullptr, FindEngineClassDerivedFrom(4, covane::ClassFromFullName("Tests.Node")));
}

TEST_F(ScriptingManagerTests, AnotherManagerInSlotFiveIsNotTakenForOne)
{
    // Any other manager object: slot 5 is set by class, not checked on the way in.
    ::Object* placeholder = NewNative(::Object::StringToClassID("TimeManager"));
    ASSERT_NE(nullptr, placeholder);
    SetManagerInContext(kMonoManager, placeholder);
    // The wrong object has to read as no manager at all, so lookups behave as they do with an
    // empty slot.
    EXPECT_EQ(nullptr, GetScriptingManager());
    EXPECT_EQ(nullptr, FindScriptingClassQuiet("KemraEngine.dll", "KemraEngine", "Object"));
    // The real manager goes back first, so the slot never points at a destroyed object.
    SetManagerInContext(kMonoManager, m_Manager);
    DestroyNative(placeholder);
}
