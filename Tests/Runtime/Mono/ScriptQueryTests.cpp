/*
 * Checks the engine functions behind component lookup, object search, scriptable object creation,
 * destruction and script messages, those queued by plug-ins included. The tests build small game
 * object hierarchies, attach probe scripts by class name, call the native function directly and
 * compare either native pointers or the lines the probes recorded. One fixture clears the static
 * probe hooks and destroys recorded objects at tear-down; a second adds a fixed scene for the
 * component queries. The plug-in tests share one message queue, so those that count deliveries
 * mostly drain it and clear the recorded events before they send anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingComponentQueries.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingObjectQueries.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/iOS/KemraSendMessage.h"
#include "Runtime/iOS/PluginMessageQueue.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"
#include "Tests/Runtime/Mono/QueryProbes.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"
#include "Tests/Support/GameObjectChain.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"

using Kemra::GameObject;
using Lines = std::vector<std::string>;

namespace
{
// Tests cast the object made from this ID to Behaviour, and the queries for Behaviour expect to
// find it, so it has to name a class derived from Behaviour.
constexpr int kLightClassID = 108;

// Looks in one image and one namespace, so a class from elsewhere needs another helper, as
// StringType does for the core library.
ScriptingClassPtr EngineClass(const char* name)
{
    return ScriptingClassFromName(ScriptingOpenAssemblyImage("KemraEngine.dll"), "KemraEngine", name);
}

ScriptingObjectPtr TypeOf(ScriptingClassPtr klass)
{
    return ScriptingClassGetReflectionType(klass);
}

// The arguments are swapped compared with TestClass, which takes the namespace first; the name
// comes first here so that the namespace can default to none.
ScriptingObjectPtr TestType(const char* name, const char* nameSpace = "")
{
    return TypeOf(kemratests::TestClass(nameSpace, name));
}

ScriptingObjectPtr EngineType(const char* name)
{
    return TypeOf(EngineClass(name));
}

// A class with no tie to the engine's objects, for the tests in which a type has to be refused.
ScriptingObjectPtr StringType()
{
    return TypeOf(ScriptingClassFromName(ScriptingGetCorlib(), "System", "String"));
}

// Nothing is filtered or sorted: whatever pointer an element caches is pushed, null included.
// Comparing the result with an expected vector therefore checks count, order and identity in one
// step.
std::vector<::Object*> NativesOf(ScriptingArrayPtr array)
{
    std::vector<::Object*> natives;
    for (int i = 0; i < ScriptingArrayGetLengthOrZero(array); ++i)
        natives.push_back(static_cast<::Object*>(ScriptingObjectGetCachedPtr(ScriptingArrayGetPointer(array, i))));
    return natives;
}

// Keeps the texts in the order they were logged and drops mode and instance ID; a test that needs
// those reads the entries itself.
std::vector<std::string> Messages(const LogCapture& log)
{
    std::vector<std::string> messages;
    for (const LogCapture::Entry& entry : log.Entries())
        messages.push_back(entry.message);
    return messages;
}

// Scriptable objects are MonoBehaviour natives too, so they count here as well. The refusal tests
// compare this number before and after to show that a refused creation left no native object
// behind.
size_t LiveScriptComponents()
{
    ObjectArray behaviours;
    ::Object::FindObjectsOfClass(MonoBehaviour::kClassID, behaviours, false);
    return behaviours.size();
}

// Base fixture for the whole suite: it turns recorded events into short lines, adds components,
// and cleans up what the player loop fixture is not told about, such as scriptable objects, which
// have no game object to go with.
class ScriptQueryTests : public scriptloop::ScriptPlayerLoopFixture
{
protected:
    // Hooks go first, then the recorded objects, and the base fixture last, so that the
    // destruction here still runs while the base fixture is set up.
    void TearDown() override
    {
        // The hooks are static while some of them capture the fixture or a test's locals; one left
        // set would be called by a later test with captures that no longer exist.
        queryprobes::QueryActor::s_OnPing = nullptr;
        queryprobes::QueryA::s_OnTake = nullptr;
        // An object the test destroyed itself no longer resolves from its ID and is skipped, so
        // recording something and also destroying it does no harm.
        for (int32_t id : m_Created)
            if (::Object* object = ::Object::IDToPointer(id))
                DestroyObjectImmediate(object, true);
        ScriptPlayerLoopFixture::TearDown();
    }

    // What the probes recorded, without the frame and pass.
    Lines Received() const
    {
        Lines received;
        // Cuts behind the second slash. For a line shaped like "3/Update/Root.QueryA.Ping" the
        // inner find gives 1, the outer one 8, and substr(9) leaves "Root.QueryA.Ping". With fewer
        // than two slashes npos + 1 wraps to 0 and the line comes through whole.
        for (const std::string& line : Events())
            received.push_back(line.substr(line.find('/', line.find('/') + 1) + 1));
        return received;
    }

    // A native component of the class added to the game object.
    Kemra::Component& AddNative(GameObject& gameObject, int classID)
    {
        // The cast is not checked at run time, so classID must name a component class.
        auto* component =
            static_cast<Kemra::Component*>(CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject.AddComponentAndAwake(component);
        return *component;
    }

    // A script component of a class in a namespace, with a script asset of its own.
    MonoBehaviour& AddNamespacedScript(GameObject& gameObject, const char* nameSpace, const char* className)
    {
        ScriptingClassPtr klass = kemratests::TestClass(nameSpace, className);
        // A script asset already known for the class is reused; one is created just when the
        // lookup gives null, so adding the same class twice does not make a second asset.
        MonoScript* script = GetScriptingManager()->GetScriptForClass(klass);
        if (script == nullptr)
            script = MonoScript::CreateForClass(klass);
        auto* behaviour = static_cast<MonoBehaviour*>(
            CreateObjectFromClassID(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The script is set before the component is added and awoken, because the behaviour has to
        // know its class by the time it awakes.
        behaviour->SetScript(PPtr<MonoScript>(script));
        gameObject.AddComponentAndAwake(behaviour);
        return *behaviour;
    }

    // Destroyed at tear-down when still alive.
    ScriptingObjectPtr Owned(ScriptingObjectPtr object)
    {
        // Null passes through unrecorded, so a test can wrap a creation call directly and assert
        // on the result afterwards.
        if (object != nullptr)
            m_Created.push_back(ScriptingObjectGetInstanceID(object));
        return object;
    }

    // Instance IDs instead of pointers, since an entry may outlive its object. Tests also push
    // here directly when they hold a native object and no script object.
    std::vector<int32_t> m_Created;
};

// The query fixture: an active root with QueryA, its inactive child with
// QueryB (which implements IQueryMark), the child's grandchild with a Light,
// and a second active root with QueryA.
class ComponentQueryFixture : public ScriptQueryTests
{
protected:
    void SetUp() override
    {
        ScriptQueryTests::SetUp();
        root = &NewGameObject("Root");
        child = &NewGameObject("Child");
        grandchild = &NewGameObject("Grandchild");
        secondRoot = &NewGameObject("SecondRoot");
        // The links make one line, root to child to grandchild, while secondRoot stays apart and
        // shows that a search does not leave its own hierarchy.
        child->QueryTransform()->SetParent(root->QueryTransform());
        grandchild->QueryTransform()->SetParent(child->QueryTransform());
        rootA = &AddScript(*root, "QueryA");
        childB = &AddScript(*child, "QueryB");
        light = &AddNative(*grandchild, kLightClassID);
        secondA = &AddScript(*secondRoot, "QueryA");
        // Comes last so that childB and light are added while their game objects are still active.
        // It changes the child's own flag and leaves the grandchild's on, a difference the query
        // rows depend on.
        child->SetActive(false);
    }

    GameObject* root = nullptr;
    GameObject* child = nullptr;
    GameObject* grandchild = nullptr;
    GameObject* secondRoot = nullptr;
    MonoBehaviour* rootA = nullptr;
    MonoBehaviour* childB = nullptr;
    Kemra::Component* light = nullptr;
    MonoBehaviour* secondA = nullptr;
};

// Inflates the open List`1 with Component as its single type argument and makes a managed list of
// that type, the kind of list a script would hand in to be filled.
covane::ListObject* NewComponentList()
{
    covane::Class* component = EngineClass("Component");
    covane::Class* list =
        covane::ClassInflate(covane::ClassFromFullName("System.Collections.Generic.List`1"), &component, 1);
    return covane::ListNew(list);
}
}

// Each row is asked twice, once for the array and once for a single component, so the two forms
// cannot drift apart in order or in what they filter out.
TEST_F(ComponentQueryFixture, EachQueryHonoursActivityAndKind)
{
    struct Row
    {
        const char* name;
        GameObject* start;
        ScriptingObjectPtr type;
        bool recursive;
        bool upward;
        bool includeInactive;
        // In search order: downward from the start to its descendants, upward from the start to
        // the root. The first entry is also what the single query must return.
        std::vector<::Object*> expected;
    };
    // Two script classes, an interface and an engine class, so that the rows go through each of
    // the search kinds tested further down.
    ScriptingObjectPtr a = TestType("QueryA");
    ScriptingObjectPtr b = TestType("QueryB");
    ScriptingObjectPtr mark = TestType("IQueryMark");
    ScriptingObjectPtr behaviour = EngineType("Behaviour");
    // Activity is judged differently by direction. Going down, the start counts even when inactive
    // and the objects below it go by their own flag, so a search from child finds childB and also
    // light, whose game object is off just through its parent. Going up from grandchild, that same
    // light is left out unless inactive ones are asked for. An inactive object on the way up is
    // passed over but does not stop the climb, which is how rootA is still reached.
    const Row rows[] = {
        {"own components only", root, behaviour, false, false, false, {rootA}},
        {"own components of an inactive game object", child, b, false, false, false, {childB}},
        {"children skip the inactive subtree", root, behaviour, true, false, false, {rootA}},
        {"children with inactive ones", root, behaviour, true, false, true, {rootA, childB, light}},
        {"children by script class", root, b, true, false, false, {}},
        {"children by script class with inactive ones", root, b, true, false, true, {childB}},
        {"children by interface", root, mark, true, false, false, {}},
        {"children by interface with inactive ones", root, mark, true, false, true, {childB}},
        {"children from an inactive start", child, behaviour, true, false, false, {childB, light}},
        {"parents pass inactive ancestors", grandchild, behaviour, true, true, false, {rootA}},
        {"parents with inactive ones", grandchild, behaviour, true, true, true, {light, childB, rootA}},
        {"parents by script class", grandchild, a, true, true, false, {rootA}},
        {"parents by interface", grandchild, mark, true, true, true, {childB}},
        {"the other root is not searched", secondRoot, behaviour, true, false, true, {secondA}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GetComponentsArgs args;
        args.gameObject = row.start;
        args.type = row.type;
        args.recursive = row.recursive;
        args.upward = row.upward;
        args.includeInactive = row.includeInactive;
        args.useSearchType = true;
        ScriptingArrayPtr all = static_cast<ScriptingArrayPtr>(GetComponentsImplementation(args));
        EXPECT_EQ(row.expected, NativesOf(all));
        // With single set the return value is the component itself and no array, so it must not go
        // through the array cast used above.
        args.single = true;
        ScriptingObjectPtr first = GetComponentsImplementation(args);
        // Rows without a match get a null script object back and rely on its cached pointer
        // reading as null too.
        EXPECT_EQ(row.expected.empty() ? nullptr : row.expected[0], ScriptingObjectGetCachedPtr(first));
    }
}

// An engine class is searched by class ID, a script class and an interface by their script class,
// each with a kind of its own. The kind depends on the asked class alone and not on the game
// object.
TEST_F(ComponentQueryFixture, SearchKindsFollowTheAskedClass)
{
    const ComponentSearchKind engine = GetComponentSearchKind(EngineClass("Behaviour"));
    EXPECT_EQ(kComponentSearchClassID, engine.kind);
    EXPECT_EQ(8, engine.classID);
    EXPECT_EQ(kComponentSearchScriptClass, GetComponentSearchKind(kemratests::TestClass("", "QueryA")).kind);
    EXPECT_EQ(kComponentSearchInterface, GetComponentSearchKind(kemratests::TestClass("", "IQueryMark")).kind);
    // The type is left unset. A query without one must raise an exception in the script world
    // instead of answering null, which would look like "nothing found".
    GetComponentsArgs args;
    args.gameObject = root;
    const Raised raised = RaisedBy([&] { GetComponentsImplementation(args); });
    EXPECT_EQ("System.ArgumentException", raised.className);
    EXPECT_EQ("Type cannot be null.", raised.message);
}

// The flag changes the element class of the array and not what is found: the same QueryA component
// comes back in a QueryA[] or in a Component[]. Script code casting the array depends on this.
TEST_F(ComponentQueryFixture, TheArrayTypeIsTheAskedClassOnlyWhenAsked)
{
    GetComponentsArgs args;
    args.gameObject = root;
    args.type = TestType("QueryA");
    args.recursive = true;
    args.useSearchType = true;
    EXPECT_STREQ("QueryA[]",
        static_cast<ScriptingArrayPtr>(GetComponentsImplementation(args))->m_Class->fullName.c_str());
    args.useSearchType = false;
    EXPECT_STREQ("KemraEngine.Component[]",
        static_cast<ScriptingArrayPtr>(GetComponentsImplementation(args))->m_Class->fullName.c_str());
}

TEST_F(ComponentQueryFixture, AResultListIsReplacedOnlyWhenTooShort)
{
    covane::ListObject* list = NewComponentList();
    GetComponentsArgs args;
    args.gameObject = root;
    args.type = EngineType("Behaviour");
    args.recursive = true;
    args.includeInactive = true;
    args.resultList = list;
    // A managed list's enumerators compare this counter to notice a change during iteration, so
    // filling the list from native code has to raise it, here by one for each query.
    const int32_t version = list->_version;
    // With a result list the matches go into the list and the return value is null.
    EXPECT_EQ(nullptr, GetComponentsImplementation(args));
    ASSERT_EQ(3, list->_size);
    covane::Array* items = list->_items;
    // Three matches, rootA, childB and light, in an array exactly three long, with no spare
    // capacity as the list's own growth would leave.
    EXPECT_EQ(3u, covane::ArrayLength(items));
    EXPECT_EQ(version + 1, list->_version);
    EXPECT_EQ(light, ScriptingObjectGetCachedPtr(covane::ArrayGetObject(items, 2)));

    // Fewer matches: the same array, the tail cleared.
    args.includeInactive = false;
    GetComponentsImplementation(args);
    EXPECT_EQ(1, list->_size);
    EXPECT_EQ(items, list->_items);
    EXPECT_EQ(rootA, ScriptingObjectGetCachedPtr(covane::ArrayGetObject(items, 0)));
    // Slots beyond _size have to be null: a reference left there would keep an old component
    // reachable for the garbage collector though the list no longer shows it.
    EXPECT_EQ(nullptr, covane::ArrayGetObject(items, 1));
    EXPECT_EQ(nullptr, covane::ArrayGetObject(items, 2));
    EXPECT_EQ(version + 2, list->_version);

    // More matches than the array holds: a new one of exactly that length.
    AddScript(*root, "QueryB");
    AddScript(*root, "QueryA");
    AddScript(*root, "QueryA");
    // Own components now suffice: rootA and the three scripts just added make four behaviours, one
    // more than the three slots of the old array.
    args.recursive = false;
    GetComponentsImplementation(args);
    EXPECT_EQ(4, list->_size);
    EXPECT_NE(items, list->_items);
    EXPECT_EQ(4u, covane::ArrayLength(list->_items));
}

TEST_F(ComponentQueryFixture, ComponentsByName)
{
    // secondRoot now holds secondA, the derived script and the namespaced one, in this order. The
    // order decides the QueryA row, where both secondA and the derived script would match and the
    // earlier one wins.
    MonoBehaviour& derived = AddScript(*secondRoot, "QueryDerived");
    MonoBehaviour& named = AddNamespacedScript(*secondRoot, "QueryProbes", "QueryNamed");
    struct Row
    {
        GameObject* gameObject;
        const char* name;
        ::Object* expected;
    };
    // A name may be that of an engine class, base classes included, so "Behaviour" finds rootA. A
    // namespaced class is found by its full name or its bare name, but a wrong namespace in front
    // of the right name gives null, as does an empty name.
    const Row rows[] = {
        {grandchild, "Light", light},
        {child, "QueryB", childB},
        {child, "Light", nullptr},
        {root, "QueryB", nullptr},
        {root, "Transform", root->QueryTransform()},
        {root, "Behaviour", rootA},
        // A script class finds a component of a class derived from it.
        {secondRoot, "QueryDerived", &derived},
        {secondRoot, "QueryA", secondA},
        // No script of that name: the full class names of the components.
        {secondRoot, "QueryProbes.QueryNamed", &named},
        {secondRoot, "QueryNamed", &named},
        {secondRoot, "Other.QueryNamed", nullptr},
        {secondRoot, "", nullptr},
        {secondRoot, "NoSuchScript", nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Compares native pointers, so a row fails when another component of the same class is
        // returned.
        EXPECT_EQ(row.expected, ScriptingObjectGetCachedPtr(GetComponentByName(*row.gameObject, row.name)));
    }
}

// The downward search keeps its own stack: a chain far deeper than the native
// stack could take in recursion is searched to its last level.
TEST_F(ScriptQueryTests, TheDownwardSearchReachesTheEndOfAVeryDeepChain)
{
    constexpr int kDepth = 100000;
    const std::vector<GameObject*> chain = BuildGameObjectChain(kDepth);
    // Recorded by ID because the test takes the chain down itself at the end; tear-down then finds
    // nothing under this ID.
    m_Created.push_back(chain.front()->GetInstanceID());
    // The one match sits on the very last level, so neither the single nor the array query can
    // succeed before the search has gone all the way down.
    MonoBehaviour& deepest = AddScript(*chain.back(), "QueryA");
    GetComponentsArgs args;
    args.gameObject = chain.front();
    args.type = TestType("QueryA");
    args.recursive = true;
    args.single = true;
    args.useSearchType = true;
    // Compares the script objects themselves: the query must return the component's existing
    // instance and not a new wrapper for it.
    EXPECT_EQ(deepest.GetInstance(), GetComponentsImplementation(args));
    args.single = false;
    EXPECT_EQ(std::vector<::Object*>{&deepest}, NativesOf(static_cast<ScriptingArrayPtr>(GetComponentsImplementation(args))));
    DestroyObjectImmediate(chain.front(), false);
}

// ---- Finding objects of a type ----

TEST_F(ScriptQueryTests, FindObjectsOfTypeKeepsWhatEachModeAllows)
{
    GameObject& scene = NewGameObject("Scene");
    MonoBehaviour& sceneA = AddScript(scene, "QueryA");
    GameObject& inactive = NewGameObject("Inactive", false);
    MonoBehaviour& inactiveA = AddScript(inactive, "QueryA");
    GameObject& hidden = NewGameObject("Hidden");
    hidden.SetHideFlags(4);
    GameObject& asset = NewGameObject("Asset");
    asset.SetIsPersistent(1);
    // Creation by name looks among the known scripts, so the script asset has to exist before the
    // next line.
    ScriptFor("QueryData");
    ScriptingObjectPtr data = Owned(CreateScriptableObjectByName("QueryData"));
    // Stops here on failure, since the native pointer taken from this object is used throughout
    // the rest of the test.
    ASSERT_NE(nullptr, data);
    ::Object* dataNative = static_cast<::Object*>(ScriptingObjectGetCachedPtr(data));

    struct Row
    {
        const char* name;
        ::Object* object;
        // Indexed by the mode number in the loop below.
        bool kept[3];  // modes 0, 1, 2
    };
    // Mode 0 drops just the hidden object, mode 1 also drops persistent and inactive ones, and
    // mode 2 keeps each row. A component shares the fate of its game object; the scriptable object
    // has none and is kept in each mode.
    const Row rows[] = {
        {"scene object", &scene, {true, true, true}},
        {"its component", &sceneA, {true, true, true}},
        {"persistent asset", &asset, {true, false, true}},
        {"hide flag 4", &hidden, {false, false, true}},
        {"inactive game object", &inactive, {true, false, true}},
        {"its component", &inactiveA, {true, false, true}},
        {"scriptable object", dataNative, {true, true, true}},
    };
    for (int mode = 0; mode < 3; ++mode)
    {
        const std::vector<::Object*> found =
            NativesOf(FindAllObjectsOfType(EngineType("Object"), static_cast<FindObjectsMode>(mode)));
        // Asking for Object also returns things not listed in the rows, such as the transforms, so
        // the test checks whether each row's object is a member and does not compare the whole
        // result.
        const std::set<::Object*> kept(found.begin(), found.end());
        for (const Row& row : rows)
            EXPECT_EQ(row.kept[mode], kept.count(row.object) == 1) << row.name << " in mode " << mode;
        std::vector<int32_t> ids;
        for (::Object* object : found)
            ids.push_back(object->GetInstanceID());
        // Results come in ascending instance ID order, which makes them independent of how the
        // engine stores its objects.
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << mode;
    }
    asset.SetIsPersistent(0);

    // A script class: the array is of that class and holds only its objects.
    ScriptingArrayPtr scripts = FindAllObjectsOfType(TestType("QueryA"), kFindSceneObjects);
    EXPECT_STREQ("QueryA[]", scripts->m_Class->fullName.c_str());
    // inactiveA is of the same class but missing, because this mode leaves out objects on inactive
    // game objects.
    EXPECT_EQ(std::vector<::Object*>{&sceneA}, NativesOf(scripts));
    EXPECT_EQ(std::vector<::Object*>{dataNative}, NativesOf(FindAllObjectsOfType(TestType("QueryData"), kFindSceneObjects)));
}

TEST_F(ScriptQueryTests, FindObjectsOfTypeOverManyObjectsAnswersThemAllInOrder)
{
    // More candidates than the stack buffer takes.
    GameObject& holder = NewGameObject("Holder");
    // Even indices add QueryA and odd ones QueryB, so half of the 300 scripts, 150, match, and
    // each match has a non-match before it that the search has to step over.
    constexpr int kCount = 300;
    for (int i = 0; i < kCount; ++i)
        AddScript(holder, i % 2 == 0 ? "QueryA" : "QueryB");
    const std::vector<::Object*> found =
        NativesOf(FindAllObjectsOfType(TestType("QueryB"), kFindObjectsIncludingAssets));
    ASSERT_EQ(static_cast<size_t>(kCount / 2), found.size());
    // Strictly less, so an object listed twice fails just like one out of order.
    for (size_t i = 1; i < found.size(); ++i)
        EXPECT_LT(found[i - 1]->GetInstanceID(), found[i]->GetInstanceID());
}

// Both refusals return null and log one line each; no exception is raised.
TEST_F(ScriptQueryTests, FindObjectsOfTypeRefusesTypesOutsideTheEngineObjects)
{
    {
        // The inner block ends this capture before the next one starts, so each sees the message
        // of its own call and nothing else.
        LogCapture log;
        EXPECT_EQ(nullptr, FindAllObjectsOfType(nullptr, kFindSceneObjects));
        EXPECT_EQ(Lines{"FindAllObjectsOfType: Invalid Type"}, Messages(log));
    }
    LogCapture log;
    EXPECT_EQ(nullptr, FindAllObjectsOfType(StringType(), kFindSceneObjects));
    // The text carries the short class name, String, and not the name with its namespace.
    EXPECT_EQ(Lines{"FindAllObjectsOfType: The type has to be derived from KemraEngine.Object. Type is String."},
        Messages(log));
}

// ---- Scriptable objects ----

TEST_F(ScriptQueryTests, NewOfAScriptableObjectWarnsOnceAndGivesAWorkingObject)
{
    ScriptingClassPtr klass = kemratests::TestClass("", "QueryData");
    LogCapture log;
    // Two rounds show that the warning comes once for each object and is not held back after the
    // first one of a class.
    for (int i = 0; i < 2; ++i)
    {
        ScriptingObjectPtr object = ScriptingNewObject(klass);
        ASSERT_NE(nullptr, object);
        // Allocation alone leaves the script object without a native side. This call makes the
        // native object and ties the two together, so that afterwards each leads to the other.
        CreateScriptableObjectForNew(object);
        Owned(object);
        ASSERT_NE(0, ScriptingObjectGetInstanceID(object));
        auto* native = static_cast<MonoBehaviour*>(ScriptingObjectGetCachedPtr(object));
        ASSERT_NE(nullptr, native);
        EXPECT_EQ(object, native->GetInstance());
        // The same native class serves components and scriptable objects; the script type and the
        // missing game object tell them apart.
        EXPECT_EQ(MonoScriptCache::kScriptTypeScriptableObject, native->GetScriptType());
        EXPECT_EQ(nullptr, native->GetGameObjectPtr());
        // A bound object is left alone.
        CreateScriptableObjectForNew(object);
        // The second call must neither swap the native object nor warn again; the count of two
        // entries below, for four calls, checks the latter.
        EXPECT_EQ(native, ScriptingObjectGetCachedPtr(object));
    }
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    for (const LogCapture::Entry& entry : entries)
    {
        EXPECT_EQ("QueryData must be instantiated using the ScriptableObject.CreateInstance method instead of new "
                  "QueryData.",
            entry.message);
        EXPECT_EQ(512, entry.mode);
        EXPECT_EQ(0, entry.instanceID);
    }
    // Awoken bound: a scriptable object is named by its own (empty) name.
    EXPECT_EQ((Lines{".QueryData.Awake", ".QueryData.Awake"}), Received());
}

// Creation by name awakes the object without being asked, unlike creation from a type, which takes
// a flag for it.
TEST_F(ScriptQueryTests, CreateInstanceByNameMakesAnAwokenScriptableObject)
{
    ScriptFor("QueryData");
    ScriptingObjectPtr data = Owned(CreateScriptableObjectByName("QueryData"));
    ASSERT_NE(nullptr, data);
    auto* native = static_cast<MonoBehaviour*>(ScriptingObjectGetCachedPtr(data));
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(kemratests::TestClass("", "QueryData"), native->GetClass());
    EXPECT_EQ(1u, Received().size());
    // Expects this to be the sole QueryData in the world, which holds because the tests that
    // create one hand it to Owned for destruction.
    EXPECT_EQ(std::vector<::Object*>{native}, NativesOf(FindAllObjectsOfType(TestType("QueryData"), kFindSceneObjects)));
}

TEST_F(ScriptQueryTests, CreateInstanceByNameRefusals)
{
    // The script must exist so that the lookup by name succeeds and the refusal is about the
    // class, not about an unknown name.
    ScriptFor("QueryA");
    // A script whose class is not in any assembly.
    static MonoScript* ghost = [] {
        // This runs as the initialiser of a function-local static, so repeated runs of the test in
        // one process share a single script and register it once.
        auto* script = static_cast<MonoScript*>(
            CreateObjectFromClassID(MonoScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        script->Reset();
        script->Init("GhostData", "", kemratests::kAssembly, false);
        // Registration is what lets the lookup by name find the script; without it the third row
        // would get the error for an unknown name.
        GetScriptingManager()->RegisterScript(*script);
        script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return script;
    }();
    // The third row rests on this: the script is there but resolves to no class.
    ASSERT_EQ(nullptr, ghost->GetClass());
    struct Row
    {
        const char* name;
        const char* error;
    };
    // One row for each point at which creation by name can stop: the class has the wrong base, the
    // name is unknown, or the script has no class.
    const Row rows[] = {
        {"QueryA", "Instance of QueryA couldn't be created. The the script class needs to derive from ScriptableObject."},
        {"NoSuchScript", "Instance of NoSuchScript couldn't be created because there is no script with that name."},
        {"GhostData", "Instance of GhostData couldn't be created. All script needs to successfully compile first!"},
    };
    // Taken before the loop and compared after it, so a native object made and then abandoned in
    // any row would show.
    const size_t before = LiveScriptComponents();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LogCapture log;
        EXPECT_EQ(nullptr, CreateScriptableObjectByName(row.name));
        EXPECT_EQ(Lines{row.error}, Messages(log));
    }
    EXPECT_EQ(before, LiveScriptComponents());
}

// Only a scriptable object's class carries the engine object's fields that
// binding writes: any other class is refused before a native object exists.
TEST_F(ScriptQueryTests, CreateInstanceFromTypeRefusesClassesThatAreNoScriptableObjects)
{
    struct Row
    {
        const char* name;
        ScriptingObjectPtr type;
        const char* error;
    };
    // The abstract class gets the same text as the classes with a wrong base, so the message alone
    // does not tell the two cases apart.
    const Row rows[] = {
        {"component script", TestType("QueryA"),
            "Instance of QueryA couldn't be created. The the script class needs to derive from ScriptableObject."},
        {"System.String", StringType(),
            "Instance of String couldn't be created. The the script class needs to derive from ScriptableObject."},
        {"abstract scriptable object", TestType("QueryAbstractData"),
            "Instance of QueryAbstractData couldn't be created. The the script class needs to derive from "
            "ScriptableObject."},
    };
    const size_t before = LiveScriptComponents();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LogCapture log;
        EXPECT_EQ(nullptr, CreateScriptableObjectFromType(row.type, true));
        EXPECT_EQ(Lines{row.error}, Messages(log));
    }
    EXPECT_EQ(before, LiveScriptComponents());
    // A null type is refused without a log entry, unlike in FindAllObjectsOfType, which reports
    // it.
    LogCapture log;
    EXPECT_EQ(nullptr, CreateScriptableObjectFromType(nullptr, true));
    EXPECT_EQ(0u, log.Count());
}

TEST_F(ScriptQueryTests, CreateInstanceFromTypeAwakesOnlyWhenAsked)
{
    ScriptingObjectPtr quiet = Owned(CreateScriptableObjectFromType(TestType("QueryData"), false));
    ASSERT_NE(nullptr, quiet);
    // Without the flag the object is created but Awake is not run, so nothing has been recorded
    // yet.
    EXPECT_TRUE(Received().empty());
    ScriptingObjectPtr awoken = Owned(CreateScriptableObjectFromType(TestType("QueryData"), true));
    ASSERT_NE(nullptr, awoken);
    // One line for two objects: creating the second awakes that one and does not catch up on the
    // first.
    EXPECT_EQ(1u, Received().size());
    auto* native = static_cast<MonoBehaviour*>(ScriptingObjectGetCachedPtr(awoken));
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(awoken, native->GetInstance());
    EXPECT_EQ(MonoScriptCache::kScriptTypeScriptableObject, native->GetScriptType());
}

// ---- Destruction ----

TEST_F(ScriptQueryTests, DestroyWithoutDelayDisablesTheObjectsAndChildrensBehavioursAtOnce)
{
    GameObject& top = NewGameObject("Top");
    GameObject& middle = NewGameObject("Middle");
    GameObject& bottom = NewGameObject("Bottom");
    middle.QueryTransform()->SetParent(top.QueryTransform());
    bottom.QueryTransform()->SetParent(middle.QueryTransform());
    MonoBehaviour& topA = AddScript(top, "QueryA");
    Kemra::Component& topLight = AddNative(top, kLightClassID);
    MonoBehaviour& middleA = AddScript(middle, "QueryA");
    MonoBehaviour& bottomA = AddScript(bottom, "QueryA");
    // Taken while the object is alive, because after the frame below the reference must not be
    // used any more.
    const int32_t topID = top.GetInstanceID();

    // A destroy without delay works in two steps: behaviours are disabled inside the call, and the
    // objects themselves go when the frame runs.
    DestroyObjectFromScript(topID, 0.0f);
    EXPECT_FALSE(topA.GetEnabled());
    EXPECT_FALSE(static_cast<Behaviour&>(topLight).GetEnabled());
    EXPECT_FALSE(middleA.GetEnabled());
    // Disabling reaches the object itself and its direct children. The bottom object is two levels
    // down, so its script stays enabled until it is destroyed with the rest.
    EXPECT_TRUE(bottomA.GetEnabled());
    // The object still resolves here, so script code that runs after the call in the same frame
    // can go on using it.
    EXPECT_NE(nullptr, ::Object::IDToPointer(topID));
    RunFrames(1);
    EXPECT_EQ(nullptr, ::Object::IDToPointer(topID));
}

TEST_F(ScriptQueryTests, DestroyWithoutDelayDisablesABehaviourItself)
{
    GameObject& holder = NewGameObject("Holder");
    MonoBehaviour& a = AddScript(holder, "QueryA");
    MonoBehaviour& b = AddScript(holder, "QueryB");
    const int32_t id = a.GetInstanceID();
    // A negative delay counts as none. The target here is a component, so just that one is
    // disabled and destroyed, and its neighbour on the same game object stays as it was.
    DestroyObjectFromScript(id, -1.0f);
    EXPECT_FALSE(a.GetEnabled());
    EXPECT_TRUE(b.GetEnabled());
    RunFrames(1);
    EXPECT_EQ(nullptr, ::Object::IDToPointer(id));
    EXPECT_EQ(&b, DynamicCastToBehaviour(b.GetInstanceID()));
    // The ID of a game object gives null instead of being taken for a behaviour.
    EXPECT_EQ(nullptr, DynamicCastToBehaviour(holder.GetInstanceID()));
}

TEST_F(ScriptQueryTests, DestroyWithADelayChangesNothingBeforeItIsDue)
{
    GameObject& top = NewGameObject("Top");
    MonoBehaviour& a = AddScript(top, "QueryA");
    const int32_t id = top.GetInstanceID();
    // With a delay nothing is disabled early. The frame counts below work out at 1/64 s a frame,
    // so 0.5 s falls at frame 32: after the first 24 frames and within the following 16.
    DestroyObjectFromScript(id, 0.5f);
    EXPECT_TRUE(a.GetEnabled());
    RunFrames(24);  // 0.375 s
    ASSERT_NE(nullptr, ::Object::IDToPointer(id));
    EXPECT_TRUE(a.GetEnabled());
    RunFrames(16);  // 0.625 s
    EXPECT_EQ(nullptr, ::Object::IDToPointer(id));
}

TEST_F(ScriptQueryTests, DestroyIgnoresDeadObjectsAndIsRefusedInEditMode)
{
    // A script object outlives its native object (the binding passes its ID,
    // which destruction clears); a stale ID resolves to nothing.
    GameObject& gone = NewGameObject("Gone");
    const int32_t goneID = gone.GetInstanceID();
    // The script object has to be fetched before the native one is destroyed, as it is the
    // survivor this test passes on.
    ScriptingObjectPtr goneScript = ScriptingObjectFromNative(&gone);
    DestroyObjectImmediate(&gone, false);
    {
        LogCapture log;
        DestroyObjectFromScript(goneID, 0.0f);
        DestroyObjectFromScript(ScriptingObjectGetInstanceID(goneScript), 0.0f);
        DestroyObjectFromScript(0, 0.0f);
        // Runs a frame before the log is checked, so that anything wrongly queued by the calls
        // above would have its chance to complain.
        RunFrames(1);
        EXPECT_EQ(0u, log.Count());
    }
    GameObject& kept = NewGameObject("Kept");
    MonoBehaviour& a = AddScript(kept, "QueryA");
    // Edit mode is on just for the one call. Play mode returns before the frame is run, so a
    // destruction that had been queued despite the refusal would still be carried out and caught
    // by the last check.
    SetWorldPlaying(false);
    LogCapture log;
    DestroyObjectFromScript(kept.GetInstanceID(), 0.0f);
    SetWorldPlaying(true);
    EXPECT_EQ(Lines{"Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                    "really want to destroy something in edit mode. Since this will destroy objects permanently."},
        Messages(log));
    // The refusal comes before anything is disabled, not just before the object would be
    // destroyed.
    EXPECT_TRUE(a.GetEnabled());
    RunFrames(1);
    EXPECT_NE(nullptr, ::Object::IDToPointer(kept.GetInstanceID()));
}

// ---- Messages ----

TEST_F(ComponentQueryFixture, AnInactiveGameObjectGetsNoMessage)
{
    // The child has a script that answers Ping elsewhere in these tests, so false is due to its
    // being inactive. The result tells whether some script received the message.
    EXPECT_FALSE(SendMessageToGameObject(*child, "Ping", nullptr));
    EXPECT_FALSE(SendMessageToGameObject(*grandchild, "Ping", nullptr));
    EXPECT_FALSE(SendMessageToGameObject(*root, "NoSuchMethod", nullptr));
    EXPECT_TRUE(Received().empty());
    EXPECT_TRUE(SendMessageFromScript(*root, ScriptingStringNew("Ping"), nullptr));
    EXPECT_EQ(Lines{"Root.QueryA.Ping"}, Received());
    // A null method name gives false and records nothing.
    EXPECT_FALSE(SendMessageFromScript(*root, nullptr, nullptr));
    // The hierarchy forms pass over the inactive child and grandchild.
    ClearEvents();
    EXPECT_TRUE(BroadcastMessageFromScript(*root, ScriptingStringNew("Ping"), nullptr));
    // Sending upwards starts at an inactive object, passes its inactive parent and still reaches
    // the root, so one Ping comes from this call and one from the broadcast above.
    EXPECT_TRUE(SendMessageUpwardsFromScript(*grandchild, ScriptingStringNew("Ping"), nullptr));
    EXPECT_FALSE(BroadcastMessageFromScript(*child, ScriptingStringNew("Ping"), nullptr));
    EXPECT_EQ((Lines{"Root.QueryA.Ping", "Root.QueryA.Ping"}), Received());
}

TEST_F(ScriptQueryTests, EveryScriptOfEveryClassReceivesInComponentOrderWhetherItsClassRepeatsOrNot)
{
    GameObject& target = NewGameObject("Target");
    // Seven scripts but six answers to Ping: QueryNamed has none and is passed over without
    // disturbing the order. QueryA stands twice in a row and once more after other classes, so
    // whatever is looked up for a class must still be applied to the right component.
    for (const char* script : {"QueryA", "QueryA", "QueryProbes.QueryNamed", "QueryDerived", "QueryA", "QueryB", "QueryB"})
        AddScript(target, script);
    EXPECT_TRUE(SendMessageToGameObject(target, "Ping", nullptr));
    EXPECT_EQ((Lines{"Target.QueryA.Ping", "Target.QueryA.Ping", "Target.QueryDerived.Ping", "Target.QueryA.Ping",
                  "Target.QueryB.Ping", "Target.QueryB.Ping"}),
        Received());
    ClearEvents();
    // Only QueryA and the class derived from it take a text.
    EXPECT_TRUE(SendMessageToGameObject(target, "Take", ScriptingStringNew("x")));
    EXPECT_EQ((Lines{"Target.QueryA.Take x", "Target.QueryA.Take x", "Target.QueryDerived.Take x",
                  "Target.QueryA.Take x"}),
        Received());
    ClearEvents();
    // None of the scripts here receives Routine, so the send reports false.
    EXPECT_FALSE(SendMessageToGameObject(target, "Routine", nullptr));
    EXPECT_EQ(Lines{}, Received());
}

TEST_F(ScriptQueryTests, AComponentAddedByAReceiverIsSentTheMessageToo)
{
    GameObject& target = NewGameObject("Target");
    AddScript(target, "QueryActor");
    queryprobes::QueryActor::s_OnPing = [this](MonoBehaviour& self) {
        queryprobes::QueryActor::s_OnPing = nullptr;
        AddScript(*self.GetGameObjectPtr(), "QueryA");
    };
    EXPECT_TRUE(SendMessageToGameObject(target, "Ping", nullptr));
    // The send keeps looking at the game object's components as they are now, so the script
    // appended while the first one was handling Ping gets its turn as well.
    EXPECT_EQ((Lines{"Target.QueryActor.Ping", "Target.QueryA.Ping"}), Received());
}

TEST_F(ScriptQueryTests, AReceiverThatDestroysItsGameObjectEndsTheSend)
{
    GameObject& target = NewGameObject("Target");
    AddScript(target, "QueryActor");
    AddScript(target, "QueryA");
    // Needed for the check afterwards, when the reference no longer points to a live object.
    const int32_t id = target.GetInstanceID();
    queryprobes::QueryActor::s_OnPing = [](MonoBehaviour& self) {
        DestroyObjectImmediate(self.GetGameObjectPtr(), false);
    };
    // Still true, because one script had received the message before its game object went.
    EXPECT_TRUE(SendMessageToGameObject(target, "Ping", nullptr));
    EXPECT_EQ(nullptr, ::Object::IDToPointer(id));
    // The QueryA script came second and was destroyed with the game object, so it must not be
    // called.
    EXPECT_EQ(Lines{"Target.QueryActor.Ping"}, Received());
}

// A message sent again reaches what the game object's scripts are now:
// components destroyed, scripts added and given another class since the last send,
// receivers that add a receiver or send messages to other game objects while
// a send goes on, and one that destroys its game object.
TEST_F(ScriptQueryTests, AMessageSentAgainFollowsEveryChangeOfTheScripts)
{
    GameObject& target = NewGameObject("Target");
    // Added before the scripts so that destroying it later shifts the index of each of them, which
    // any remembered position has to survive.
    Kemra::Component& light = AddNative(target, kLightClassID);
    AddScript(target, "QueryActor");
    MonoBehaviour& b = AddScript(target, "QueryB");
    // Each answer is asked for twice: the second send is the one that may
    // go by what the first found. Nothing is logged: no call is refused.
    const auto sendTwice = [&](const Lines& expected, const char* step) {
        for (int send = 0; send < 2; ++send)
        {
            // Events and log start afresh for each send, so a failure names the very send that
            // went wrong.
            ClearEvents();
            LogCapture log;
            EXPECT_TRUE(SendMessageToGameObject(target, "Ping", nullptr));
            EXPECT_EQ(expected, Received()) << step << ", send " << send;
            EXPECT_EQ(Lines{}, Messages(log)) << step << ", send " << send;
        }
    };
    sendTwice({"Target.QueryActor.Ping", "Target.QueryB.Ping"}, "two scripts");
    // A component before them goes: the scripts move up the list.
    DestroyObjectImmediate(&light, false);
    sendTwice({"Target.QueryActor.Ping", "Target.QueryB.Ping"}, "a native component destroyed");

    AddScript(target, "QueryA");
    sendTwice({"Target.QueryActor.Ping", "Target.QueryB.Ping", "Target.QueryA.Ping"}, "one added");

    DestroyObjectImmediate(&b, false);
    sendTwice({"Target.QueryActor.Ping", "Target.QueryA.Ping"}, "one destroyed");

    // The first script given a class without the method, then its own back:
    // the list stays as it was.
    auto& actor = static_cast<MonoBehaviour&>(*target.GetComponentPtrAtIndex(1));
    // The transform is at index 0 and the light is gone, so the actor is at index 1; the assertion
    // guards this assumption before its class is changed.
    ASSERT_EQ(actor.GetScriptClassName(), "QueryActor");
    // The change happens in place: same components, same count, same order. Anything remembered
    // from the last send has to notice the new class by itself, or it would call a method the
    // script no longer has.
    actor.SetScript(PPtr<MonoScript>(&ScriptFor("QueryProbes.QueryNamed")));
    sendTwice({"Target.QueryA.Ping"}, "another class");
    actor.SetScript(PPtr<MonoScript>(&ScriptFor("QueryActor")));
    sendTwice({"Target.QueryActor.Ping", "Target.QueryA.Ping"}, "its class back");

    // The first receiver sends Ping to four other game objects, then adds a
    // receiver: the rest of this send still reaches the script after it and
    // the one added.
    std::vector<GameObject*> others;
    for (const char* name : {"One", "Two", "Three", "Four"})
    {
        // Each of these has one script of a class that target had too, so the nested sends look up
        // the same message for a class already seen.
        others.push_back(&NewGameObject(name));
        AddScript(*others.back(), "QueryB");
    }
    queryprobes::QueryActor::s_OnPing = [this, &others](MonoBehaviour& self) {
        queryprobes::QueryActor::s_OnPing = nullptr;
        for (GameObject* other : others)
            SendMessageToGameObject(*other, "Ping", nullptr);
        AddScript(*self.GetGameObjectPtr(), "QueryB");
    };
    ClearEvents();
    EXPECT_TRUE(SendMessageToGameObject(target, "Ping", nullptr));
    // A nested send runs to its end before the outer one goes on, so the four other objects appear
    // between the actor and the scripts after it. The QueryB added in the middle comes last.
    EXPECT_EQ((Lines{"Target.QueryActor.Ping", "One.QueryB.Ping", "Two.QueryB.Ping", "Three.QueryB.Ping",
                  "Four.QueryB.Ping", "Target.QueryA.Ping", "Target.QueryB.Ping"}),
        Received());

    // Confirms that the script added during a send is a regular receiver from then on.
    sendTwice({"Target.QueryActor.Ping", "Target.QueryA.Ping", "Target.QueryB.Ping"}, "three scripts");
    const int32_t id = target.GetInstanceID();
    // Destroys the game object in the middle of a send again, this time after the same message has
    // been sent to it repeatedly.
    queryprobes::QueryActor::s_OnPing = [](MonoBehaviour& self) {
        DestroyObjectImmediate(self.GetGameObjectPtr(), false);
    };
    ClearEvents();
    EXPECT_TRUE(SendMessageToGameObject(target, "Ping", nullptr));
    EXPECT_EQ(nullptr, ::Object::IDToPointer(id));
    EXPECT_EQ(Lines{"Target.QueryActor.Ping"}, Received());
}

TEST_F(ScriptQueryTests, AnEnumeratorResultRunsAsACoroutine)
{
    GameObject& target = NewGameObject("Target");
    AddScript(target, "QueryActor");
    EXPECT_TRUE(SendMessageToGameObject(target, "Routine", nullptr));
    // The part up to the first yield runs inside the send itself, before any frame has passed.
    EXPECT_EQ(Lines{"Target.QueryActor.Routine step 1"}, Received());
    // The remaining steps belong to the player loop: three frames are enough for two more of them.
    RunFrames(3);
    EXPECT_EQ((Lines{"Target.QueryActor.Routine step 1", "Target.QueryActor.Routine step 2",
                  "Target.QueryActor.Routine step 3"}),
        Received());
}

TEST_F(ScriptQueryTests, AQueuedPluginMessageReachesItsMethod)
{
    GameObject& target = NewGameObject("PluginTarget");
    AddScript(target, "QueryA");
    AddScript(target, "QueryB");
    PluginMessageQueue& queue = GetPluginMessageQueue();
    queue.Post("PluginTarget", "Take", "hello");
    queue.Post("PluginTarget", "NoSuchMethod", "x");
    queue.Post("NoSuchObject", "Take", "x");
    LogCapture log;
    // The count is of messages whose game object was found. The one for a missing method is
    // included, the one for a missing object is not, which makes two out of three.
    EXPECT_EQ(2, queue.Deliver());
    // QueryB is on the same game object but has no method taking a text, so there is a single
    // line.
    EXPECT_EQ(Lines{"PluginTarget.QueryA.Take hello"}, Received());
    EXPECT_EQ((Lines{"SendMessage: object PluginTarget does not have receiver for function NoSuchMethod!\n",
                  "SendMessage: object NoSuchObject not found!\n"}),
        Messages(log));
}

// What a plug-in sends through its entry reaches the script component of the
// game object it names, with the plug-in's text, at the next delivery.
TEST_F(ScriptQueryTests, APluginsMessageReachesTheReceiverOfTheNamedGameObject)
{
    GameObject& target = NewGameObject("Listener");
    AddScript(target, "QueryA");
    GameObject& bystander = NewGameObject("Bystander");
    AddScript(bystander, "QueryA");
    PluginMessageQueue& queue = GetPluginMessageQueue();
    // The queue is shared by the whole process; draining it first keeps leftovers out of the count
    // below.
    queue.Deliver();
    ClearEvents();
    KemraSendMessage("Listener", "Take", "from the plug-in");
    // Sending just queues: no script runs before the delivery.
    EXPECT_TRUE(Received().empty());
    LogCapture log;
    EXPECT_EQ(1, queue.Deliver());
    EXPECT_EQ(Lines{"Listener.QueryA.Take from the plug-in"}, Received());
    EXPECT_EQ(0u, log.Count());
}

TEST_F(ScriptQueryTests, APluginsMessageToAMissingMethodIsLogged)
{
    GameObject& target = NewGameObject("Listener");
    AddScript(target, "QueryB");
    PluginMessageQueue& queue = GetPluginMessageQueue();
    queue.Deliver();
    ClearEvents();
    KemraSendMessage("Listener", "Take", "lost");
    LogCapture log;
    // Counts as delivered although no method took it, because the game object exists.
    EXPECT_EQ(1, queue.Deliver());
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(Lines{"SendMessage: object Listener does not have receiver for function Take!\n"}, Messages(log));
}

// A receiver that throws is logged with its exception; the messages queued
// after it are delivered in the same pass.
TEST_F(ScriptQueryTests, AReceiverThatThrowsIsLoggedAndLaterMessagesArrive)
{
    GameObject& failing = NewGameObject("Failing");
    AddScript(failing, "QueryActor");
    GameObject& listener = NewGameObject("Listener");
    AddScript(listener, "QueryA");
    PluginMessageQueue& queue = GetPluginMessageQueue();
    queue.Deliver();
    ClearEvents();
    KemraSendMessage("Failing", "Take", "first");
    KemraSendMessage("Listener", "Take", "second");
    KemraSendMessage("Failing", "Take", "third");
    KemraSendMessage("Listener", "Take", "fourth");
    LogCapture log;
    // Two of the four receivers throw, and still each message counts and the queue runs to its
    // end.
    EXPECT_EQ(4, queue.Deliver());
    EXPECT_EQ((Lines{"Failing.QueryActor.Take first", "Listener.QueryA.Take second", "Failing.QueryActor.Take third",
                  "Listener.QueryA.Take fourth"}),
        Received());
    // Matches a part of the entry, so further text around the exception does not matter.
    EXPECT_EQ(1u, log.CountContaining("InvalidOperationException: QueryActor.Take refused first"));
    EXPECT_EQ(1u, log.CountContaining("InvalidOperationException: QueryActor.Take refused third"));
    // A receiver that threw did receive the message, so it must not be reported as missing as
    // well.
    EXPECT_EQ(0u, log.CountContaining("does not have receiver"));
    EXPECT_EQ(0u, queue.GetQueuedCount());
}

namespace
{
PluginMessageValue IntegerValue(int32_t value)
{
    PluginMessageValue result;
    result.type = PluginMessageValue::kTypeInteger;
    result.integerValue = value;
    return result;
}

PluginMessageValue ArrayValue(std::vector<PluginMessageValue> children)
{
    PluginMessageValue result;
    result.type = PluginMessageValue::kTypeArray;
    result.children = std::move(children);
    return result;
}

// `levels` arrays, each holding the next; the innermost holds the integer 1.
PluginMessageValue NestedArrays(int levels)
{
    // With levels at 0 the plain integer comes back; with 2 it is an array holding an array
    // holding 1.
    PluginMessageValue value = IntegerValue(1);
    for (int i = 0; i < levels; ++i)
        value = ArrayValue({value});
    return value;
}

// Builds the text the probe records for such nesting from the inside out: 2 and "int 1" give
// "array[1](array[1](int 1))".
std::string NestedSpelling(int arrays, const std::string& innermost)
{
    std::string text = innermost;
    for (int i = 0; i < arrays; ++i)
        text = "array[1](" + text + ")";
    return text;
}
}

// Each kind of value a plug-in sends reaches the receiver as its script
// object; past ten nested conversions a value arrives as null.
TEST_F(ScriptQueryTests, PluginMessageValuesArriveAsTheirScriptObjects)
{
    GameObject& target = NewGameObject("Values");
    AddScript(target, "QueryA");
    PluginMessageValue floatValue;
    floatValue.type = PluginMessageValue::kTypeFloat;
    floatValue.floatValue = 1.5f;
    PluginMessageValue textValue;
    textValue.type = PluginMessageValue::kTypeText;
    textValue.text = PluginMessageText("abc");
    // The explicit length cuts the text to its first three characters, so it has to arrive as
    // "abc" and not run on to the terminator.
    PluginMessageValue counted;
    counted.type = PluginMessageValue::kTypeText;
    counted.text = PluginMessageText("abcdef", 3);
    // No text is ever set. The receiver gets an empty string and not null, hence the spelling that
    // ends in a space.
    PluginMessageValue nullText;
    nullText.type = PluginMessageValue::kTypeText;
    PluginMessageValue other;
    // A type the conversion does not know. Its integer must be ignored: inside an array the value
    // becomes null, and as a whole argument it counts as none.
    other.type = 9;
    other.integerValue = 5;
    // The last two rows share a spelling. With ten arrays the integer is the eleventh conversion
    // and becomes null; with eleven arrays the innermost array is the eleventh and becomes null in
    // its place. Both read as ten arrays around a null.
    const struct
    {
        PluginMessageValue value;
        std::string spelled;
    } cases[] = {
        {IntegerValue(7), "int 7"},
        {floatValue, "float 1.5"},
        {textValue, "string abc"},
        {counted, "string abc"},
        {nullText, "string "},
        {ArrayValue({IntegerValue(1), other, textValue}), "array[3](int 1, null, string abc)"},
        {ArrayValue({}), "array[0]()"},
        // Ten conversions: nine arrays and the integer.
        {NestedArrays(9), NestedSpelling(9, "int 1")},
        {NestedArrays(10), NestedSpelling(10, "null")},
        {NestedArrays(11), NestedSpelling(10, "null")},
    };
    PluginMessageQueue& queue = GetPluginMessageQueue();
    queue.Deliver();
    ClearEvents();
    Lines expected;
    for (const auto& c : cases)
    {
        PluginMessage message;
        message.objectName = PluginMessageText("Values");
        message.methodName = PluginMessageText("TakeValue");
        message.argument = c.value;
        queue.Post(message);
        // Collected alongside the posts, so the comparison also checks that messages are delivered
        // in the order they were queued.
        expected.push_back("Values.QueryA.TakeValue " + c.spelled);
    }
    // A value of another type is no argument: the method without one receives it.
    PluginMessage noArgument;
    noArgument.objectName = PluginMessageText("Values");
    noArgument.methodName = PluginMessageText("Ping");
    noArgument.argument = other;
    queue.Post(noArgument);
    expected.push_back("Values.QueryA.Ping");
    LogCapture log;
    // Ten cases and the message without an argument, eleven in all.
    EXPECT_EQ((int)std::size(cases) + 1, queue.Deliver());
    EXPECT_EQ(expected, Received());
    EXPECT_EQ(0u, log.Count());
}

TEST_F(ScriptQueryTests, PluginMessageRecordsAreDeepCopies)
{
    PluginMessage message;
    message.objectName = PluginMessageText("Owner");
    message.argument = ArrayValue({IntegerValue(3)});
    // A text on an integer value is unusual, but it shows that a copy carries each field and not
    // just the one the type selects.
    message.argument.children[0].text = PluginMessageText("kept");
    PluginMessage copy = message;
    // The original is changed after the copy; if the two shared a buffer or the children, the copy
    // would show the change.
    message.argument.children[0].text = PluginMessageText("changed");
    message.objectName = PluginMessageText(nullptr);
    EXPECT_STREQ("Owner", copy.objectName.CString());
    EXPECT_STREQ("kept", copy.argument.children[0].text.GetBytes());
    EXPECT_NE(copy.argument.children[0].text.GetBytes(), message.argument.children[0].text.GetBytes());
    EXPECT_EQ(0u, message.objectName.GetLength());
    // A text made from null keeps null bytes and length 0, yet CString still gives an empty string
    // that can be printed.
    EXPECT_EQ(nullptr, message.objectName.GetBytes());
    EXPECT_STREQ("", message.objectName.CString());
}

// A receiver that waits for a plug-in thread which sends: the sender does
// not wait for the delivery, and its message arrives in the same pass.
TEST_F(ScriptQueryTests, AMessageSentByAThreadTheReceiverWaitsForArrivesInTheSameDelivery)
{
    GameObject& target = NewGameObject("Waiter");
    AddScript(target, "QueryA");
    PluginMessageQueue& queue = GetPluginMessageQueue();
    queue.Deliver();
    ClearEvents();
    queryprobes::QueryA::s_OnTake = [](const std::string& text) {
        // Reacts to the first text only. Otherwise the message from the thread would start another
        // thread, and the delivery would never come to an end.
        if (text != "first")
            return;
        std::thread sender([] { KemraSendMessage("Waiter", "Take", "from the thread"); });
        // The main thread waits here in the middle of a delivery. If sending waited for that
        // delivery, or if the queue held a lock while it called receivers, the two threads would
        // block each other for good.
        sender.join();
    };
    KemraSendMessage("Waiter", "Take", "first");
    // The message from the thread joins a delivery already under way, so one call handles both.
    EXPECT_EQ(2, queue.Deliver());
    EXPECT_EQ((Lines{"Waiter.QueryA.Take first", "Waiter.QueryA.Take from the thread"}), Received());
    EXPECT_EQ(0u, queue.GetQueuedCount());
}

// A message sent from inside a receiver on the main thread is delivered in
// the same frame; after delivery the queue is empty though every message failed.
TEST_F(ScriptQueryTests, MessagesSentDuringADeliveryArriveInItAndFailuresStillEmptyTheQueue)
{
    GameObject& target = NewGameObject("Echo");
    AddScript(target, "QueryA");
    PluginMessageQueue& queue = GetPluginMessageQueue();
    queue.Deliver();
    ClearEvents();
    queryprobes::QueryA::s_OnTake = [](const std::string& text) {
        // Answers "ping" only, so the "pong" it sends does not set off another reply.
        if (text == "ping")
            KemraSendMessage("Echo", "Take", "pong");
    };
    KemraSendMessage("Echo", "Take", "ping");
    EXPECT_EQ(2, queue.Deliver());
    EXPECT_EQ((Lines{"Echo.QueryA.Take ping", "Echo.QueryA.Take pong"}), Received());

    LogCapture log;
    // An empty name is handled as an object that is not found, which leaves two spaces in the
    // logged text.
    KemraSendMessage("", "Take", "x");
    KemraSendMessage("Nobody", "Take", "x");
    KemraSendMessage("Echo", "Missing", "x");
    // One of three: just the last message names an existing game object. The failed ones are taken
    // off the queue too and are not tried again.
    EXPECT_EQ(1, queue.Deliver());
    EXPECT_EQ(0u, queue.GetQueuedCount());
    EXPECT_EQ((Lines{"SendMessage: object  not found!\n", "SendMessage: object Nobody not found!\n",
                  "SendMessage: object Echo does not have receiver for function Missing!\n"}),
        Messages(log));
}
