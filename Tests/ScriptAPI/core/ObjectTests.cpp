/*
 * Checks the script side of engine objects: comparison, cloning, naming, destruction and
 * searching, plus the engine's exception classes and pointer references. A script wrapper outlives
 * its engine object, and many checks depend on that gap: after destruction the C++ pointer is
 * still valid and the instance ID still readable, while comparisons treat the object as null.
 * Tests that need a second or a dead wrapper build one by hand from an instance ID. Error paths
 * are checked by the raised exception class or by the text written to the log.
 */
#include "Tests/ScriptAPI/core/ScriptAPITestWorld.h"

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/Object.h"
#include "ScriptAPI/core/Resources.h"
#include "Tests/Support/LogCapture.h"

using namespace scriptapitests;
using KemraEngine::GameObject;
using EngineObject = KemraEngine::Object;
using KemraEngine::Ref;

namespace
{
class ObjectTests : public ScriptAPITest
{
};

// A wrapper of an instance ID that is destroyed: cachedPtr zero.
EngineObject* DestroyedWrapper(int32_t instanceID)
{
    // The class is looked up on the first call and kept for later ones.
    static covane::Class* klass = covane::ClassFromFullName(EngineObject::kScriptTypeName);
    EngineObject* wrapper = static_cast<EngineObject*>(covane::NewObject(klass));
    wrapper->instanceID = instanceID;
    return wrapper;
}
}

TEST_F(ObjectTests, EqualityFollowsTheNullAndDestroyedRules)
{
    GameObject* live = NewGameObject("Live");
    GameObject* other = NewGameObject("Other");
    GameObject* gone = NewGameObject("Gone");
    // A second wrapper with the ID and engine pointer of the live object. It sits at a different
    // address, so the row "one ID twice" fails if equality compares wrapper addresses.
    EngineObject* sameID = DestroyedWrapper(live->instanceID);
    sameID->cachedPtr = live->cachedPtr;
    EngineObject::DestroyImmediateNow(gone);
    // Made after the destruction, with the dead object's ID. Two dead wrappers of one ID are equal
    // to each other, just as each is equal to null.
    EngineObject* goneTwin = DestroyedWrapper(gone->instanceID);
    struct Row
    {
        const char* name;
        EngineObject* lhs;
        EngineObject* rhs;
        bool equal;
    };
    const Row rows[] = {
        {"null, null", nullptr, nullptr, true},
        {"one ID twice", live, sameID, true},
        {"destroyed vs null", gone, nullptr, true},
        {"null vs destroyed", nullptr, gone, true},
        {"live vs null", live, nullptr, false},
        {"two destroyed of one ID", gone, goneTwin, true},
        {"destroyed vs another live", gone, other, false},
        {"two live", live, other, false},
    };
    for (const Row& row : rows)
    {
        // The operators and the C++ Ref must agree on each row, so a change of the rules in one
        // place shows up against the other.
        EXPECT_EQ(row.equal, EngineObject::op_Equality(row.lhs, row.rhs)) << row.name;
        EXPECT_EQ(!row.equal, EngineObject::op_Inequality(row.lhs, row.rhs)) << row.name;
        EXPECT_EQ(row.equal, Ref<EngineObject>(row.lhs) == Ref<EngineObject>(row.rhs)) << row.name;
    }
    EXPECT_TRUE(Ref<EngineObject>(gone) == nullptr);
    EXPECT_FALSE(static_cast<bool>(Ref<EngineObject>(gone)));
    // Ref still hands out the wrapper's address after destruction, so a plain pointer check on Get
    // does not tell whether the object is alive.
    EXPECT_NE(nullptr, Ref<EngineObject>(gone).Get());
    EXPECT_TRUE(Ref<GameObject>(live) != nullptr);
    EXPECT_TRUE(static_cast<bool>(Ref<GameObject>(live)));
    // The ID can still be read after the object is destroyed; the hash code is the same number.
    EXPECT_EQ(gone->instanceID, gone->GetInstanceID());
    EXPECT_EQ(live->instanceID, live->GetHashCode());

    // Equals of something that is no engine object compares as null.
    EXPECT_TRUE(gone->Equals(Text("x")));
    // Text is no engine object and counts as null in Equals. The destroyed object above therefore
    // equals it, and the live one does not.
    EXPECT_FALSE(live->Equals(Text("x")));
    EXPECT_TRUE(live->Equals(sameID));
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { EngineObject::IsNativeObjectAlive(nullptr); }).className);
}

TEST_F(ObjectTests, InstantiateChecksItsSourceBeforeTheEngine)
{
    // The count of internal call lookups is taken before and after. If it has not moved, the null
    // source was refused before any engine function was looked up.
    const uint64_t lookups = covane::InternalCallLookupCount();
    covane::Exception* thrown = nullptr;
    // The exception is caught by hand because its _HResult is needed as well as its class name.
    try
    {
        EngineObject::Instantiate(static_cast<EngineObject*>(nullptr));
    }
    catch (const covane::ExceptionCarrier& carrier)
    {
        thrown = carrier.Get();
    }
    ASSERT_NE(nullptr, thrown);
    EXPECT_STREQ("System.ArgumentException", thrown->m_Class->fullName.c_str());
    EXPECT_EQ(static_cast<int32_t>(0x80070057), thrown->_HResult);
    EXPECT_EQ(lookups, covane::InternalCallLookupCount());

    GameObject* source = NewGameObject("Source");
    // The wrapper is not null but its engine object is gone. It gives a NullReferenceException,
    // where a null source gave an ArgumentException.
    EngineObject::DestroyImmediateNow(source);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { EngineObject::Instantiate(source); }).className);
}

TEST_F(ObjectTests, AClonesNameEndsInCloneAndGenericFormsCast)
{
    GameObject* source = NewGameObject("Probe");
    GameObject* copy = EngineObject::Instantiate<GameObject>(source);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ("Probe(Clone)", Utf8(copy->get_name()));
    EXPECT_NE(source->instanceID, copy->instanceID);
    using ScriptTransform = KemraEngine::Transform;
    // The cast makes the C++ compiler accept a GameObject as a Transform. The mismatch is then
    // found at run time from the script class, and the message has to name both classes.
    const Raised raised =
        RaisedBy([&] { EngineObject::Instantiate<ScriptTransform>(reinterpret_cast<ScriptTransform*>(source)); });
    EXPECT_EQ("System.InvalidCastException", raised.className);
    EXPECT_NE(std::string::npos, raised.message.find("KemraEngine.GameObject"));
    EXPECT_NE(std::string::npos, raised.message.find("KemraEngine.Transform"));
    EngineObject::DestroyImmediateNow(copy);
}

TEST_F(ObjectTests, AClonedGameObjectCarriesItsScriptFields)
{
    GameObject* source = NewGameObject("Probe");
    Receiver* receiver = Add<Receiver>(source);
    ASSERT_NE(nullptr, receiver);
    // A value set after the component was added, so the copy can hold 42 only if the field itself
    // was cloned.
    receiver->mark = 42;
    auto* copy = static_cast<GameObject*>(EngineObject::Instantiate(source));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ("Probe(Clone)", Utf8(copy->get_name()));
    Receiver* copied = copy->GetComponent<Receiver>();
    ASSERT_NE(nullptr, copied);
    // The clone must have a component of its own and not a reference to the one on the source.
    EXPECT_NE(receiver, copied);
    EXPECT_EQ(42, copied->mark);
    EngineObject::DestroyImmediateNow(copy);
}

TEST_F(ObjectTests, TextNameAndHideFlags)
{
    GameObject* probe = NewGameObject("Probe");
    EXPECT_EQ("Probe (KemraEngine.GameObject)", Utf8(probe->ToString()));
    probe->set_name(Text("Renamed"));
    EXPECT_EQ("Renamed", Utf8(probe->get_name()));
    probe->set_hideFlags(static_cast<KemraEngine::HideFlags>(3));
    EXPECT_EQ(3, static_cast<int32_t>(probe->get_hideFlags()));
    // The flags are also read from the native object, which shows that the setter reached the
    // engine and did not just change the wrapper.
    EXPECT_EQ(3u, (static_cast<::Object*>(probe->cachedPtr)->GetHideFlags()));

    // A null name gives the default name and is not an error.
    GameObject* unnamed = GameObject::New(nullptr);
    EXPECT_EQ("New Game Object", Utf8(unnamed->get_name()));
    EngineObject::DestroyImmediateNow(unnamed);
    // ToString on a destroyed object gives the text "null" and does not raise an exception.
    EXPECT_EQ("null", Utf8(unnamed->ToString()));
    EXPECT_TRUE(EngineObject::DoesObjectWithInstanceIDExist(probe->instanceID));
    // Zero is not the ID of an object, so the lookup has to answer false.
    EXPECT_FALSE(EngineObject::DoesObjectWithInstanceIDExist(0));
}

TEST_F(ObjectTests, DestroyGoesByInstanceIDAndIsRefusedOutsidePlay)
{
    GameObject* target = NewGameObject("Target");
    // Outside play DestroyNow just logs the message and leaves the object alone; the check after
    // play resumes shows that it is still alive and was not queued for later.
    SetWorldPlaying(false);
    {
        LogCapture capture;
        EngineObject::DestroyNow(target);
        EXPECT_TRUE(capture.Contains("Destroy may not be called from edit mode! Use DestroyImmediate instead."));
    }
    SetWorldPlaying(true);
    EXPECT_TRUE(Ref<GameObject>(target) != nullptr);
    // A wrapper whose engine object is gone is accepted and ignored.
    EngineObject* gone = DestroyedWrapper(target->instanceID + 1000000);
    EngineObject::DestroyNow(gone);
    // A null argument is accepted in silence, like the wrapper above.
    EngineObject::DestroyObjectNow(nullptr);
    // DestroyImmediate with the flag set behaves as without it.
    EngineObject::DestroyImmediate(target, true);
    EXPECT_TRUE(Ref<GameObject>(target) == nullptr);
}

TEST_F(ObjectTests, FindObjectsOfTypeLogsBadTypesAndFindsActiveGameObjects)
{
    {
        LogCapture capture;
        // A null type gives a null array and a log entry, not an exception, so callers have to
        // check the result before reading its length.
        EXPECT_EQ(nullptr, EngineObject::FindObjectsOfType(nullptr));
        EXPECT_TRUE(capture.Contains("FindAllObjectsOfType: Invalid Type"));
    }
    {
        LogCapture capture;
        EXPECT_EQ(nullptr, EngineObject::FindObjectsOfType(KemraEngine::TypeOfName("System.String")));
        EXPECT_TRUE(capture.Contains(
            "FindAllObjectsOfType: The type has to be derived from KemraEngine.Object. Type is String."));
    }
    GameObject* active = NewGameObject("Active");
    GameObject* inactive = NewGameObject("Inactive");
    inactive->set_active(false);
    covane::Array* found = EngineObject::FindObjectsOfType<GameObject>();
    bool sawActive = false;
    bool sawInactive = false;
    // The whole array is searched, since it may hold other GameObjects than the two made here and
    // no order is assumed.
    for (size_t i = 0; i < covane::ArrayLength(found); ++i)
    {
        sawActive |= covane::ArrayGetObject(found, i) == active;
        sawInactive |= covane::ArrayGetObject(found, i) == inactive;
    }
    EXPECT_TRUE(sawActive);
    EXPECT_FALSE(sawInactive);
    // The array is made for the type asked for, so it can be used as GameObject[] without
    // converting it.
    EXPECT_STREQ("KemraEngine.GameObject[]", found->m_Class->fullName.c_str());
    covane::Array* all = EngineObject::FindObjectsOfTypeIncludingAssets(KemraEngine::TypeOf<GameObject>());
    // This search also counts the inactive object, so its result has to be strictly longer.
    EXPECT_GT(covane::ArrayLength(all), covane::ArrayLength(found));
    // No script component was added in this test, so there is no MonoBehaviour to find and the
    // result is null.
    EXPECT_EQ(nullptr, EngineObject::FindObjectOfType(KemraEngine::TypeOf<KemraEngine::MonoBehaviour>()));
}

// Tells whether the array has this very wrapper. It compares addresses and not by engine equality,
// so another wrapper with the same ID would not count.
bool Holds(covane::Array* found, covane::Object* object)
{
    for (size_t i = 0; i < covane::ArrayLength(found); ++i)
        if (covane::ArrayGetObject(found, i) == object)
            return true;
    return false;
}

TEST_F(ObjectTests, FindObjectsOfTypeAllAlsoFindsHiddenAndInactiveObjects)
{
    {
        LogCapture capture;
        EXPECT_EQ(nullptr, KemraEngine::Resources::FindObjectsOfTypeAll(nullptr));
        EXPECT_TRUE(capture.Contains("FindAllObjectsOfType: Invalid Type"));
    }
    {
        LogCapture capture;
        EXPECT_EQ(nullptr, KemraEngine::Resources::FindObjectsOfTypeAll(KemraEngine::TypeOfName("System.String")));
        EXPECT_TRUE(capture.Contains(
            "FindAllObjectsOfType: The type has to be derived from KemraEngine.Object. Type is String."));
    }
    GameObject* inactive = NewGameObject("Inactive");
    inactive->set_active(false);
    GameObject* hidden = NewGameObject("Hidden");
    // The flag value 4 separates the two wide searches: FindObjectsOfTypeAll still returns the
    // object, while FindObjectsOfTypeIncludingAssets leaves it out. Inactive objects are found by
    // both.
    hidden->set_hideFlags(static_cast<KemraEngine::HideFlags>(4));
    covane::Array* all = KemraEngine::Resources::FindObjectsOfTypeAll(KemraEngine::TypeOf<GameObject>());
    EXPECT_STREQ("KemraEngine.GameObject[]", all->m_Class->fullName.c_str());
    EXPECT_TRUE(Holds(all, inactive));
    EXPECT_TRUE(Holds(all, hidden));
    covane::Array* unhidden = EngineObject::FindObjectsOfTypeIncludingAssets(KemraEngine::TypeOf<GameObject>());
    EXPECT_TRUE(Holds(unhidden, inactive));
    EXPECT_FALSE(Holds(unhidden, hidden));
    EXPECT_FALSE(Holds(EngineObject::FindObjectsOfType<GameObject>(), inactive));
}

TEST_F(ObjectTests, ExceptionsOfTheEngineCarryTheirHResult)
{
    covane::Class* kemra = covane::ClassFromFullName("KemraEngine.KemraException");
    covane::Class* missing = covane::ClassFromFullName("KemraEngine.MissingReferenceException");
    // NewObject just allocates, so the constructor is called by hand on the next line; the code
    // and the message are not set before that.
    auto* first = static_cast<KemraEngine::KemraException*>(covane::NewObject(kemra));
    first->ConstructWithMessage(Text("broken"));
    EXPECT_EQ(static_cast<int32_t>(0x80004003), first->_HResult);
    EXPECT_EQ("broken", Utf8(first->_message));
    auto* second = static_cast<KemraEngine::MissingReferenceException*>(covane::NewObject(missing));
    second->Construct();
    EXPECT_EQ(static_cast<int32_t>(0x80004003), second->_HResult);
    // Construct takes no message, so the class has to supply a default text. Its wording is left
    // open.
    EXPECT_FALSE(Utf8(second->_message).empty());
}

TEST_F(ObjectTests, PointerReferencesCompareByAddress)
{
    covane::Class* klass = covane::ClassFromFullName(KemraEngine::PointerReference::kScriptTypeName);
    auto* a = static_cast<KemraEngine::PointerReference*>(covane::NewObject(klass));
    auto* b = static_cast<KemraEngine::PointerReference*>(covane::NewObject(klass));
    using KemraEngine::PointerReference;
    EXPECT_TRUE(PointerReference::op_Equality(nullptr, nullptr));
    // A reference whose pointer is still unset counts as null, the way a destroyed engine object
    // does.
    EXPECT_TRUE(PointerReference::op_Equality(a, nullptr));
    // Any valid address will do, as the pointer is compared and not read through.
    int record = 0;
    a->m_Ptr = &record;
    EXPECT_FALSE(PointerReference::op_Equality(a, nullptr));
    // Here a holds an address and b does not. They become equal once b is given the same address,
    // although they remain two objects.
    EXPECT_FALSE(a->Equals(b));
    b->m_Ptr = &record;
    EXPECT_TRUE(a->Equals(b));
    EXPECT_FALSE(a->Equals(Text("x")));
    // The hash is the address cut to its low 32 bits, so on a 64-bit platform two different
    // addresses can share one.
    EXPECT_EQ(static_cast<int32_t>(reinterpret_cast<uintptr_t>(&record)), a->GetHashCode());
}
