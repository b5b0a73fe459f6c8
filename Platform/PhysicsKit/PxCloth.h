#pragma once

#include <vector>

#include "Platform/PhysicsKit/PxCollisionMesh.h"
#include "Platform/PhysicsKit/PxFoundation.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxTypes.h"

class btSoftBody;
struct btSoftBodyWorldInfo;

// Cloth: one Bullet soft body per cloth, stepped by a scene made with
// PxSceneFlag::eENABLE_CLOTH. The fabric gives stretch links (triangle edges),
// bend links (across every edge two triangles share) and, when the mesh has
// fixed particles, tethers (the shortest path along the edges to the nearest
// fixed particle). Bullet integrates and solves the links; after its solve the
// cloth projects, in this order: tethers, motion constraints, separation
// constraints, collision spheres and capsules (particles and virtual
// particles), with the projection's change added to the particle's velocity.
//
// Particles live in the cloth's frame (its pose); the soft body's nodes are
// world positions, so a moving frame leaves free particles behind as inertia
// would, while fixed particles (inverse weight 0) move with the frame.
// Thread safety: main thread; every change, and locking the particles, is
// refused while the scene steps (code 8).
namespace physx
{
class PxCloth;
class PxPhysics;

struct PxClothParticle
{
    PxVec3 pos;
    PxReal invWeight;
};
static_assert(sizeof(PxClothParticle) == 16, "the mesh description's stride");

// A particle stays within `radius` of `pos` (cloth frame); a radius of 0 or
// less holds it at `pos`.
struct PxClothParticleMotionConstraint
{
    PxVec3 pos;
    PxReal radius;
};

// A particle stays outside the sphere (cloth frame).
struct PxClothParticleSeparationConstraint
{
    PxVec3 pos;
    PxReal radius;
};

struct PxClothCollisionSphere
{
    PxVec3 pos;
    PxReal radius;
};

struct PxClothMeshDesc
{
    PxBoundedData points;    // PxVec3 first, stride at least 12
    PxBoundedData invMasses; // PxReal, optional (all 1)
    PxBoundedData triangles; // three indices each
    PxU16 flags = 0;         // PxMeshFlag::e16_BIT_INDICES
};

// Which links a stretch configuration reaches: 3 the stretch links, 1 the
// bend links; this kit makes no links of phase 2 (its configuration is kept).
namespace PxClothFabricPhaseType
{
enum Enum : PxU32
{
    eINVALID = 0,
    eBENDING = 1,
    eSHEARING = 2,
    eSTRETCHING = 3,
    eCOUNT = 4,
};
}

struct PxClothStretchConfig
{
    PxReal stiffness = 1.0f;
};

struct PxClothTetherConfig
{
    PxReal stiffness = 1.0f;
    // A tether's length times this scale is as far as its particle may go.
    PxReal stretchLimit = 1.0f;
};

// Kept on the cloth for its owner; this kit's collision is discrete either way.
namespace PxClothFlag
{
enum Enum : PxU32
{
    eGPU = 1,
    eSWEPT_CONTACT = 2,
    eSCENE_COLLISION = 4,
};
}
typedef PxU32 PxClothFlags;

namespace PxDataAccessFlag
{
enum Enum : PxU32
{
    eREADABLE = 1,
    eWRITABLE = 2,
};
}
typedef PxU32 PxDataAccessFlags;

// The links and tethers of a cloth mesh; shared by the cloths made from it.
class PxClothFabric
{
public:
    PxU32 getNbParticles() const { return m_ParticleCount; }
    PxU32 getNbStretchLinks() const { return (PxU32)m_StretchLinks.size() / 2; }
    PxU32 getNbBendLinks() const { return (PxU32)m_BendLinks.size() / 2; }
    PxU32 getNbTethers() const { return (PxU32)m_TetherAnchors.size(); }
    void release();

    // For the kit's own use.
    void acquireReference() { ++m_References; }
    const std::vector<PxU32>& getTriangles() const { return m_Triangles; }
    const std::vector<PxU32>& getStretchLinks() const { return m_StretchLinks; }
    const std::vector<PxU32>& getBendLinks() const { return m_BendLinks; }
    // Per particle: its anchor (a fixed particle, or itself when none is
    // reached) and the path length to it.
    const std::vector<PxU32>& getTetherAnchors() const { return m_TetherAnchors; }
    const std::vector<PxReal>& getTetherLengths() const { return m_TetherLengths; }

private:
    friend PxClothFabric* PxClothFabricCreate(PxPhysics&, const PxClothMeshDesc&, const PxVec3&, bool);
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);
    PxClothFabric() = default;

    PxU32 m_ParticleCount = 0;
    int m_References = 1;
    std::vector<PxU32> m_Triangles;
    std::vector<PxU32> m_StretchLinks;
    std::vector<PxU32> m_BendLinks;
    std::vector<PxU32> m_TetherAnchors;
    std::vector<PxReal> m_TetherLengths;
};

// Null (code 4) without particles or triangles, with an index beyond the
// particles or a non-finite point. Bullet's solver needs no phase order, so
// the gravity direction orders nothing here; tethers are geodesic either way.
PxClothFabric* PxClothFabricCreate(PxPhysics& physics, const PxClothMeshDesc& desc, const PxVec3& gravityDir,
    bool useGeodesicTether = true);

// Locked particle data in the cloth's frame; `previousParticles` holds the
// positions before the last step. Unlocking a writable lock loads the
// particles into the cloth (at rest).
class PxClothParticleData
{
public:
    PxClothParticle* particles = nullptr;
    PxClothParticle* previousParticles = nullptr;
    void unlock();

private:
    friend class PxCloth;
    PxCloth* m_Cloth = nullptr;
    bool m_Writable = false;
};

class PxCloth : public PxActor
{
public:
    PxActorType::Enum getType() const override { return PxActorType::eCLOTH; }
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eCLOTH; }
    // Leaves the scene and frees the cloth; its fabric loses a reference.
    void release() override;

    PxU32 getNbParticles() const { return m_ParticleCount; }
    PxClothFabric* getFabric() const { return m_Fabric; }
    // Null while locked already.
    PxClothParticleData* lockParticleData(PxDataAccessFlags flags = PxDataAccessFlag::eREADABLE);
    // Current and previous positions (cloth frame); previous may be null.
    void setParticles(const PxClothParticle* currentParticles, const PxClothParticle* previousParticles);
    // The previous positions become the current ones: no velocity.
    void clearInterpolation();

    // Moves the frame and its particles with it at once.
    void setGlobalPose(const PxTransform& pose);
    PxTransform getGlobalPose() const { return m_Pose; }
    // The frame the next step moves to.
    void setTargetPose(const PxTransform& pose);

    // One per particle, or null to remove them.
    void setMotionConstraints(const PxClothParticleMotionConstraint* constraints);
    PxU32 getNbMotionConstraints() const { return (PxU32)m_MotionConstraints.size(); }
    bool getMotionConstraints(PxClothParticleMotionConstraint* constraints) const;
    void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints);
    PxU32 getNbSeparationConstraints() const { return (PxU32)m_SeparationConstraints.size(); }

    // Spheres in the cloth's frame; capsules join two of them (by index).
    void setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count);
    PxU32 getNbCollisionSpheres() const { return (PxU32)m_Spheres.size(); }
    void addCollisionCapsule(PxU32 first, PxU32 second);
    void removeCollisionCapsule(PxU32 index);
    PxU32 getNbCollisionCapsules() const { return (PxU32)m_Capsules.size() / 2; }
    // `triplets` holds four indices per virtual particle: three particles and
    // a weight index into `weights`.
    void setVirtualParticles(PxU32 numParticles, const PxU32* triplets, PxU32 numWeights, const PxVec3* weights);
    PxU32 getNbVirtualParticles() const { return (PxU32)m_VirtualParticles.size() / 4; }

    void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config);
    PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const;
    void setTetherConfig(const PxClothTetherConfig& config);
    PxClothTetherConfig getTetherConfig() const { return m_TetherConfig; }
    void setClothFlag(PxClothFlag::Enum flag, bool value);
    PxClothFlags getClothFlags() const { return m_ClothFlags; }
    // Velocity lost per step, per axis; Bullet's damping takes their mean.
    void setDampingCoefficient(const PxVec3& damping);
    PxVec3 getDampingCoefficient() const { return m_Damping; }
    void setExternalAcceleration(const PxVec3& acceleration);
    PxVec3 getExternalAcceleration() const { return m_ExternalAcceleration; }
    void setFrictionCoefficient(PxReal friction);
    PxReal getFrictionCoefficient() const { return m_Friction; }
    void setCollisionMassScale(PxReal scale) { m_CollisionMassScale = scale; }
    PxReal getCollisionMassScale() const { return m_CollisionMassScale; }
    // Solver iterations per second: a step of dt runs ceil(frequency x dt).
    void setSolverFrequency(PxReal frequency);
    PxReal getSolverFrequency() const { return m_SolverFrequency; }
    // A cloth whose particles all move slower than `threshold` for
    // kStepsBeforeSleep steps sleeps: its steps leave it as it is until a
    // new target pose, new particles or new constraints wake it.
    void setSleepLinearVelocity(PxReal threshold) { m_SleepVelocity = threshold; }
    PxReal getSleepLinearVelocity() const { return m_SleepVelocity; }
    bool isSleeping() const;
    void wakeUp();
    static constexpr int kStepsBeforeSleep = 10;
    // The world bounds of the particles, their extent scaled by `inflation`.
    PxBounds3 getWorldBounds(PxReal inflation = 1.01f) const;

    // For the kit's own use.
    btSoftBody* getBulletBody() const { return m_Body; }
    void attachToWorld(btSoftBodyWorldInfo& sceneInfo);
    // Before Bullet's step: the frame moves to its target, fixed particles
    // with it; gravity, damping and iterations for a step of `dt`.
    void prepareStep(PxReal dt, const PxVec3& sceneGravity);
    // After Bullet's solve: the projections, in the order the header gives.
    void finishStep(PxReal dt);
    bool isWritable(const char* operation) const;
    void unlockParticleData(PxClothParticleData& data);

private:
    friend class PxPhysics;
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);
    PxCloth(const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles);
    ~PxCloth() override;

    void buildLinks();
    void loadParticles(const PxClothParticle* particles);
    void moveNode(int index, const PxVec3& world, PxReal dt);
    void projectTethers(PxReal dt);
    void projectMotionConstraints(PxReal dt);
    void projectSeparation(PxReal dt);
    void projectCollision(PxReal dt);
    // Pushes a world point out of every sphere and capsule: the correction, or zero.
    PxVec3 collisionCorrection(const PxVec3& point) const;
    void applyFriction(int index, const PxVec3& push);
    void updateSleep();

    PxTransform m_Pose;
    PxTransform m_TargetPose;
    PxClothFabric* m_Fabric;
    PxU32 m_ParticleCount;
    btSoftBodyWorldInfo* m_WorldInfo;
    btSoftBody* m_Body;
    // The cloth-frame positions that fixed particles keep.
    std::vector<PxVec3> m_FixedLocal;
    std::vector<PxClothParticle> m_Previous;
    std::vector<PxClothParticle> m_LockedCurrent;
    PxClothParticleData m_LockedData;
    bool m_Locked = false;
    std::vector<PxClothParticleMotionConstraint> m_MotionConstraints;
    std::vector<PxClothParticleSeparationConstraint> m_SeparationConstraints;
    std::vector<PxClothCollisionSphere> m_Spheres;
    std::vector<PxU32> m_Capsules;
    std::vector<PxU32> m_VirtualParticles;
    std::vector<PxVec3> m_VirtualWeights;
    // World spheres of the current step.
    std::vector<PxClothCollisionSphere> m_WorldSpheres;
    PxClothStretchConfig m_StretchConfigs[PxClothFabricPhaseType::eCOUNT];
    PxClothTetherConfig m_TetherConfig;
    PxClothFlags m_ClothFlags = 0;
    PxVec3 m_Damping = PxVec3(0.0f, 0.0f, 0.0f);
    PxVec3 m_ExternalAcceleration = PxVec3(0.0f, 0.0f, 0.0f);
    PxReal m_Friction = 0.0f;
    PxReal m_CollisionMassScale = 0.0f;
    PxReal m_SolverFrequency = 300.0f;
    PxReal m_SleepVelocity = 0.0f;
    int m_SlowSteps = 0;
};
}
