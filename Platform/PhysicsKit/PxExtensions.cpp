/*
 * Works out a body's mass properties from its shapes, picks contact or trigger handling for a
 * pair, and makes and destroys the cooking object and the controller manager. The mass calculation
 * walks the shapes twice through one shared visitor: the first pass sums volume and centre, and
 * the second, which needs both results, sums the inertia tensor. The tensor is then diagonalised
 * and written to the body as moments plus a mass frame. Objects made here come from PxNew, so they
 * end through their own release(), which hands them to PxDelete.
 */
#include "Platform/PhysicsKit/PxExtensions.h"

#include <LinearMath/btMatrix3x3.h>

#include "Platform/PhysicsKit/BulletConversions.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxShape.h"

namespace physx
{
bool PxInitExtensions(PxPhysics& physics)
{
    (void)physics;
    return true;
}

void PxCloseExtensions() {}

// The result rests on the two attribute words alone. Filter data and the constant block are
// ignored, so collision groups cannot exclude a pair here.
PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
    PxFilterObjectAttributes attributes1, PxFilterData filterData1, PxPairFlags& pairFlags, const void* constantBlock,
    PxU32 constantBlockSize)
{
    (void)filterData0;
    (void)filterData1;
    (void)constantBlock;
    (void)constantBlockSize;
    // Combining the words with OR means one trigger on either side is enough to turn the whole
    // pair into a trigger pair.
    const bool trigger = ((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER) != 0;
    pairFlags = trigger ? PxPairFlag::eTRIGGER_DEFAULT : PxPairFlag::eCONTACT_DEFAULT;
    return PxFilterFlag::eDEFAULT;
}

namespace
{
// One shape's volume and its inertia about its own centre at density 1.
bool ShapeVolume(const PxShape& shape, PxReal& volume, PxVec3& inertia)
{
    PxBoxGeometry box;
    if (shape.getBoxGeometry(box))
    {
        const PxVec3 h = box.halfExtents;
        volume = 8.0f * h.x * h.y * h.z;
        // A solid box's mass / 3 * (b² + c²) in half extents, with the volume standing in for the
        // mass at density 1. Half extents 1, 2, 3 give volume 48 and an x moment of (4 + 9) * 16 =
        // 208.
        inertia = PxVec3(h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y) * (volume / 3.0f);
        return true;
    }
    PxSphereGeometry sphere;
    if (shape.getSphereGeometry(sphere))
    {
        const PxReal r = sphere.radius;
        volume = 4.0f / 3.0f * 3.14159265358979f * r * r * r;
        inertia = PxVec3(0.4f * volume * r * r);
        return true;
    }
    PxCapsuleGeometry capsule;
    if (shape.getCapsuleGeometry(capsule))
    {
        const PxReal r = capsule.radius;
        const PxReal h = capsule.halfHeight;
        // A cylinder of length 2h plus the two half spheres at its ends, with pi * r² taken out of
        // both terms.
        volume = 3.14159265358979f * r * r * (2.0f * h + 4.0f / 3.0f * r);
        // As Bullet estimates it: the box around the capsule.
        const PxVec3 e(h + r, r, r);
        // The mass is the capsule's own volume, not the box's. With r = h = 1 the box is (2, 1, 1)
        // and the volume about 10.47, giving moments of about 6.98, 17.45 and 17.45.
        inertia = PxVec3(e.y * e.y + e.z * e.z, e.x * e.x + e.z * e.z, e.x * e.x + e.y * e.y) * (volume / 3.0f);
        return true;
    }
    // Other geometry has no volume here. The outputs stay unset, so a caller may read them only
    // after true.
    return false;
}

bool Included(const PxShape& shape, bool includeNonSimShapes)
{
    return includeNonSimShapes || (shape.getFlags() & PxShapeFlag::eSIMULATION_SHAPE) != 0;
}

// Calls visit(shape, volume, inertia) for each of the body's shapes that
// counts towards its mass: included and of a shape with a volume.
template<class Visit>
void ForEachMassShape(const PxRigidDynamic& body, bool includeNonSimShapes, Visit visit)
{
    PxShape* shapes[8];
    // Reads the shapes in batches of up to 8: ten shapes come as 8, then 2, then a zero count at
    // start 10 ends the loop. The visitor must not attach or detach shapes, since that would shift
    // the indices.
    for (PxU32 start = 0, count; (count = body.getShapes(shapes, 8, start)) > 0; start += count)
        for (PxU32 i = 0; i < count; ++i)
        {
            PxReal volume;
            PxVec3 inertia;
            if (Included(*shapes[i], includeNonSimShapes) && ShapeVolume(*shapes[i], volume, inertia))
                visit(*shapes[i], volume, inertia);
        }
}
}

// Both failure returns come before the first setter, so a rejected call leaves the body as it was.
bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidDynamic& body, PxReal mass, const PxVec3* massLocalPose,
    bool includeNonSimShapes)
{
    if (!PxIsFinite(mass) || mass <= 0.0f)
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::setMassAndUpdateInertia: mass must be larger than 0.");
        return false;
    }
    PxReal totalVolume = 0.0f;
    btVector3 centre(0, 0, 0);
    ForEachMassShape(body, includeNonSimShapes, [&](const PxShape& shape, PxReal volume, const PxVec3&) {
        totalVolume += volume;
        centre += ToBullet(shape.getLocalPose().p) * volume;
    });
    // Written as a negated comparison so that a NaN total fails along with zero, before anything
    // is divided by it.
    if (!(totalVolume > 0.0f))
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::setMassAndUpdateInertia: no shape with a volume.");
        return false;
    }
    // Until here centre holds the sum of position times volume: volumes 1 and 3 at x = 0 and 4
    // give 12 / 4 = 3. A given massLocalPose replaces the centre but not the density, and the
    // inertia is then taken about that point.
    centre = massLocalPose != nullptr ? ToBullet(*massLocalPose) : centre / totalVolume;
    const PxReal density = mass / totalVolume;

    // The tensor about the centre of mass: each shape's own, turned into the
    // actor's frame, plus its offset (parallel axes).
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    ForEachMassShape(body, includeNonSimShapes, [&](const PxShape& shape, PxReal volume, const PxVec3& inertia) {
        const PxTransform local = shape.getLocalPose();
        const btMatrix3x3 rotation(btQuaternion(local.q.x, local.q.y, local.q.z, local.q.w));
        btMatrix3x3 own(inertia.x, 0, 0, 0, inertia.y, 0, 0, 0, inertia.z);
        // R * I * R^T expresses the shape's diagonal inertia along the actor's axes. Without it,
        // tensors of differently turned shapes could not be added.
        own = rotation * own * rotation.transpose();
        const btVector3 d = ToBullet(local.p) - centre;
        const btScalar dd = d.dot(d);
        // The parallel-axis term for unit mass, |d|² * identity minus d times its transpose. An
        // offset of (2, 0, 0) gives the diagonal 0, 4, 4: moving along x adds nothing about x.
        btMatrix3x3 offset(dd - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), dd - d.y() * d.y(),
            -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(), dd - d.z() * d.z());
        for (int r = 0; r < 3; ++r)
            tensor[r] += (own[r] + offset[r] * volume) * density;
    });
    // Principal axes: the tensor's eigenvectors become the mass frame's rotation.
    btMatrix3x3 axes;
    axes.setIdentity();
    // Works in place: afterwards the tensor's diagonal holds the principal moments and axes holds
    // the matching rotation. Pose and tensor must both come from this one result, or the moments
    // would belong to the wrong axes.
    tensor.diagonalize(axes, 1e-9f, 32);
    btQuaternion rotation;
    axes.getRotation(rotation);
    rotation.normalize();
    body.setMass(mass);
    body.setCMassLocalPose(PxTransform(FromBullet(centre), PxQuat(rotation.x(), rotation.y(), rotation.z(), rotation.w())));
    body.setMassSpaceInertiaTensor(PxVec3(tensor[0][0], tensor[1][1], tensor[2][2]));
    return true;
}

void PxCooking::release()
{
    PxDelete(this);
}

PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params)
{
    (void)foundation;
    // A null return covers both a version mismatch and a failed allocation in PxNew.
    if (version != PX_PHYSICS_VERSION)
        return nullptr;
    return PxNew<PxCooking>(params);
}

bool PxInitVehicleSDK(PxPhysics& physics, PxSerializationRegistry* registry)
{
    (void)physics;
    (void)registry;
    return true;
}

void PxCloseVehicleSDK(PxSerializationRegistry* registry)
{
    (void)registry;
}

void PxControllerManager::release()
{
    // The loop ends only because releasing a controller takes it out of m_Controllers. The manager
    // must therefore still be alive here and is deleted last.
    while (!m_Controllers.empty())
        m_Controllers.back()->release();
    PxDelete(this);
}

// The manager keeps a reference to the scene, so the scene must outlive every use of it.
PxControllerManager* PxCreateControllerManager(PxScene& scene)
{
    return PxNew<PxControllerManager>(scene);
}
}
