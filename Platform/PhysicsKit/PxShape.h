#pragma once

#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxTypes.h"

class btCollisionShape;
class btConvexInternalShape;

// A shape on one actor: one child of the actor's compound shape, at its local
// pose, with one material, two filter records and its flags. A change of the
// simulation filter data or of the flags makes the scene ask the filter shader
// about the shape's pairs again.
// Thread safety: changed on the main thread while no step runs (changes
// during a step are refused with code 8); read by the step.
namespace physx
{
class PxMaterial;
class PxRigidActor;

class PxShape
{
public:
    PxGeometryType::Enum getGeometryType() const { return m_Geometry.getType(); }
    // False (geometry unchanged) when the shape is of another kind.
    bool getBoxGeometry(PxBoxGeometry& geometry) const;
    bool getSphereGeometry(PxSphereGeometry& geometry) const;
    bool getCapsuleGeometry(PxCapsuleGeometry& geometry) const;
    PxGeometryHolder getGeometry() const { return m_Geometry; }
    // Only the shape's own kind, valid values: else code 4 and nothing changes.
    void setGeometry(const PxGeometry& geometry);

    void setLocalPose(const PxTransform& pose);
    PxTransform getLocalPose() const { return m_LocalPose; }

    void setSimulationFilterData(const PxFilterData& data);
    PxFilterData getSimulationFilterData() const { return m_SimulationFilterData; }
    void setQueryFilterData(const PxFilterData& data);
    PxFilterData getQueryFilterData() const { return m_QueryFilterData; }

    void setFlags(PxShapeFlags flags);
    void setFlag(PxShapeFlag::Enum flag, bool value);
    PxShapeFlags getFlags() const { return m_Flags; }

    // One material is kept: the first.
    void setMaterials(PxMaterial* const* materials, PxU16 count);
    PxU16 getNbMaterials() const { return 1; }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize) const;
    PxMaterial* getMaterial() const { return m_Material; }

    void setContactOffset(PxReal offset);
    PxReal getContactOffset() const { return m_ContactOffset; }
    void setRestOffset(PxReal offset);
    PxReal getRestOffset() const { return m_RestOffset; }

    PxRigidActor* getActor() const { return &m_Actor; }

    void* userData = nullptr;

    // For the kit's own use.
    btCollisionShape* getBulletShape() const { return m_Shape; }
    // Bumped by every change the filter shader must see.
    PxU32 getFilterVersion() const { return m_FilterVersion; }

private:
    friend class PxRigidActor;
    PxShape(PxRigidActor& actor, const PxGeometry& geometry, PxMaterial& material, PxShapeFlags flags);
    ~PxShape();
    template<class T>
    friend void PxDelete(T* object);
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);

    bool isWritable(const char* operation) const;
    void applyGeometry();
    void filterChanged();

    PxRigidActor& m_Actor;
    PxGeometryHolder m_Geometry;
    btCollisionShape* m_Shape;
    PxTransform m_LocalPose;
    PxFilterData m_SimulationFilterData;
    PxFilterData m_QueryFilterData;
    PxShapeFlags m_Flags;
    PxMaterial* m_Material;
    PxReal m_ContactOffset;
    PxReal m_RestOffset;
    PxU32 m_FilterVersion;
};
}
