/*
 * Gives the kit its small math types and the numbers its flags and kinds are passed as. Rotation
 * carries the rest: poses turn points with PxQuat::rotate, and their inverses use the conjugate,
 * so both hold only for unit quaternions, which nothing here enforces. Default values are usable
 * as they stand: a zero vector, the identity rotation and the identity pose. Flag sets are plain
 * integers beside their enums, so the compiler does not stop a bit of one set from being passed as
 * another.
 */
#pragma once

#include <cmath>
#include <cstdint>

// The plain value types of the physics kit's interface: vectors, rotations,
// poses, bounds, filter records and the flag values callers pass.
namespace physx
{
typedef float PxReal;
typedef float PxF32;
typedef double PxF64;
typedef int32_t PxI32;
typedef uint32_t PxU32;
typedef uint16_t PxU16;
typedef uint8_t PxU8;

// The kit's interface version; creation calls refuse any other.
static constexpr PxU32 PX_PHYSICS_VERSION = 0x03030100;

// False for NaN and for both infinities.
inline bool PxIsFinite(PxReal value) { return std::isfinite(value); }

struct PxVec3
{
    PxReal x = 0.0f, y = 0.0f, z = 0.0f;

    PxVec3() = default;
    PxVec3(PxReal vx, PxReal vy, PxReal vz) : x(vx), y(vy), z(vz) {}
    // Explicit, so that a lone number never turns into a vector unasked.
    explicit PxVec3(PxReal v) : x(v), y(v), z(v) {}
    PxVec3 operator+(const PxVec3& v) const { return PxVec3(x + v.x, y + v.y, z + v.z); }
    PxVec3 operator-(const PxVec3& v) const { return PxVec3(x - v.x, y - v.y, z - v.z); }
    PxVec3 operator*(PxReal s) const { return PxVec3(x * s, y * s, z * s); }
    PxVec3 operator-() const { return PxVec3(-x, -y, -z); }
    PxVec3& operator+=(const PxVec3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    PxReal dot(const PxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    // The index is not checked: anything other than 0 or 1 gives z.
    PxReal& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    PxReal operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    bool isFinite() const { return PxIsFinite(x) && PxIsFinite(y) && PxIsFinite(z); }
    PxReal magnitude() const { return std::sqrt(x * x + y * y + z * z); }
};

struct PxQuat
{
    PxReal x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    PxQuat() = default;
    PxQuat(PxReal qx, PxReal qy, PxReal qz, PxReal qw) : x(qx), y(qy), z(qz), w(qw) {}
    bool isFinite() const { return PxIsFinite(x) && PxIsFinite(y) && PxIsFinite(z) && PxIsFinite(w); }
    // Rotates v by this (unit) quaternion. Inline, as the product below: the
    // queries turn every candidate's bounds and rays by them.
    PxVec3 rotate(const PxVec3& v) const
    {
        // v + 2w(u x v) + 2u x (u x v), u the vector part.
        const PxReal tx = 2.0f * (y * v.z - z * v.y);
        const PxReal ty = 2.0f * (z * v.x - x * v.z);
        const PxReal tz = 2.0f * (x * v.y - y * v.x);
        // A quarter turn about z, (0, 0, 0.7071, 0.7071), on (1, 0, 0) has ty = 1.4142 and tx = tz
        // = 0, so x becomes 1 - 1 = 0 and y becomes 1.
        return PxVec3(v.x + w * tx + (y * tz - z * ty), v.y + w * ty + (z * tx - x * tz), v.z + w * tz + (x * ty - y * tx));
    }
    // The right-hand rotation acts first: (a * b).rotate(v) equals a.rotate(b.rotate(v)), so
    // swapping the factors gives another rotation.
    PxQuat operator*(const PxQuat& q) const
    {
        return PxQuat(w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
            w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z);
    }
    // Equals the inverse rotation at unit length only; rotateInv and the pose inverses rely on
    // that.
    PxQuat getConjugate() const { return PxQuat(-x, -y, -z, w); }
    PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }
    PxReal magnitude() const { return std::sqrt(x * x + y * y + z * z + w * w); }
};

struct PxTransform
{
    PxQuat q;
    PxVec3 p;

    PxTransform() = default;
    explicit PxTransform(const PxVec3& position) : p(position) {}
    // Takes the position first, although the rotation is stored first.
    PxTransform(const PxVec3& position, const PxQuat& rotation) : q(rotation), p(position) {}
    bool isFinite() const { return p.isFinite() && q.isFinite(); }
    // This pose applied after `local`: the world pose of a child at `local`.
    PxTransform transform(const PxTransform& local) const { return PxTransform(q.rotate(local.p) + p, q * local.q); }
    PxVec3 transform(const PxVec3& local) const { return q.rotate(local) + p; }
    // Undoes transform in reverse order: the position comes off before the turn back.
    PxVec3 transformInv(const PxVec3& world) const { return q.rotateInv(world - p); }
    // The inverse's position is -p seen from the turned frame: p = (1, 0, 0) with a quarter turn
    // about z gives (0, 1, 0), which this pose maps back to the origin.
    PxTransform getInverse() const { return PxTransform(q.rotateInv(-p), q.getConjugate()); }
};

// A default box is the single point at the origin, not an empty box, so growing one from it would
// take in the origin. Extents are half sizes: x from 1 to 3 has centre 2 and extent 1.
struct PxBounds3
{
    PxVec3 minimum;
    PxVec3 maximum;

    PxVec3 getCenter() const { return (minimum + maximum) * 0.5f; }
    PxVec3 getExtents() const { return (maximum - minimum) * 0.5f; }
};

// The four words every shape carries for simulation and for queries.
struct PxFilterData
{
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;

    PxFilterData() = default;
    PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    bool operator==(const PxFilterData& o) const
    {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
};

struct PxTolerancesScale
{
    PxReal length = 1.0f;
    PxReal mass = 1000.0f;
    PxReal speed = 10.0f;
};

namespace PxErrorCode
{
// Each code from eDEBUG_INFO to ePERF_WARNING is a bit of its own, so codes can be joined into a
// mask; eMASK_ALL, as -1, has every bit set.
enum Enum : PxI32
{
    eNO_ERROR = 0,
    eDEBUG_INFO = 1,
    eDEBUG_WARNING = 2,
    eINVALID_PARAMETER = 4,
    eINVALID_OPERATION = 8,
    eOUT_OF_MEMORY = 16,
    eINTERNAL_ERROR = 32,
    eABORT = 64,
    ePERF_WARNING = 128,
    eMASK_ALL = -1,
};
}

namespace PxShapeFlag
{
// PxShape::setFlags refuses eSIMULATION_SHAPE and eTRIGGER_SHAPE together.
enum Enum : PxU32
{
    eSIMULATION_SHAPE = 1,
    eSCENE_QUERY_SHAPE = 2,
    eTRIGGER_SHAPE = 4,
    eVISUALIZATION = 8,
};
}
typedef PxU32 PxShapeFlags;
// Simulation, scene query and visualization.
static constexpr PxShapeFlags kPxDefaultShapeFlags = 11;

namespace PxFilterFlag
{
enum Enum : PxU32
{
    eDEFAULT = 0,
    eKILL = 1,
    eSUPPRESS = 2,
    eCALLBACK = 4,
};
}
typedef PxU32 PxFilterFlags;

namespace PxPairFlag
{
enum Enum : PxU32
{
    eSOLVE_CONTACT = 1,
    eMODIFY_CONTACTS = 2,
    eNOTIFY_TOUCH_FOUND = 4,
    eNOTIFY_TOUCH_PERSISTS = 8,
    eNOTIFY_TOUCH_LOST = 16,
    eNOTIFY_CONTACT_POINTS = 0x200,
    eDETECT_DISCRETE_CONTACT = 0x400,
    eDETECT_CCD_CONTACT = 0x800,
    // Both defaults are sums of the bits above: 0x401 is eSOLVE_CONTACT with
    // eDETECT_DISCRETE_CONTACT, and 0x14 below is touch found with touch lost.
    eCONTACT_DEFAULT = 0x401,
    eTRIGGER_DEFAULT = 0x14,
};
}

namespace PxContactPairFlag
{
enum Enum : PxU16
{
    eREMOVED_SHAPE_0 = 1,
    eREMOVED_SHAPE_1 = 2,
    eINTERNAL_HAS_IMPULSES = 16,
};
}
typedef PxU16 PxContactPairFlags;

namespace PxContactPairHeaderFlag
{
enum Enum : PxU16
{
    eREMOVED_ACTOR_0 = 1,
    eREMOVED_ACTOR_1 = 2,
};
}
typedef PxU16 PxContactPairHeaderFlags;

namespace PxTriggerPairFlag
{
enum Enum : PxU8
{
    eREMOVED_SHAPE_TRIGGER = 1,
    eREMOVED_SHAPE_OTHER = 2,
};
}
typedef PxU8 PxTriggerPairFlags;

namespace PxForceMode
{
enum Enum : PxU32
{
    eFORCE = 0,
    eIMPULSE = 1,
    eVELOCITY_CHANGE = 2,
    eACCELERATION = 3,
};
}

namespace PxActorFlag
{
enum Enum : PxU32
{
    eVISUALIZATION = 1,
    eDISABLE_GRAVITY = 2,
};
}
typedef PxU32 PxActorFlags;

namespace PxConcreteType
{
// Not the numbering of PxActorType: 5 is a dynamic body here and cloth there.
enum Enum : PxU16
{
    eRIGID_DYNAMIC = 5,
    eRIGID_STATIC = 6,
    eCLOTH = 8,
};
}
// Only 16 bits wide although the enum has 32: the highest flag, 0x800, fits, but one above 0x8000
// would be lost when stored.
typedef PxU16 PxPairFlags;

// Low bits: the actor kind; then the kinematic and trigger bits.
namespace PxFilterObjectType
{
enum Enum : PxU32
{
    eRIGID_STATIC = 0,
    eRIGID_DYNAMIC = 1,
};
}
namespace PxFilterObjectFlag
{
enum Enum : PxU32
{
    // Starts above the kind's bits so that the two can be joined: a kinematic dynamic body is 0x10
    // | 1 = 0x11.
    eKINEMATIC = 0x10,
    eTRIGGER = 0x20,
};
}
typedef PxU32 PxFilterObjectAttributes;

// Answers in two ways: PxFilterFlags as the return value, and the pair's PxPairFlag bits through
// the pairFlags reference.
typedef PxFilterFlags (*PxSimulationFilterShader)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
    PxFilterObjectAttributes attributes1, PxFilterData filterData1, PxPairFlags& pairFlags, const void* constantBlock,
    PxU32 constantBlockSize);

namespace PxSceneFlag
{
enum Enum : PxU32
{
    eENABLE_ACTIVETRANSFORMS = 1,
    eENABLE_CCD = 4,
    eADAPTIVE_FORCE = 16,
    // This kit's own: the scene's world also steps cloth (Bullet soft bodies).
    eENABLE_CLOTH = 1u << 20,
};
}
typedef PxU32 PxSceneFlags;

namespace PxActorType
{
enum Enum : PxU32
{
    eRIGID_STATIC = 0,
    eRIGID_DYNAMIC = 1,
    eCLOTH = 5,
};
}
namespace PxActorTypeSelectionFlag
{
// Each value is 1 shifted left by the matching PxActorType: cloth is type 5, so its bit is 32.
// Keep the two enums in step.
enum Enum : PxU32
{
    eRIGID_STATIC = 1,
    eRIGID_DYNAMIC = 2,
    eCLOTH = 32,
};
}
typedef PxU32 PxActorTypeSelectionFlags;

namespace PxRigidBodyFlag
{
enum Enum : PxU32
{
    eKINEMATIC = 1,
    eENABLE_CCD = 4,
};
}
typedef PxU32 PxRigidBodyFlags;

namespace PxCombineMode
{
// A choice of one, not bits: 3 is eMAX, not eMIN with eMULTIPLY.
enum Enum : PxU32
{
    eAVERAGE = 0,
    eMIN = 1,
    eMULTIPLY = 2,
    eMAX = 3,
};
}

namespace PxMaterialFlag
{
enum Enum : PxU32
{
    eDISABLE_FRICTION = 1,
    eDISABLE_STRONG_FRICTION = 2,
};
}
typedef PxU32 PxMaterialFlags;
}
