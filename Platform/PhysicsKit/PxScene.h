#pragma once

#include <atomic>
#include <condition_variable>
#include <unordered_map>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/PhysicsKit/PxFoundation.h"
#include "Platform/PhysicsKit/PxQueryReport.h"
#include "Platform/PhysicsKit/PxSimulationEvents.h"
#include "Platform/PhysicsKit/PxTask.h"
#include "Platform/PhysicsKit/PxTypes.h"

class btBroadphaseInterface;
class btCollisionObject;
class btCollisionDispatcher;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btOverlapFilterCallback;
class btPersistentManifold;
class btRigidBody;
class btSequentialImpulseConstraintSolver;
class btSoftRigidDynamicsWorld;

// A simulation scene: one Bullet discrete dynamics world (a soft-rigid one,
// stepping cloth too, when made with PxSceneFlag::eENABLE_CLOTH). `simulate` hands one
// step of exactly dt to the scene's CPU dispatcher; `fetchResults` ends it.
// Between the two every change is refused with code 8.
//
// Which shapes meet: an actor pair never pairs two static actors; a shape pair
// is a contact pair when both shapes simulate and one actor is a dynamic that
// is not kinematic, a trigger pair when one shape is a trigger and one actor
// is not static. The filter shader is asked once per shape pair, and again
// after either shape's simulation filter data or flags change; a suppressed or
// killed pair makes no contacts. Trigger pairs, and pairs the shader gives no
// eSOLVE_CONTACT, keep their points for the reports but never reach the
// solver.
//
// Reports: after the step the contacts are found again at the new poses (a
// pair's points share the impulse the solver applied to it in the step);
// fetchResults compares this step's touching shape pairs with the last
// step's and reports found (4), persists (8) and lost (16), as far as the
// pair asked for them, to the event callback, then frees the shapes released
// since the last fetch.
//
// Thread safety: every call on the main thread; the step and the filter
// shader run on the dispatcher's thread.
namespace physx
{
class PxActor;
class PxCloth;
class PxGeometry;
class PxJoint;
class PxRigidActor;
class PxRigidDynamic;
class PxShape;

class PxSimulationEventCallback
{
public:
    virtual ~PxSimulationEventCallback() {}
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 nbPairs) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
};

class PxSceneDesc
{
public:
    explicit PxSceneDesc(const PxTolerancesScale& scale) : bounceThresholdVelocity(0.2f * scale.speed) {}
    bool isValid() const { return cpuDispatcher != nullptr && filterShader != nullptr && gravity.isFinite(); }

    PxVec3 gravity;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    PxSceneFlags flags = 0;
    PxReal bounceThresholdVelocity;
};

class PxScene
{
public:
    // Non-finite gravity or a negative or non-finite threshold: code 4, nothing changes.
    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const;
    void setBounceThresholdVelocity(PxReal velocity);
    PxReal getBounceThresholdVelocity() const;
    void setSimulationEventCallback(PxSimulationEventCallback* callback);
    PxSimulationEventCallback* getSimulationEventCallback() const { return m_EventCallback; }
    PxSimulationFilterShader getFilterShader() const { return m_FilterShader; }
    PxSceneFlags getFlags() const { return m_Flags; }
    PxTaskManager* getTaskManager() { return &m_TaskManager; }
    PxCpuDispatcher* getCpuDispatcher() const { return m_TaskManager.getCpuDispatcher(); }

    void addActor(PxActor& actor);
    void removeActor(PxActor& actor, bool wakeOnLostTouch = true);
    PxU32 getNbActors(PxActorTypeSelectionFlags types) const;
    // Rigid actors in the world's order, then cloths in the order added.
    PxU32 getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;

    // Starts one step of `elapsedTime` (finite, above zero; else code 4). The
    // completion task gets one reference until the step has run.
    void simulate(PxReal elapsedTime, PxBaseTask* completionTask = nullptr, void* scratchMemBlock = nullptr,
        PxU32 scratchMemBlockSize = 0, bool controlSimulation = true);
    bool checkResults(bool block = false);
    // True at once when no step is pending; else, blocking or once the step
    // has run, ends it and calls the event callback on this thread.
    bool fetchResults(bool block = false, PxU32* errorState = nullptr);
    bool isStepPending() const { return m_Pending; }
    // Frees the scene with every actor still in it.
    void release();

    // Scene queries, between steps (code 8 while one is pending). They visit
    // the scene-query shapes of the actors Bullet's broadphase finds along
    // the ray or in the box, static and dynamic ones as `filterData.flags`
    // say, ask the filter callback (pre-filter per shape, post-filter per
    // exact hit, with those flags) and hand hits to `hitCall`: the nearest
    // blocking one, touches in batches (PxHitCallback). A shape the
    // pre-filter passes without a callback blocks. True when anything was hit.
    // `distance`: not negative; the largest float stands for no limit.
    bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
        PxHitFlags hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
        const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr,
        const PxQueryCache* cache = nullptr);
    // Every shape whose world bounds meet the query's is offered to the
    // pre-filter; only those it passes are tested exactly (boxes and spheres).
    // Overlaps keep nothing in the scene: several threads may overlap at once
    // while no step runs and nothing is added or removed.
    bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
        const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr);

    // For the kit's own use.
    btDiscreteDynamicsWorld* getWorld() const { return m_World; }
    // Whether two shapes of this scene make contacts (see above).
    bool evaluateShapePair(const PxShape& a, const PxShape& b);
    // Whether the solver sees the pair's contacts.
    bool solvesShapePair(const PxShape& a, const PxShape& b) const;
    void forgetShape(const PxShape& shape);
    // A shape left its actor: its touching pairs are lost at the next fetch,
    // which then frees it.
    void releaseShape(PxShape& shape, bool wakeOnLostTouch, bool actorRemoved);
    // Something the contact search depends on may have changed (an actor
    // written, added or removed): the next step searches for its contacts
    // afresh rather than keeping those found at the end of the last one.
    void contactsChanged() { m_ContactsCurrent = false; }
    void runStep();
    // What joints to the world or to static actors stand on in the solver:
    // Bullet's shared fixed body would keep storage past the kit's life.
    btRigidBody* getFixedBody() const { return m_FixedBody; }
    // The joints Bullet's world simulates.
    void addJoint(PxJoint& joint);
    void removeJoint(PxJoint& joint);

private:
    friend class PxPhysics;
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);
    explicit PxScene(const PxSceneDesc& desc);
    ~PxScene();

    // The step as a task of the scene's dispatcher.
    class StepTask : public PxBaseTask
    {
    public:
        explicit StepTask(PxScene& scene) : m_Scene(scene) {}
        void run() override { m_Scene.runStep(); }
        const char* getName() const override { return "Bullet step"; }
        // The dispatcher's last touch of the task: the scene outlives it.
        void release() override { m_InFlight.fetch_sub(1, std::memory_order_release); }
        void Submitted() { m_InFlight.fetch_add(1, std::memory_order_relaxed); }
        bool IsInFlight() const { return m_InFlight.load(std::memory_order_acquire) != 0; }

    private:
        PxScene& m_Scene;
        std::atomic<int> m_InFlight{0};
    };

    struct PairEntry
    {
        PxU32 versionA;
        PxU32 versionB;
        PxPairFlags pairFlags;
        bool allowed;
        bool solve;
    };
    typedef std::pair<const PxShape*, const PxShape*> PairKey;
    struct PairKeyHash
    {
        size_t operator()(const PairKey& key) const
        {
            return std::hash<const void*>()(key.first) * 31u ^ std::hash<const void*>()(key.second);
        }
    };
    // Asked once per step for every touching shape pair: a hash map.
    typedef std::unordered_map<PairKey, PairEntry, PairKeyHash, std::equal_to<PairKey>,
        PxStlAllocator<std::pair<const PairKey, PairEntry>>>
        PairMap;

    // A shape pair that touched at the last fetch; shapes in key order.
    struct Touch
    {
        PxShape* shapes[2];
        PxRigidActor* actors[2];
        PxPairFlags pairFlags;
        PxU8 triggerIndex; // 0 or 1; 2 for a contact pair
        PxU8 removedShapes;
        PxU8 removedActors;
        bool solve;
        bool fresh;
        bool seen;
        const btPersistentManifold* manifold;
        bool flipped;
    };
    typedef std::unordered_map<PairKey, Touch, PairKeyHash, std::equal_to<PairKey>,
        PxStlAllocator<std::pair<const PairKey, Touch>>>
        TouchMap;

    // The solver's impulses per shape pair, before the contacts are found again.
    void recordStepImpulses();
    void collectTouches();
    void sendReports();
    // Code 4 unless the scene was made with eENABLE_CLOTH.
    void addCloth(PxCloth& cloth);
    void markRemoved(const PxShape& shape, bool wakeOnLostTouch, bool actorRemoved);
    void appendPoints(const Touch& touch);
    void freeReleasedShapes();
    void reportBrokenJoints();

    btDefaultCollisionConfiguration* m_Configuration;
    btCollisionDispatcher* m_Dispatcher;
    btBroadphaseInterface* m_Broadphase;
    btSequentialImpulseConstraintSolver* m_Solver;
    btDiscreteDynamicsWorld* m_World;
    // m_World itself in a scene that steps cloth, else null.
    btSoftRigidDynamicsWorld* m_SoftWorld;
    btOverlapFilterCallback* m_OverlapFilter;
    btRigidBody* m_FixedBody;
    PxTaskManager m_TaskManager;
    StepTask m_StepTask;
    PxSimulationFilterShader m_FilterShader;
    PxSimulationEventCallback* m_EventCallback;
    PxSceneFlags m_Flags;
    PxVec3 m_Gravity;
    PxReal m_StepTime;
    PxBaseTask* m_Completion;
    bool m_Pending;
    std::mutex m_StepMutex;
    std::condition_variable m_StepDone;
    bool m_StepFinished;
    // Set by a step after its search at the poses it ends with, in a scene
    // with neither cloth nor joints (which change bodies' states as they are
    // fetched); cleared by contactsChanged and by a material's change. The
    // next step then keeps those contacts (see KitWorld).
    bool m_ContactsCurrent = false;
    PxU32 m_ContactsMaterialRevision = 0;
    PairMap m_Pairs;
    TouchMap m_Touches;
    std::vector<PxShape*, PxStlAllocator<PxShape*>> m_ReleasedShapes;
    std::vector<PxJoint*, PxStlAllocator<PxJoint*>> m_Joints;
    std::vector<PxCloth*, PxStlAllocator<PxCloth*>> m_Cloths;
    // The broadphase's candidates of the current query; kept to spare allocations.
    std::vector<const btCollisionObject*, PxStlAllocator<const btCollisionObject*>> m_QueryCandidates;
    std::vector<PxConstraintInfo, PxStlAllocator<PxConstraintInfo>> m_BrokenJoints;
    std::vector<PxTriggerPair, PxStlAllocator<PxTriggerPair>> m_TriggerReports;
    std::vector<PxContactPairPoint, PxStlAllocator<PxContactPairPoint>> m_Points;
    std::vector<PairKey, PxStlAllocator<PairKey>> m_LostKeys;
    std::unordered_map<PairKey, PxVec3, PairKeyHash, std::equal_to<PairKey>, PxStlAllocator<std::pair<const PairKey, PxVec3>>>
        m_StepImpulses;
};
}
