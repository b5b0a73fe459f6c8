/*
 * Gives the physics tests their components, message recorders, object helpers and common fixture.
 * RegisterPhysicsTestClasses is handed to StartObjectModel; the class initialisers of the
 * recorders then hook static callbacks to engine messages. When a step delivers a message, the
 * callback appends to a static list or raises a counter, which the test reads after the step. The
 * lists outlive a single test and are not emptied here, so a test that counts entries has to clear
 * them first. PhysicsSceneTest adds a physics manager for each test and destroys the game objects
 * made through MakeObject.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Physics/PhysicsReports.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/ObjectModelStartup.h"

// A component whose game object then supports the given messages: the
// collision receivers of the filter-data tests.
template<int kID, uint32_t kMessages>
class MessageReceiver : public Kemra::Component
{
public:
    static constexpr int kClassID = kID;
    static constexpr bool kIsAbstract = false;
    typedef Kemra::Component Super;
    // Each ID other than 321 gets the second name, so a further instantiation needs a branch of
    // its own here.
    static const char* GetClassStringStatic() { return kID == 321 ? "StayReceiver" : "EnterReceiver"; }
    explicit MessageReceiver(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    // The mask is all this component contributes. It registers no callback, so the messages it
    // declares are supported but not handled.
    uint32_t GetSupportedMessages() override { return kMessages; }
};
typedef MessageReceiver<321, 0x001> StayReceiver;
typedef MessageReceiver<322, 0x002> EnterReceiver;

// One delivered contact or trigger message, as a recorder saw it.
struct RecordedMessage
{
    std::string message;
    std::string receiver;
    // The other collider's game object for trigger messages; the collision
    // record's side for collision messages.
    std::string other;
    // Trigger messages carry no contacts; for them this stays 0 and the vectors below stay zero.
    int contactCount;
    Vector3f relativeVelocity;
    Vector3f impulse = Vector3f(0.0f, 0.0f, 0.0f);
    // Stays zero when a collision record comes with an empty contact list.
    Vector3f firstNormal = Vector3f(0.0f, 0.0f, 0.0f);
};
inline std::vector<RecordedMessage>& RecordedMessages()
{
    // A local static in an inline function is one object for the whole program, so recorders and
    // tests in different source files see the same list.
    static std::vector<RecordedMessage> messages;
    return messages;
}
// Called with every collision record a recorder receives, when set.
inline void (*&CollisionRecordObserver())(const CollisionRecord&)
{
    // Returned by reference to the pointer, so a test installs its function by assigning to the
    // call's result. The value stays set after the test, which therefore has to put null back.
    static void (*observer)(const CollisionRecord&) = nullptr;
    return observer;
}
inline int CountRecorded(const char* message, const char* receiver = nullptr)
{
    int count = 0;
    // Adds 1 for each entry whose message matches and whose receiver matches too; a null receiver
    // matches any game object. The comparison is by text, not by pointer.
    for (const RecordedMessage& m : RecordedMessages())
        count += m.message == message && (receiver == nullptr || m.receiver == receiver);
    return count;
}

// A component that records the trigger and collision messages its game
// object receives; kMessages are the messages the game object then supports
// (0x200 trigger stay, 0x001 collision stay, 0x002 collision enter and exit).
template<int kID, uint32_t kMessages>
class MessageRecorder : public Kemra::Component
{
public:
    static constexpr int kClassID = kID;
    static constexpr bool kIsAbstract = false;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return kID == 323 ? "ContactRecorder" : kID == 324 ? "StayRecorder" : "EnterRecorder"; }
    explicit MessageRecorder(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    uint32_t GetSupportedMessages() override { return kMessages; }

    static void InitializeClass()
    {
        // One callback serves all three trigger messages; the ID passed to it is turned back into
        // the name that tells them apart.
        for (MessageIdentifier* trigger : {&kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay})
            MessageRegistry::RegisterMessageCallback(kClassID, *trigger, &RecordTrigger, 56);
        for (MessageIdentifier* collision : {&kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay})
            MessageRegistry::RegisterMessageCallback(kClassID, *collision, &RecordCollision, MessageIdentifier::kCollisionParameter);
    }

private:
    static const char* NameOf(Object* receiver)
    {
        // The callbacks are registered for this class's ID only, so a receiver is known to be a
        // component and the downcast holds.
        return static_cast<Kemra::Component*>(receiver)->GetGameObject().GetName();
    }
    static void RecordTrigger(void* receiver, int messageID, MessageData& data)
    {
        // The message carries the other collider's address as a plain integer. The second cast
        // does not adjust the address, so it relies on the Object part lying at the start of a
        // Component.
        Kemra::Component* other = reinterpret_cast<Kemra::Component*>(reinterpret_cast<Object*>(data.data));
        // A message without another collider is recorded with an empty name instead of being
        // dropped, so counts still include it.
        RecordedMessages().push_back(RecordedMessage{GetMessageRegistry()->GetMessageName(messageID), NameOf(static_cast<Object*>(receiver)),
            other != nullptr ? other->GetGameObject().GetName() : "", 0, Vector3f(0.0f, 0.0f, 0.0f)});
    }
    static void RecordCollision(void* receiver, int messageID, MessageData& data)
    {
        const CollisionRecord& record = *reinterpret_cast<const CollisionRecord*>(data.data);
        // The observer runs before the summary is made and gets the whole record, including the
        // contact list, of which the summary keeps only the first normal.
        if (CollisionRecordObserver() != nullptr)
            CollisionRecordObserver()(record);
        // The braces fill the members up to the relative velocity; the impulse and the normal
        // start at zero and are set below.
        RecordedMessage message{GetMessageRegistry()->GetMessageName(messageID), NameOf(static_cast<Object*>(receiver)),
            record.reversed == 1 ? "side 1" : "side 0", record.contactCount, record.relativeVelocity};
        message.impulse = record.impulse;
        // The list is only read, but front() is not callable on a const list, hence the cast. A
        // null front means no contacts and leaves the normal at zero.
        if (ListNode<ContactNode>* first = const_cast<List<ContactNode>&>(record.contacts).front())
            message.firstNormal = first->GetData()->normal;
        RecordedMessages().push_back(message);
    }
};
// 0x003 joins collision stay (0x001) with enter and exit (0x002); 0x203 below adds trigger stay
// (0x200). The callbacks are the same for all three types, only the declared support differs.
typedef MessageRecorder<323, 0x003> ContactRecorder;
typedef MessageRecorder<324, 0x203> StayRecorder;
typedef MessageRecorder<325, 0x002> EnterRecorder;

// Records the forces of the "OnJointBreak" messages its game object receives.
class JointBreakRecorder : public Kemra::Component
{
public:
    static constexpr int kClassID = 326;
    static constexpr bool kIsAbstract = false;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return "JointBreakRecorder"; }
    explicit JointBreakRecorder(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }

    // One list for all recorders of this type, in order of delivery. It does not tell which game
    // object's joint broke.
    static std::vector<float>& Forces()
    {
        static std::vector<float> forces;
        return forces;
    }
    static void InitializeClass()
    {
        MessageRegistry::RegisterMessageCallback(kClassID, kOnJointBreak, &Record, MessageIdentifier::kFloatParameter);
    }

private:
    static void Record(void*, int, MessageData& data)
    {
        // The force travels as the bit pattern of a float in the low 32 bits. Copying the bits
        // restores it, for example 0x3F800000 becomes 1.0f, where a numeric conversion would give
        // 1065353216.
        const uint32_t bits = (uint32_t)data.data;
        float force;
        std::memcpy(&force, &bits, sizeof(force));
        Forces().push_back(force);
    }
};

// A component that handles "OnControllerColliderHit", so that its game
// object's controller records hits.
class ControllerHitReceiver : public Kemra::Component
{
public:
    static constexpr int kClassID = 319;
    static constexpr bool kIsAbstract = false;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return "ControllerHitReceiver"; }
    explicit ControllerHitReceiver(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    static void InitializeClass()
    {
        MessageRegistry::RegisterMessageCallback(kClassID, kControllerColliderHit, &Ignore, MessageIdentifier::kScriptingObjectParameter);
    }

private:
    static void Ignore(void*, int, MessageData&) {}
};

// Counts the "OnTransformChanged" messages its game object receives.
class TransformChangeRecorder : public Kemra::Component
{
public:
    static constexpr int kClassID = 318;
    static constexpr bool kIsAbstract = false;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return "TransformChangeRecorder"; }
    explicit TransformChangeRecorder(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    static void InitializeClass()
    {
        MessageRegistry::RegisterMessageCallback(kClassID, kTransformChanged, &Record, MessageIdentifier::kIntParameter);
    }
    // Counted per component, unlike the static lists of the other recorders, so two game objects
    // can be told apart and a new component starts at 0.
    int changes = 0;

private:
    static void Record(void* receiver, int, MessageData&)
    {
        // The void pointer was made from an Object pointer, so it has to go back to Object first
        // and only then down to this class.
        ++static_cast<TransformChangeRecorder*>(static_cast<Object*>(receiver))->changes;
    }
};

// For classes with a static InitializeClass, which is where the message callbacks get registered.
// A class without one does not compile here.
template<class T>
void RegisterTestClass()
{
    RegisterClassCallbacks(T::kClassID, &RegisterObjectClass<T>, &T::InitializeClass, nullptr, nullptr);
}

inline void RegisterPhysicsTestClasses()
{
    // The two receivers have no InitializeClass, so they are registered directly with null in its
    // place.
    RegisterClassCallbacks(StayReceiver::kClassID, &RegisterObjectClass<StayReceiver>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(EnterReceiver::kClassID, &RegisterObjectClass<EnterReceiver>, nullptr, nullptr, nullptr);
    RegisterTestClass<ContactRecorder>();
    RegisterTestClass<StayRecorder>();
    RegisterTestClass<EnterRecorder>();
    RegisterTestClass<JointBreakRecorder>();
    RegisterTestClass<ControllerHitReceiver>();
    RegisterTestClass<TransformChangeRecorder>();
}

// The object comes back reset but not awakened: a caller that needs its kit side calls
// AwakeFromLoad itself. The caller also owns it and ends it with DeleteObject.
template<class T>
T* NewObject()
{
    T* object = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

// A physics manager in slot 9, awakened, for the length of a test.
class ScopedPhysicsManager
{
public:
    ScopedPhysicsManager() : m_Manager(NewObject<PhysicsManager>())
    {
        // Put in its slot before it is awakened, so that code reached from AwakeFromLoad can
        // already find this manager through the context.
        SetManagerInContext(kPhysicsManager, m_Manager);
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    ~ScopedPhysicsManager()
    {
        // The slot is emptied before the object goes, so no lookup can return a deleted manager.
        SetManagerInContext(kPhysicsManager, nullptr);
        DeleteObject(m_Manager);
    }
    PhysicsManager& operator*() const { return *m_Manager; }
    PhysicsManager* operator->() const { return m_Manager; }

private:
    PhysicsManager* m_Manager;
};

// The kit shape of a collider's game object, checked.
inline physx::PxShape& ShapeOf(const Collider& collider)
{
    EXPECT_NE(nullptr, collider.GetShape());
    return *collider.GetShape();
}

// A physics manager and the game objects a test makes, destroyed afterwards;
// SimulateStep runs the fixed step of the default 0.02 s without a time manager.
class PhysicsSceneTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Goes backwards through the objects: a child is made after its parent and so is destroyed
        // first. The lookup by ID skips objects that the test, or the destruction of another
        // object, has already removed.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (Object::IDToPointer(*it) != nullptr)
                DestroyObjectImmediate(Object::IDToPointer(*it), false);
        m_Made.clear();
    }
    Kemra::GameObject& MakeObject(const char* name, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f),
        Kemra::GameObject* parent = nullptr)
    {
        Kemra::GameObject* gameObject = CreateGameObject(name, "Transform");
        // The ID is kept rather than the pointer because an ID can still be looked up once the
        // object is gone.
        m_Made.push_back(gameObject->GetInstanceID());
        Transform& transform = *gameObject->GetTransformComponent();
        if (parent != nullptr)
            transform.SetParent(parent->GetTransformComponent());
        // Set after the parent, so the requested position is the last word and parenting cannot
        // shift it.
        transform.SetPosition(position);
        return *gameObject;
    }
    // Differs from NewObject in that the component is attached and awakened in one call and then
    // belongs to the game object, so the test must not delete it separately.
    template<class T>
    T& Add(Kemra::GameObject& gameObject)
    {
        T* component = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        gameObject.AddComponentAndAwake(component);
        return *component;
    }
    BoxCollider& AddBox(Kemra::GameObject& gameObject, const Vector3f& size, const Vector3f& center = Vector3f(0.0f, 0.0f, 0.0f))
    {
        BoxCollider& box = Add<BoxCollider>(gameObject);
        // The collider is already awake here, so size and centre reach it through the setters, as
        // a change at run time would.
        box.SetSize(size);
        box.SetCenter(center);
        return box;
    }
    SphereCollider& AddSphere(Kemra::GameObject& gameObject, float radius, const Vector3f& center = Vector3f(0.0f, 0.0f, 0.0f))
    {
        SphereCollider& sphere = Add<SphereCollider>(gameObject);
        sphere.SetRadius(radius);
        sphere.SetCenter(center);
        return sphere;
    }
    static Vector3f PositionOf(const Kemra::GameObject& gameObject) { return gameObject.GetTransformComponent()->GetPosition(); }

    // As a member it exists before SetUp runs and goes only after TearDown, so the game objects
    // are made and destroyed with the manager in its slot.
    ScopedPhysicsManager manager;
    std::vector<int32_t> m_Made;
};
