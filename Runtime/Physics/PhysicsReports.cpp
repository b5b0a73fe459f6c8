/*
 * Turns the physics kit's trigger, contact and constraint-break callbacks into messages on game
 * objects. The On... callbacks only translate kit data into queues, and no script message goes out
 * until Send walks them. Trigger pairs also live on between steps in two maps keyed by shape
 * pointers, which is how stay messages repeat without a new kit report. Entries are never erased
 * while messages run: they are marked removed and their keys queued, and EraseRemoved erases them
 * afterwards. Collision records are heap objects owned by their queue and freed once delivered.
 */
#include "Runtime/Physics/PhysicsReports.h"

#include <cstring>

#include "Platform/PhysicsKit/PxJoint.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsFilterShader.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
constexpr int kColliderParameter = 56;

Vector3f ToVector(const physx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// The type check must come before the cast, because only a dynamic actor is a PxRigidDynamic. A
// null or any other actor counts as standing still.
Vector3f ActorVelocity(const physx::PxRigidActor* actor)
{
    if (actor == nullptr || actor->getType() != physx::PxActorType::eRIGID_DYNAMIC)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return ToVector(static_cast<const physx::PxRigidDynamic*>(actor)->getLinearVelocity());
}

void SendToComponent(Kemra::Component& receiver, const MessageIdentifier& message, MessageData& data)
{
    if (receiver.GetGameObjectPtr() != nullptr)
        receiver.GetGameObject().SendMessage(message, data);
}

void SendWithCollider(Kemra::Component& receiver, const MessageIdentifier& message, Collider& parameter)
{
    MessageData data;
    data.type = kColliderParameter;
    // The collider is converted to Object* before it becomes an integer, so a reader that turns
    // the integer back into an Object* gets the right address even where the base sits at another
    // offset.
    data.data = reinterpret_cast<intptr_t>(static_cast<Object*>(&parameter));
    SendToComponent(receiver, message, data);
}

// Accepts null because callers pass GetRigidbody() straight in, and a collider may have no body.
bool SupportsTriggerStay(const Kemra::Component* component)
{
    return component != nullptr && component->GetGameObjectPtr() != nullptr &&
        (component->GetGameObject().GetSupportedMessages() & kSupportsTriggerStay) != 0;
}

bool SitsElsewhere(const Rigidbody* body, const Collider& collider)
{
    return body != nullptr && body->GetGameObjectPtr() != collider.GetGameObjectPtr();
}

// Immediate destruction stays forbidden while the reports run, and is
// restored to what it was on every exit.
class ScopedDestroyForbidden
{
public:
    // Saving the earlier value rather than assuming false lets these scopes nest: an inner one
    // ends without lifting the ban of an outer one.
    ScopedDestroyForbidden() : m_Previous(IsDestroyImmediateForbidden()) { SetDestroyImmediateForbidden(true); }
    ~ScopedDestroyForbidden() { SetDestroyImmediateForbidden(m_Previous); }

private:
    bool m_Previous;
};
}

CollisionRecord::~CollisionRecord()
{
    // Each node is unlinked before its contact is deleted, since the node is a member of the
    // contact and the list would otherwise still link to freed memory. Taking the front each time
    // avoids stepping from a deleted node.
    while (ListNode<ContactNode>* node = contacts.front())
    {
        ContactNode* contact = node->GetData();
        node->RemoveFromList();
        KEMRA_DELETE(contact, kMemPhysics);
    }
}

void SendTriggerMessage(Collider& a, Collider& b, const MessageIdentifier& message)
{
    Rigidbody* bodyA = a.GetRigidbody();
    Rigidbody* bodyB = b.GetRigidbody();
    SendWithCollider(a, message, b);
    if (bodyB != nullptr)
        SendWithCollider(*bodyB, message, a);
    else
        SendWithCollider(b, message, a);
    // Reached with effect only when b has a body on another game object, so b was not already
    // served by the else branch above. Example: a trigger b on a child of its body's object gets
    // the message on both objects, while a non-trigger b in the same place gets it only through
    // the body.
    if (SitsElsewhere(bodyB, b) && b.GetIsTrigger())
        SendWithCollider(b, message, a);
    if (SitsElsewhere(bodyA, a))
        SendWithCollider(*bodyA, message, b);
}

PhysicsReports::PhysicsReports()
    : m_StayRemovals(kMemPhysics), m_PlainRemovals(kMemPhysics), m_Triggers(kMemPhysics), m_Collisions(kMemPhysics),
      m_BrokenJoints(kMemPhysics)
{
}

PhysicsReports::~PhysicsReports()
{
    Clear();
}

void PhysicsReports::Clear()
{
    ClearCollisions();
    m_Triggers.clear();
    m_BrokenJoints.clear();
    m_StayMap.clear();
    m_PlainMap.clear();
    m_StayRemovals.clear();
    m_PlainRemovals.clear();
}

// Leaves the entry in the map, so iterators held by a running loop stay valid. The output pointers
// are optional and are written only on success. An entry already marked returns false, which keeps
// one removal from being queued or reported twice.
bool PhysicsReports::MarkRemoved(PairMap& map, dynamic_array<PairKey>& removals, const PairKey& key, Collider** trigger,
    Collider** other)
{
    PairMap::iterator found = map.find(key);
    if (found == map.end() || found->second.removed.load(std::memory_order_acquire) != 0)
        return false;
    if (trigger != nullptr)
        *trigger = found->second.trigger;
    if (other != nullptr)
        *other = found->second.other;
    found->second.removed.store(1, std::memory_order_release);
    removals.push_back(key);
    return true;
}

void PhysicsReports::OnTrigger(const physx::PxTriggerPair* pairs, physx::PxU32 count)
{
    const physx::PxTriggerPairFlags kRemoved =
        physx::PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER | physx::PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        const physx::PxTriggerPair& pair = pairs[i];
        Collider* trigger = nullptr;
        Collider* other = nullptr;
        if ((pair.flags & kRemoved) != 0)
        {
            // A removed shape's user data is not to be trusted: the map knows the colliders.
            const PairKey key{pair.triggerShape, pair.otherShape};
            // Both maps are tried without short-circuit, because CopyMatchingToStay leaves the
            // plain entry in place and a pair can therefore be in both. If neither has a live
            // entry, the colliders are unknown or the removal was already handled, and the report
            // is dropped.
            const bool stay = MarkRemoved(m_StayMap, m_StayRemovals, key, &trigger, &other);
            const bool plain = MarkRemoved(m_PlainMap, m_PlainRemovals, key, &trigger, &other);
            if (!stay && !plain)
                continue;
        }
        else
        {
            trigger = static_cast<Collider*>(pair.triggerShape->userData);
            other = static_cast<Collider*>(pair.otherShape->userData);
        }
        m_Triggers.push_back(TriggerReport{(int)pair.status, trigger, other});
    }
}

void PhysicsReports::OnContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs, physx::PxU32 count)
{
    // A removed actor discards the whole batch, as the header's actors are shared by all its
    // pairs; a removed shape below discards only its own pair.
    if ((header.flags & (physx::PxContactPairHeaderFlag::eREMOVED_ACTOR_0 | physx::PxContactPairHeaderFlag::eREMOVED_ACTOR_1)) != 0)
        return;
    physx::PxContactPairPoint points[kMaxContactPoints];
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        const physx::PxContactPair& pair = pairs[i];
        if ((pair.flags & (physx::PxContactPairFlag::eREMOVED_SHAPE_0 | physx::PxContactPairFlag::eREMOVED_SHAPE_1)) != 0)
            continue;
        CollisionRecord* record = KEMRA_NEW(CollisionRecord, kMemPhysics)();
        record->events = pair.events;
        for (int side = 0; side < 2; ++side)
        {
            record->bodies[side] = header.actors[side] != nullptr ? static_cast<Rigidbody*>(header.actors[side]->userData) : nullptr;
            record->colliders[side] = pair.shapes[side] != nullptr ? static_cast<Collider*>(pair.shapes[side]->userData) : nullptr;
        }
        // At most kMaxContactPoints (16) points are taken per pair, which bounds the stack buffer
        // that is reused from pair to pair.
        const physx::PxU32 extracted = pair.extractContacts(points, kMaxContactPoints);
        const bool hasImpulses = (pair.flags & physx::PxContactPairFlag::eINTERNAL_HAS_IMPULSES) != 0;
        for (physx::PxU32 p = 0; p < extracted; ++p)
        {
            ContactNode* contact = KEMRA_NEW(ContactNode, kMemPhysics)();
            // The list's address stays valid because the record lives on the heap, cannot be
            // copied, and is queued by pointer, so growth of the queue does not move it.
            contact->owner = &record->contacts;
            contact->colliders[0] = record->colliders[0];
            contact->colliders[1] = record->colliders[1];
            contact->point = ToVector(points[p].position);
            contact->normal = ToVector(points[p].normal);
            record->contacts.push_back(contact->node);
            ++record->contactCount;
            // The record's impulse is the sum over its points: (0,2,0) and (0,3,0) give (0,5,0).
            // Without the flag it stays zero.
            if (hasImpulses)
                record->impulse += ToVector(points[p].impulse);
        }
        // Example: actor 0 moving at (3,0,0) against actor 1 at (-1,0,0) gives (4,0,0); against a
        // static actor it gives (3,0,0).
        record->relativeVelocity = ActorVelocity(header.actors[0]) - ActorVelocity(header.actors[1]);
        m_Collisions.push_back(record);
    }
}

void PhysicsReports::OnConstraintBreak(const physx::PxConstraintInfo* constraints, physx::PxU32 count)
{
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        // The external reference is the kit joint; its user data the engine joint.
        const physx::PxJoint* kitJoint = static_cast<const physx::PxJoint*>(constraints[i].externalReference);
        const Object* joint = kitJoint != nullptr ? static_cast<const Object*>(kitJoint->userData) : nullptr;
        if (joint == nullptr)
            continue;
        // The instance ID is queued instead of the pointer, so a joint destroyed before its turn
        // in SendJointBreaks is found missing there rather than reached through a stale pointer.
        const int32_t instanceID = joint->GetInstanceID();
        if (Object::IDToPointer(instanceID) != nullptr)
            m_BrokenJoints.push_back(instanceID);
    }
}

// Trigger reports go before stay, so a pair found in this step can get enter and stay in the same
// call, while a pair just lost is already marked and gets no stay. The inner scope ends before
// SendJointBreaks because that method destroys joints immediately.
void PhysicsReports::Send()
{
    {
        ScopedDestroyForbidden forbidden;
        SendTriggerReports();
        SendTriggerStay();
        SendCollisions();
    }
    SendJointBreaks();
}

void PhysicsReports::SendTriggerReports()
{
    for (size_t i = 0; i < m_Triggers.size(); ++i)
    {
        // Copied by value, so no reference into the queue is held while message handlers run.
        const TriggerReport report = m_Triggers[i];
        // The map key is built from the colliders' current shapes, so a collider that has none by
        // now cannot be matched and its report is skipped.
        if (report.trigger == nullptr || report.other == nullptr || report.trigger->GetShape() == nullptr ||
            report.other->GetShape() == nullptr)
            continue;
        Collider& trigger = *report.trigger;
        Collider& other = *report.other;
        const PairKey key{trigger.GetShape(), other.GetShape()};
        if (report.status == physx::PxPairFlag::eNOTIFY_TOUCH_LOST)
        {
            // The result of the second call is ignored: the exit message goes out even when the
            // entry was already marked, as it is after a removed-shape report in OnTrigger.
            if (!MarkRemoved(m_StayMap, m_StayRemovals, key, nullptr, nullptr))
                MarkRemoved(m_PlainMap, m_PlainRemovals, key, nullptr, nullptr);
            SendTriggerMessage(trigger, other, kOnTriggerExit);
        }
        else if (report.status == physx::PxPairFlag::eNOTIFY_TOUCH_FOUND)
        {
            // Any of the four possible receivers is enough to choose the stay map. The choice is
            // made once, on enter; the CopyPairsToStayMap methods are what bring a pair over
            // later.
            const bool stay = SupportsTriggerStay(&trigger) || SupportsTriggerStay(&other) ||
                SupportsTriggerStay(trigger.GetRigidbody()) || SupportsTriggerStay(other.GetRigidbody());
            PairEntry& entry = (stay ? m_StayMap : m_PlainMap)[key];
            // Creates the entry or revives one marked earlier in the step. A revived pair's key
            // may still be in the removal queue, which is why EraseRemoved checks the flag again.
            // The entry is complete before the enter message, so a handler that drops the pair
            // finds it.
            entry.removed.store(0, std::memory_order_release);
            entry.trigger = &trigger;
            entry.other = &other;
            SendTriggerMessage(trigger, other, kOnTriggerEnter);
        }
    }
    m_Triggers.clear();
}

void PhysicsReports::SendTriggerStay()
{
    for (PairMap::iterator it = m_StayMap.begin(); it != m_StayMap.end(); ++it)
    {
        PairEntry& entry = it->second;
        if (entry.removed.load(std::memory_order_acquire) != 0)
            continue;
        const physx::PxShape* triggerShape = entry.trigger != nullptr ? entry.trigger->GetShape() : nullptr;
        const physx::PxShape* otherShape = entry.other != nullptr ? entry.other->GetShape() : nullptr;
        // The shapes must still be the ones in the key. If a collider has lost or replaced its
        // shape since enter, the pair is retired without an exit message. Marking instead of
        // erasing keeps the iterator valid.
        if (triggerShape != nullptr && otherShape != nullptr && triggerShape == it->first.first && otherShape == it->first.second)
            SendTriggerMessage(*entry.trigger, *entry.other, kOnTriggerStay);
        else
        {
            entry.removed.store(1, std::memory_order_release);
            m_StayRemovals.push_back(it->first);
        }
    }
}

void PhysicsReports::SendCollisions()
{
    for (size_t i = 0; i < m_Collisions.size(); ++i)
    {
        CollisionRecord& record = *m_Collisions[i];
        // The array fixes the order enter, exit, stay. A record with both found and lost set sends
        // enter to both sides, then exit to both sides.
        const MessageIdentifier* messages[3] = {(record.events & physx::PxPairFlag::eNOTIFY_TOUCH_FOUND) ? &kOnCollisionEnter : nullptr,
            (record.events & physx::PxPairFlag::eNOTIFY_TOUCH_LOST) ? &kOnCollisionExit : nullptr,
            (record.events & physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS) ? &kOnCollisionStay : nullptr};
        for (const MessageIdentifier* message : messages)
        {
            if (message == nullptr)
                continue;
            for (int side = 0; side < 2; ++side)
            {
                // A side with a body is addressed through the body alone; its collider receives
                // the message only when there is no body.
                Kemra::Component* receiver = record.bodies[side] != nullptr ? static_cast<Kemra::Component*>(record.bodies[side])
                                                                            : record.colliders[side];
                if (receiver == nullptr)
                    continue;
                // Both sides are sent the same record, so the side must be set anew before each
                // send.
                record.reversed = (uint8_t)side;
                MessageData data;
                data.type = MessageIdentifier::kCollisionParameter;
                // The message carries the record's address, which is valid only until
                // ClearCollisions below; a receiver that needs the data longer must copy it.
                data.data = reinterpret_cast<intptr_t>(&record);
                SendToComponent(*receiver, *message, data);
            }
        }
    }
    ClearCollisions();
}

void PhysicsReports::SendJointBreaks()
{
    for (size_t i = 0; i < m_BrokenJoints.size(); ++i)
    {
        const int32_t instanceID = m_BrokenJoints[i];
        Object* joint = Object::IDToPointer(instanceID);
        if (joint != nullptr && joint->IsDerivedFromClassID(Kemra::Component::kClassID))
        {
            Kemra::Component& component = *static_cast<Kemra::Component*>(joint);
            // An inactive joint gets no message but is still destroyed below.
            if (component.IsActive())
            {
                // The ban covers only the message and ends with this block, ahead of the
                // DestroyObjectImmediate call.
                ScopedDestroyForbidden forbidden;
                const float force = joint->IsDerivedFromClassID(Kemra::Joint::kClassID)
                    ? static_cast<Kemra::Joint*>(joint)->GetLinearBreakForce()
                    : 0.0f;
                MessageData data;
                data.type = MessageIdentifier::kFloatParameter;
                // The float travels as its bit pattern, not as a converted number: 1.0f arrives as
                // 0x3F800000. Going through an unsigned 32-bit value keeps the upper half zero
                // where intptr_t is 64 bits wide, even for a negative float.
                uint32_t bits;
                std::memcpy(&bits, &force, sizeof(bits));
                data.data = (intptr_t)bits;
                SendToComponent(component, kOnJointBreak, data);
            }
        }
        // Looked up again because the message handlers may have destroyed the joint or detached it
        // from its game object.
        joint = Object::IDToPointer(instanceID);
        if (joint != nullptr && joint->IsDerivedFromClassID(Kemra::Component::kClassID) &&
            static_cast<Kemra::Component*>(joint)->GetGameObjectPtr() != nullptr)
            DestroyObjectImmediate(joint, false);
    }
    m_BrokenJoints.clear();
}

void PhysicsReports::ClearCollisions()
{
    for (CollisionRecord* record : m_Collisions)
        KEMRA_DELETE(record, kMemPhysics);
    m_Collisions.clear();
}

// Must not run while SendTriggerStay is iterating, since erasing the current entry would
// invalidate its iterator. A key can be queued twice if its pair was marked, revived and marked
// again; the second lookup then finds nothing and is harmless.
void PhysicsReports::EraseRemoved()
{
    PairMap* maps[2] = {&m_StayMap, &m_PlainMap};
    dynamic_array<PairKey>* removals[2] = {&m_StayRemovals, &m_PlainRemovals};
    for (int m = 0; m < 2; ++m)
    {
        for (const PairKey& key : *removals[m])
        {
            PairMap::iterator found = maps[m]->find(key);
            if (found != maps[m]->end() && found->second.removed.load(std::memory_order_acquire) != 0)
                maps[m]->erase(found);
        }
        removals[m]->clear();
    }
}

// Ends the matching pairs silently: no exit message is sent. The predicate is given the stored
// pointers as they are, so it must accept null.
template<class Involves>
void PhysicsReports::DropMatching(Involves involves)
{
    PairMap* maps[2] = {&m_StayMap, &m_PlainMap};
    dynamic_array<PairKey>* removals[2] = {&m_StayRemovals, &m_PlainRemovals};
    for (int m = 0; m < 2; ++m)
        for (PairMap::iterator it = maps[m]->begin(); it != maps[m]->end(); ++it)
            if (it->second.removed.load(std::memory_order_acquire) == 0 && (involves(it->second.trigger) || involves(it->second.other)))
            {
                it->second.removed.store(1, std::memory_order_release);
                removals[m]->push_back(it->first);
            }
}

template<class Involves>
void PhysicsReports::CopyMatchingToStay(Involves involves)
{
    for (PairMap::iterator it = m_PlainMap.begin(); it != m_PlainMap.end(); ++it)
    {
        if (!involves(it->second.trigger) && !involves(it->second.other))
            continue;
        PairEntry& entry = m_StayMap[it->first];
        // The removed flag is copied too, so a pair already marked in the plain map does not come
        // back to life in the stay map.
        entry.removed.store(it->second.removed.load(std::memory_order_acquire), std::memory_order_release);
        entry.trigger = it->second.trigger;
        entry.other = it->second.other;
    }
}

void PhysicsReports::CopyPairsToStayMap(const Collider& collider)
{
    CopyMatchingToStay([&collider](const Collider* c) { return c == &collider; });
}

void PhysicsReports::CopyPairsToStayMapForRigidbody(const Rigidbody& body)
{
    // The body is asked of each collider at the time of the call, so this matches only colliders
    // that report this body now, not those that had it when the pair began. DropPairsForRigidbody
    // works the same way.
    CopyMatchingToStay([&body](const Collider* c) { return c != nullptr && c->GetRigidbody() == &body; });
}

void PhysicsReports::DropPairs(const Collider& collider)
{
    DropMatching([&collider](const Collider* c) { return c == &collider; });
}

void PhysicsReports::DropPairsForRigidbody(const Rigidbody& body)
{
    DropMatching([&body](const Collider* c) { return c != nullptr && c->GetRigidbody() == &body; });
}

// Marked entries stay in the map until EraseRemoved, so this count can be lower than the map's
// size.
size_t PhysicsReports::GetLivePairCount(bool stayMap) const
{
    size_t count = 0;
    for (const auto& entry : stayMap ? m_StayMap : m_PlainMap)
        count += entry.second.removed.load(std::memory_order_acquire) == 0;
    return count;
}
