#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/STLAllocator.h"

class Behaviour;

// Embedded in a behaviour once per update list it can be in. Unlinked (null
// links) while in none; a node is in at most one list.
typedef ListNode<Behaviour> BehaviourListNode;

// Registered behaviours in buckets ordered by execution order, each called
// once per pass. A bucket's live and pending lists are created together the
// first time its order is used and live as long as the manager.
//
// Adding goes to the pending list and is first called in the next pass.
// Removal is the owner unlinking its node, valid at any time, also during a
// pass: a behaviour removed before its turn is not called. A pass allocates
// nothing.
//
// Thread safety: main thread only, no locks.
class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    // Frees the buckets; leaves the behaviours (and their nodes' links) alone.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    virtual void Update() = 0;

    // Unlinks `node` from wherever it is and appends it to the pending list of
    // the bucket for `executionOrder`.
    void AddBehaviour(BehaviourListNode& node, int executionOrder);

    size_t GetBucketCount() const { return m_Lists.size(); }

protected:
    struct Bucket
    {
        List<Behaviour> live;
        List<Behaviour> pending;
    };

    template<void (Behaviour::*kCall)()>
    void CommonUpdate();

private:
    typedef std::map<int, Bucket*, std::less<int>, stl_allocator<std::pair<const int, Bucket*>, kMemBaseObject>> Lists;
    Lists m_Lists;
};

// Calls Update.
class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls FixedUpdate, in each fixed step.
class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls LateUpdate.
class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls Update; nothing in the engine registers here yet.
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// The four managers exist between Behaviour's class initialise and cleanup
// callbacks (CreateBehaviourManagers and DestroyBehaviourManagers).
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
UpdateManager& GetUpdateManager();
void CreateBehaviourManagers();
void DestroyBehaviourManagers();
