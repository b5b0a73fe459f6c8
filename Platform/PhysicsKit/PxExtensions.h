#pragma once

#include <vector>

#include "Platform/PhysicsKit/PxCollisionMesh.h"
#include "Platform/PhysicsKit/PxController.h"
#include "Platform/PhysicsKit/PxFoundation.h"
#include "Platform/PhysicsKit/PxTypes.h"

// The kit's optional parts, in the form the engine needs of them so far:
// extensions and the vehicle part start and stop, cooking keeps its
// parameters and cooks collision meshes, and the character-controller
// manager makes capsule controllers.
namespace physx
{
class PxPhysics;
class PxRigidDynamic;
class PxScene;
class PxSerializationRegistry;

bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();

// The extensions' default filter: contacts for solid pairs, touch found and
// lost for trigger pairs.
PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
    PxFilterObjectAttributes attributes1, PxFilterData filterData1, PxPairFlags& pairFlags, const void* constantBlock,
    PxU32 constantBlockSize);

class PxRigidBodyExt
{
public:
    // Mass, centre of mass and principal inertia from the actor's shapes at
    // one uniform density scaled to `mass` (simulation shapes only unless
    // `includeNonSimShapes`); the centre is `massLocalPose` when given. False
    // (code 4), nothing changed, for a mass that is not above zero or shapes
    // without volume.
    static bool setMassAndUpdateInertia(PxRigidDynamic& body, PxReal mass, const PxVec3* massLocalPose = nullptr,
        bool includeNonSimShapes = false);
};

namespace PxPlatform
{
enum Enum : PxU32
{
    ePC = 0,
    eXENON = 1,
    ePLAYSTATION3 = 2,
    eARM = 3,
};
}

struct PxCookingParams
{
    explicit PxCookingParams(const PxTolerancesScale& tolerances) : scale(tolerances) {}
    PxPlatform::Enum targetPlatform = PxPlatform::ePC;
    PxReal skinWidth = 0.025f;
    PxTolerancesScale scale;
};

class PxCooking
{
public:
    const PxCookingParams& getParams() const { return m_Params; }
    void setParams(const PxCookingParams& params) { m_Params = params; }
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const
    {
        return PxCookTriangleMesh(desc, stream);
    }
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) const
    {
        return PxCookConvexMesh(desc, stream);
    }
    void release();

private:
    friend PxCooking* PxCreateCooking(PxU32, PxFoundation&, const PxCookingParams&);
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);
    explicit PxCooking(const PxCookingParams& params) : m_Params(params) {}
    PxCookingParams m_Params;
};

// Null when the version differs.
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);

bool PxInitVehicleSDK(PxPhysics& physics, PxSerializationRegistry* registry = nullptr);
void PxCloseVehicleSDK(PxSerializationRegistry* registry = nullptr);

class PxControllerManager
{
public:
    PxU32 getNbControllers() const { return (PxU32)m_Controllers.size(); }
    PxController* getController(PxU32 index) const { return m_Controllers[index]; }
    // Null (code 4) for an invalid description.
    PxController* createController(const PxCapsuleControllerDesc& desc);
    // The controller whose actor `actor` is, or null.
    PxController* findController(const PxRigidActor* actor) const;
    PxScene& getScene() const { return m_Scene; }
    // Releases the controllers too.
    void release();

    // For the kit's own use.
    void forgetController(PxController& controller);

private:
    friend PxControllerManager* PxCreateControllerManager(PxScene&);
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);
    explicit PxControllerManager(PxScene& scene) : m_Scene(scene) {}
    PxScene& m_Scene;
    std::vector<PxController*> m_Controllers;
};

PxControllerManager* PxCreateControllerManager(PxScene& scene);
}
