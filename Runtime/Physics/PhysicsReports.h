#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <utility>

#include "Platform/PhysicsKit/PxSimulationEvents.h"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"

class Collider;
class Rigidbody;
struct MessageIdentifier;

// One contact point of a collision record.
struct ContactNode
{
    ContactNode() : node(this) {}
    ListNode<ContactNode> node;
    List<ContactNode>* owner = nullptr;
    Collider* colliders[2] = {nullptr, nullptr};
    Vector3f point;
    Vector3f normal;
};

// The record a collision message carries (parameter code 100004). Side 0 and
// side 1 are the kit pair's shapes 0 and 1; `reversed` says which side the
// message is being delivered to.
struct CollisionRecord
{
    CollisionRecord() = default;
    CollisionRecord(const CollisionRecord&) = delete;
    CollisionRecord& operator=(const CollisionRecord&) = delete;
    ~CollisionRecord();

    uint16_t events = 0;
    uint8_t reversed = 0;
    Rigidbody* bodies[2] = {nullptr, nullptr};
    Collider* colliders[2] = {nullptr, nullptr};
    Vector3f impulse = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f unused = Vector3f(0.0f, 0.0f, 0.0f);
    // Actor 0's linear velocity minus actor 1's (non-dynamic actors count as zero).
    Vector3f relativeVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    List<ContactNode> contacts;
    int contactCount = 0;
};

// The step's reports: the kit's trigger, contact and joint-break callbacks
// fill the queues during fetchResults; Send delivers them in order (triggers,
// trigger stay, collisions, joint breaks) with immediate destruction
// forbidden; EraseRemoved then drops the pair entries marked removed. A
// trigger pair lives in the stay map when a game object of it handles
// "OnTriggerStay", else in the plain map.
// Thread safety: main thread.
class PhysicsReports
{
public:
    static constexpr int kMaxContactPoints = 16;

    PhysicsReports();
    ~PhysicsReports();

    void OnTrigger(const physx::PxTriggerPair* pairs, physx::PxU32 count);
    void OnContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs, physx::PxU32 count);
    void OnConstraintBreak(const physx::PxConstraintInfo* constraints, physx::PxU32 count);

    void Send();
    void EraseRemoved();
    // Everything queued or mapped, without messages.
    void Clear();

    void CopyPairsToStayMap(const Collider& collider);
    void CopyPairsToStayMapForRigidbody(const Rigidbody& body);
    void DropPairs(const Collider& collider);
    void DropPairsForRigidbody(const Rigidbody& body);

    size_t GetQueuedCollisionCount() const { return m_Collisions.size(); }
    const CollisionRecord& GetQueuedCollision(size_t index) const { return *m_Collisions[index]; }
    size_t GetLivePairCount(bool stayMap) const;

private:
    // Trigger shape first; ordered by the first pointer, then the second.
    struct PairKey
    {
        const physx::PxShape* first;
        const physx::PxShape* second;
        bool operator<(const PairKey& o) const { return first != o.first ? first < o.first : second < o.second; }
    };
    struct PairEntry
    {
        std::atomic<uint8_t> removed{0};
        Collider* trigger = nullptr;
        Collider* other = nullptr;
        uint8_t reserved[3] = {0, 0, 0};
    };
    typedef std::map<PairKey, PairEntry, std::less<PairKey>, stl_allocator<std::pair<const PairKey, PairEntry>, kMemPhysics>>
        PairMap;
    struct TriggerReport
    {
        int status;
        Collider* trigger;
        Collider* other;
    };

    // Marks a live entry removed and queues its key; false when there is none.
    bool MarkRemoved(PairMap& map, dynamic_array<PairKey>& removals, const PairKey& key, Collider** trigger, Collider** other);
    template<class Involves>
    void DropMatching(Involves involves);
    template<class Involves>
    void CopyMatchingToStay(Involves involves);
    void SendTriggerReports();
    void SendTriggerStay();
    void SendCollisions();
    void SendJointBreaks();
    void ClearCollisions();

    PairMap m_StayMap;
    PairMap m_PlainMap;
    dynamic_array<PairKey> m_StayRemovals;
    dynamic_array<PairKey> m_PlainRemovals;
    dynamic_array<TriggerReport> m_Triggers;
    dynamic_array<CollisionRecord*> m_Collisions;
    dynamic_array<int32_t> m_BrokenJoints;
};

// Delivers a trigger message to a (the trigger collider), to b's body or b,
// to b as well when b is a trigger whose body sits elsewhere, and to a's body
// when it sits elsewhere.
void SendTriggerMessage(Collider& a, Collider& b, const MessageIdentifier& message);
