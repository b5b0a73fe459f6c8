/*
 * Keeps behaviours in buckets sorted by execution order and calls one member function on every
 * live one per pass. AddBehaviour links a node into a bucket's pending list, and the next
 * CommonUpdate moves it to the live list and walks it. Each manager's Update only picks the member
 * function to pass. CreateBehaviourManagers has to run before the getters, which dereference the
 * file's pointers unchecked.
 */
#include "Runtime/Objects/BehaviourManager.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/Behaviour.h"

namespace
{
BehaviourManager* s_BehaviourManager = nullptr;
FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
LateBehaviourManager* s_LateBehaviourManager = nullptr;
UpdateManager* s_UpdateManager = nullptr;
}

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (Lists::value_type& entry : m_Lists)
    {
        // Whatever is still linked stays with its owner, unlinked.
        entry.second->live.clear();
        entry.second->pending.clear();
        KEMRA_DELETE(entry.second, kMemBaseObject);
    }
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    // Map keys ascend, so order -50 is walked before 0 and 0 before 100. Nodes that share an order
    // run in the sequence they were added.
    Lists::iterator found = m_Lists.find(executionOrder);
    if (found == m_Lists.end())
        found = m_Lists.insert(std::make_pair(executionOrder, KEMRA_NEW(Bucket, kMemBaseObject)())).first;
    found->second->pending.push_back(node);
}

template<void (Behaviour::*kCall)()>
void BaseBehaviourManager::CommonUpdate()
{
    // Every bucket takes in its pending nodes before the first call. A behaviour that order 0 adds
    // to order 100 during the walk therefore stays pending and waits for the next pass.
    for (Lists::value_type& entry : m_Lists)
        entry.second->live.append(entry.second->pending);

    // Buckets created by the calls do not disturb the walk (map iterators stay
    // valid) and hold only pending nodes until the next pass.
    for (Lists::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        Bucket& bucket = *it->second;
        // Draining a local list visits each node once although it goes straight back to `live`.
        // With A, B and C, if A's call unlinks C, only B is left to visit.
        List<Behaviour> toVisit;
        toVisit.append(bucket.live);
        while (ListNode<Behaviour>* node = toVisit.front())
        {
            // Back in the live list before the call, so the behaviour may unlink
            // itself; a node unlinked by someone else has left `toVisit`.
            bucket.live.push_back(*node);
            (node->GetData()->*kCall)();
        }
    }
}

void BehaviourManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}

void FixedBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::FixedUpdate>();
}

void LateBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::LateUpdate>();
}

void UpdateManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}

BehaviourManager& GetBehaviourManager()
{
    return *s_BehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *s_FixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return *s_LateBehaviourManager;
}

UpdateManager& GetUpdateManager()
{
    return *s_UpdateManager;
}

void CreateBehaviourManagers()
{
    // The pointers are overwritten unchecked, so each call must be paired with
    // DestroyBehaviourManagers before the next.
    s_BehaviourManager = KEMRA_NEW(BehaviourManager, kMemBaseObject)();
    s_FixedBehaviourManager = KEMRA_NEW(FixedBehaviourManager, kMemBaseObject)();
    s_LateBehaviourManager = KEMRA_NEW(LateBehaviourManager, kMemBaseObject)();
    s_UpdateManager = KEMRA_NEW(UpdateManager, kMemBaseObject)();
}

void DestroyBehaviourManagers()
{
    KEMRA_DELETE(s_BehaviourManager, kMemBaseObject);
    KEMRA_DELETE(s_FixedBehaviourManager, kMemBaseObject);
    KEMRA_DELETE(s_LateBehaviourManager, kMemBaseObject);
    KEMRA_DELETE(s_UpdateManager, kMemBaseObject);
    s_BehaviourManager = nullptr;
    s_FixedBehaviourManager = nullptr;
    s_LateBehaviourManager = nullptr;
    s_UpdateManager = nullptr;
}
