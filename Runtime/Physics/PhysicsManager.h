#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Platform/PhysicsKit/PxScene.h"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsReports.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

class Collider;
class PhysicMaterial;
class Rigidbody;
struct RigidbodyInterpolationInfo;
class TypeTreeReader;

// The project-wide physics settings (manager slot 9): gravity, the default
// material, the thresholds handed to the kit, the solver iteration count of
// new bodies, the query and adaptive-force switches and the 32 x 32 layer
// collision matrix. Everything that needs the kit does nothing while the kit
// is down; the manager still loads and serializes.
// Thread safety: main thread, but for AreLayersIgnored and IsPairIgnored,
// which the filter shader calls from the step's worker while nothing changes.
class PhysicsManager : public GlobalGameManager, public physx::PxSimulationEventCallback
{
public:
    static constexpr int kClassID = 55;
    static constexpr bool kIsAbstract = false;
    typedef GlobalGameManager Super;
    static const char* GetClassStringStatic() { return "PhysicsManager"; }

    static constexpr int kLayerCount = 32;
    static constexpr int kDepthListCount = 64;
    static constexpr float kDefaultBounceThreshold = 2.0f;
    static constexpr float kDefaultSleepThreshold = 0.005f;
    static constexpr float kDefaultContactOffset = 0.01f;
    static constexpr int kDefaultSolverIterationCount = 6;

    explicit PhysicsManager(MemoryLabel label);
    ~PhysicsManager() override;
    int GetClassID() const override { return kClassID; }

    // The kit's start-up and shutdown.
    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    // Stored form, version 2: "m_Gravity", "m_DefaultMaterial", "m_BounceThreshold",
    // "m_SleepThreshold", "m_DefaultContactOffset", "m_SolverIterationCount",
    // "m_QueriesHitTriggers" ("m_RaycastsHitTriggers" in version 1),
    // "m_EnableAdaptiveForce", alignment, "m_LayerCollisionMatrix".
    DECLARE_OBJECT_SERIALIZE()

    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    float GetSleepThreshold() const { return m_SleepThreshold; }
    float GetBounceThreshold() const { return m_BounceThreshold; }
    const Vector3f& GetGravity() const { return m_Gravity; }
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool hit) { m_QueriesHitTriggers = hit; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    PhysicMaterial* GetResolvedDefaultMaterial() const { return m_ResolvedDefaultMaterial; }
    PPtr<PhysicMaterial> GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PPtr<PhysicMaterial> material) { m_DefaultMaterial = material; }
    double GetSimulatedTime() const { return m_SimulatedTime; }
    void AddSimulatedTime(double seconds) { m_SimulatedTime += seconds; }
    bool GetColliderTransformMessagesEnabled() const { return m_ColliderTransformMessagesEnabled; }
    // Off while the step and the interpolation write poses back: colliders
    // ignore "OnTransformChanged" then, and so do awake non-kinematic bodies.
    void SetColliderTransformMessagesEnabled(bool enabled) { m_ColliderTransformMessagesEnabled = enabled; }
    // Off while interpolated poses are written: no body reacts to "OnTransformChanged".
    bool GetRigidbodyTransformMessagesEnabled() const { return m_RigidbodyTransformMessagesEnabled; }
    void SetRigidbodyTransformMessagesEnabled(bool enabled) { m_RigidbodyTransformMessagesEnabled = enabled; }
    const dynamic_array<int>& GetColliderClassIDs() const { return m_ColliderClassIDs; }
    bool IsRigidbodyClassPresent() const { return m_RigidbodyClassPresent; }

    // Ignored while the kit is down; a value that is not a positive number logs
    // "The default contact offset must be greater than zero" and keeps the old one.
    void SetDefaultContactOffset(float offset);
    // Bit b of row a clear; layers outside [0, 31] log and are not ignored.
    bool AreLayersIgnored(int layerA, int layerB) const;
    // Sets or clears both bits of the pair; layers outside [0, 31] are refused.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore);
    // Whether colliderA's ignore list holds colliderB; false when either is null.
    static bool IsPairIgnored(const Collider* colliderA, const Collider* colliderB);
    // Remembers what "m_DefaultMaterial" names and fills the kit's first material.
    void ResolveDefaultMaterial();
    bool GetJointVisualization() const { return false; }

    // Bodies by hierarchy depth, for the parents-first write-back; depths
    // above 62 log "Too deep hierarchy to perform rigidbody ordering. Nested
    // rigidbodies might look strange" and use list 63.
    void AddToDepthList(int depth, ListNode<Rigidbody>& node);
    List<Rigidbody>& GetDepthList(int depth) { return m_DepthLists[depth]; }
    List<RigidbodyInterpolationInfo>& GetInterpolatedBodies() { return m_InterpolatedBodies; }
    PhysicsReports& GetReports() { return m_Reports; }
    // The scene queries with their reused buffers.
    PhysicsQuery& GetQuery() { return m_Query; }

    // Deferred collider messages, logged by the next step with the object's path.
    void AddDeferredColliderMessage(int32_t instanceID, const char* text);
    void LogDeferredColliderMessages();

    // The kit's simulation events: the reports arrive with rigid bodies.
    void onConstraintBreak(physx::PxConstraintInfo* constraints, physx::PxU32 count) override;
    void onWake(physx::PxActor** actors, physx::PxU32 count) override;
    void onSleep(physx::PxActor** actors, physx::PxU32 count) override;
    void onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs, physx::PxU32 count) override;
    void onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count) override;

private:
    struct DeferredMessage
    {
        int32_t instanceID;
        EngineString text;
    };
    template<class TransferFunction>
    void TransferReading(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferWriting(TransferFunction& transfer);
    void ApplyReadMatrix(const dynamic_array<uint32_t>& matrix);

    Vector3f m_Gravity;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    float m_BounceThreshold;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    int m_SolverIterationCount;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;

    PhysicMaterial* m_ResolvedDefaultMaterial;
    bool m_ColliderTransformMessagesEnabled;
    dynamic_array<int> m_ColliderClassIDs;
    bool m_RigidbodyTransformMessagesEnabled;
    List<RigidbodyInterpolationInfo> m_InterpolatedBodies;
    List<Rigidbody> m_DepthLists[kDepthListCount];
    PhysicsReports m_Reports;
    PhysicsQuery m_Query;
    std::vector<DeferredMessage, stl_allocator<DeferredMessage, kMemPhysics>> m_DeferredMessages;
    double m_SimulatedTime;
    bool m_RigidbodyClassPresent;
};

// The manager in slot 9; GetPhysicsManagerPtr answers null when none is loaded.
PhysicsManager& GetPhysicsManager();
PhysicsManager* GetPhysicsManagerPtr();

// Whether the kit's physics object exists.
bool IsPhysicsKitUp();

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::kIsReading)
        TransferReading(transfer);
    else
        TransferWriting(transfer);
}

template<class TransferFunction>
void PhysicsManager::TransferWriting(TransferFunction& transfer)
{
    transfer.Transfer(m_Gravity, "m_Gravity", 2048 | kTransferAsColorOrBoundsMask);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 2048);
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold", 2048);
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
    transfer.Transfer(m_SolverIterationCount, "m_SolverIterationCount");
    transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
}

template<class TransferFunction>
void PhysicsManager::TransferReading(TransferFunction& transfer)
{
    // Data from outside: values that would poison every body keep the defaults.
    Vector3f gravity = m_Gravity;
    transfer.Transfer(gravity, "m_Gravity", 2048 | kTransferAsColorOrBoundsMask);
    if (IsFinite(gravity))
        m_Gravity = gravity;
    else
        LogString("The physics gravity read is not a finite vector; the default is kept", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 2048);
    float bounce = m_BounceThreshold;
    transfer.Transfer(bounce, "m_BounceThreshold", 2048);
    if (std::isfinite(bounce))
        m_BounceThreshold = bounce;
    else
        LogString("The physics bounce threshold read is not a finite number; the default is kept", 0, __FILE__, __LINE__, kLogModeError,
            GetInstanceID());
    float sleep = m_SleepThreshold;
    transfer.Transfer(sleep, "m_SleepThreshold");
    if (IsPhysicsKitUp())
    {
        if (std::isfinite(sleep))
            m_SleepThreshold = sleep;
        else
            LogString("The physics sleep threshold read is not a finite number; the default is kept", 0, __FILE__, __LINE__, kLogModeError,
                GetInstanceID());
    }
    float offset = m_DefaultContactOffset;
    transfer.Transfer(offset, "m_DefaultContactOffset");
    SetDefaultContactOffset(offset);
    int iterations = m_SolverIterationCount;
    transfer.Transfer(iterations, "m_SolverIterationCount");
    if (IsPhysicsKitUp())
        m_SolverIterationCount = iterations < 1 ? 1 : (iterations > 100 ? 100 : iterations);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        transfer.Transfer(m_QueriesHitTriggers, transfer.IsOldVersion(1) ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
    else
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    dynamic_array<uint32_t> matrix(kMemPhysics);
    matrix.assign(m_LayerCollisionMatrix.begin(), m_LayerCollisionMatrix.end());
    transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    ApplyReadMatrix(matrix);
}
