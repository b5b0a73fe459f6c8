/*
 * Simulates cloth on Bullet's soft bodies. A fabric holds the triangles, links and tethers worked
 * out from a mesh, and each cloth builds one btSoftBody from it. Nodes are in world space, while
 * the particles callers pass and receive are local to the cloth's pose. Around each solve,
 * prepareStep sets the pose, gravity and iterations, and finishStep then projects the nodes onto
 * tethers, constraints and collision shapes and decides on sleep. Calls that check isWritable are
 * refused while the scene has a step pending, and a change of particles, pose, constraints or
 * spheres wakes the cloth.
 */
#include "Platform/PhysicsKit/PxCloth.h"

#include <BulletSoftBody/btSoftBody.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <queue>
#include <utility>

#include "Platform/PhysicsKit/BulletConversions.h"
#include "Platform/PhysicsKit/PxScene.h"

namespace physx
{
namespace
{
// Bullet divides by a link's stiffness: zero stiffness is a vanishing one.
constexpr PxReal kLeastLinkStiffness = 1e-6f;

PxVec3 PointAt(const PxBoundedData& data, PxU32 index)
{
    // The stride is in bytes, so positions may lie between other vertex data.
    const PxReal* p = reinterpret_cast<const PxReal*>(static_cast<const PxU8*>(data.data) + size_t(index) * data.stride);
    return PxVec3(p[0], p[1], p[2]);
}

PxReal InverseMassAt(const PxClothMeshDesc& desc, PxU32 index)
{
    // Without a mass list each particle weighs 1, so none is fixed and BuildTethers finds no
    // anchors.
    if (desc.invMasses.data == nullptr)
        return 1.0f;
    const PxU8* bytes = static_cast<const PxU8*>(desc.invMasses.data);
    return *reinterpret_cast<const PxReal*>(bytes + size_t(index) * desc.invMasses.stride);
}

PxU32 IndexAt(const PxClothMeshDesc& desc, PxU32 triangle, int corner)
{
    const PxU8* bytes = static_cast<const PxU8*>(desc.triangles.data) + size_t(triangle) * desc.triangles.stride;
    if ((desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0)
        return reinterpret_cast<const PxU16*>(bytes)[corner];
    return reinterpret_cast<const PxU32*>(bytes)[corner];
}

typedef std::pair<PxU32, PxU32> Edge;

Edge SortedEdge(PxU32 a, PxU32 b)
{
    // Two triangles usually walk a shared edge in opposite directions; sorting makes (5, 2) and
    // (2, 5) one key.
    return a < b ? Edge(a, b) : Edge(b, a);
}

// Stretch links are the distinct edges; a bend link joins the two corners
// opposite an edge that two triangles share.
void BuildLinks(const std::vector<PxU32>& triangles, std::vector<PxU32>& stretch, std::vector<PxU32>& bend)
{
    // Maps an edge to the third corner of the first triangle that used it. Triangles 0 1 2 and 2 1
    // 3 give five stretch links, and on meeting edge 1-2 again the bend link 0-3.
    std::map<Edge, PxU32> opposite;
    for (size_t t = 0; t < triangles.size(); t += 3)
        for (int e = 0; e < 3; ++e)
        {
            const PxU32 a = triangles[t + e];
            const PxU32 b = triangles[t + (e + 1) % 3];
            const PxU32 c = triangles[t + (e + 2) % 3];
            const auto found = opposite.find(SortedEdge(a, b));
            if (found == opposite.end())
            {
                opposite.emplace(SortedEdge(a, b), c);
                stretch.push_back(a);
                stretch.push_back(b);
            }
            else if (found->second != c)
            {
                // The stored corner stays that of the first triangle, so a third triangle on the
                // edge is joined to the first one too. A repeated triangle has the same corner and
                // adds nothing.
                bend.push_back(found->second);
                bend.push_back(c);
            }
        }
}

// Geodesic tethers: the shortest path along the stretch links from every
// fixed particle (Dijkstra with all fixed particles as sources).
void BuildTethers(PxU32 count, const std::vector<PxVec3>& points, const std::vector<PxReal>& inverseMasses,
    const std::vector<PxU32>& stretch, std::vector<PxU32>& anchors, std::vector<PxReal>& lengths)
{
    std::vector<std::vector<PxU32>> neighbours(count);
    for (size_t i = 0; i < stretch.size(); i += 2)
    {
        neighbours[stretch[i]].push_back(stretch[i + 1]);
        neighbours[stretch[i + 1]].push_back(stretch[i]);
    }
    anchors.assign(count, 0);
    // A negative length marks a particle that no path has reached yet.
    lengths.assign(count, -1.0f);
    typedef std::pair<PxReal, PxU32> Entry;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    for (PxU32 i = 0; i < count; ++i)
        if (inverseMasses[i] <= 0.0f)
        {
            anchors[i] = i;
            lengths[i] = 0.0f;
            open.emplace(0.0f, i);
        }
    // With no fixed particle there is nothing to hang from; the empty lists tell projectTethers to
    // do nothing.
    if (open.empty())
    {
        anchors.clear();
        lengths.clear();
        return;
    }
    while (!open.empty())
    {
        const Entry entry = open.top();
        open.pop();
        // The queue cannot lower an entry in place, so a shorter path pushes a second one. The
        // older, longer entry is dropped here.
        if (entry.first > lengths[entry.second])
            continue;
        for (PxU32 next : neighbours[entry.second])
        {
            // Adds up distances between the mesh points. In a row 0, 1, 2 spaced 1 apart with 0
            // fixed, particle 2 gets length 2 and anchor 0.
            const PxReal length = entry.first + (points[next] - points[entry.second]).magnitude();
            if (lengths[next] >= 0.0f && lengths[next] <= length)
                continue;
            lengths[next] = length;
            anchors[next] = anchors[entry.second];
            open.emplace(length, next);
        }
    }
    // Particles no path reaches keep no tether: their own anchor, length 0.
    for (PxU32 i = 0; i < count; ++i)
        if (lengths[i] < 0.0f)
        {
            anchors[i] = i;
            lengths[i] = 0.0f;
        }
}

// Whether a cloth's constraints already hold these (a sleeping cloth stays
// asleep under the same ones every frame).
template<class T>
bool SameAs(const std::vector<T>& kept, const T* given, PxU32 count)
{
    // An empty list has no storage to compare: memcmp must not see its null pointer.
    return kept.size() == count && (count == 0 || std::memcmp(kept.data(), given, sizeof(T) * count) == 0);
}

PxReal ClosestOnSegment(const PxVec3& point, const PxVec3& a, const PxVec3& b)
{
    const PxVec3 ab = b - a;
    const PxReal length2 = ab.dot(ab);
    // Both ends coincide, so each parameter names the same point, and the division below would be
    // by zero.
    if (length2 <= 0.0f)
        return 0.0f;
    // Clamped to the ends: on a segment from x = 0 to x = 10, a point at x = 13 gives 1.3 and so
    // 1.
    return std::max(0.0f, std::min(1.0f, (point - a).dot(ab) / length2));
}

// The push that takes `point` out of a sphere, or zero.
PxVec3 OutOfSphere(const PxVec3& point, const PxVec3& center, PxReal radius)
{
    const PxVec3 offset = point - center;
    const PxReal distance = offset.magnitude();
    if (distance >= radius)
        return PxVec3(0.0f, 0.0f, 0.0f);
    // At the centre the offset has no usable direction, so the push goes along y by the whole
    // radius.
    if (distance <= 1e-12f)
        return PxVec3(0.0f, radius, 0.0f);
    // Scales the offset to reach the surface: radius 2 and distance 0.5 give a factor of 3 and a
    // push of 1.5, which ends at distance 2.
    return offset * ((radius - distance) / distance);
}
}

// Each cloth takes a reference in its constructor and gives it back in its destructor, so the
// fabric's links outlive the cloths that read them.
void PxClothFabric::release()
{
    if (--m_References == 0)
        PxDelete(this);
}

PxClothFabric* PxClothFabricCreate(PxPhysics& physics, const PxClothMeshDesc& desc, const PxVec3& gravityDir,
    bool useGeodesicTether)
{
    (void)physics;
    (void)gravityDir;
    (void)useGeodesicTether;
    const PxU32 count = desc.points.count;
    // PointAt reads three floats, 12 bytes, so a smaller stride would make neighbouring points
    // overlap.
    if (count == 0 || desc.points.data == nullptr || desc.points.stride < 12 || desc.triangles.count == 0 ||
        desc.triangles.data == nullptr)
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxClothFabricCreate: invalid mesh description");
        return nullptr;
    }
    std::vector<PxVec3> points(count);
    std::vector<PxReal> inverseMasses(count);
    for (PxU32 i = 0; i < count; ++i)
    {
        points[i] = PointAt(desc.points, i);
        inverseMasses[i] = InverseMassAt(desc, i);
        // One NaN or infinity would spread through the tether lengths, whose comparisons need
        // finite numbers.
        if (!points[i].isFinite() || !PxIsFinite(inverseMasses[i]))
        {
            PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxClothFabricCreate: non-finite particle");
            return nullptr;
        }
    }
    std::vector<PxU32> triangles;
    triangles.reserve(size_t(desc.triangles.count) * 3);
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
        for (int corner = 0; corner < 3; ++corner)
        {
            const PxU32 index = IndexAt(desc, t, corner);
            // Checked here once, because the link and tether builders and later the soft body
            // index by these numbers without a test.
            if (index >= count)
            {
                PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxClothFabricCreate: triangle index out of range");
                return nullptr;
            }
            triangles.push_back(index);
        }
    // Made only after the checks have passed, so the early returns have nothing to free.
    PxClothFabric* fabric = PxNew<PxClothFabric>();
    fabric->m_ParticleCount = count;
    fabric->m_Triangles = std::move(triangles);
    // Links come first, since the tethers run along the stretch links. Both read m_Triangles or
    // what is built from it, as the local list has been moved away.
    BuildLinks(fabric->m_Triangles, fabric->m_StretchLinks, fabric->m_BendLinks);
    BuildTethers(count, points, inverseMasses, fabric->m_StretchLinks, fabric->m_TetherAnchors, fabric->m_TetherLengths);
    return fabric;
}

void PxClothParticleData::unlock()
{
    if (m_Cloth != nullptr)
        m_Cloth->unlockParticleData(*this);
}

// `particles` must hold as many entries as the fabric has particles, in the same order, since
// links and tethers refer to them by index.
PxCloth::PxCloth(const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles)
    : m_Pose(pose),
      m_TargetPose(pose),
      m_Fabric(&fabric),
      m_ParticleCount(fabric.getNbParticles()),
      m_WorldInfo(new btSoftBodyWorldInfo()),
      m_Body(nullptr)
{
    fabric.acquireReference();
    std::vector<btVector3> positions(m_ParticleCount);
    std::vector<btScalar> masses(m_ParticleCount);
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
    {
        positions[i] = ToBullet(m_Pose.transform(particles[i].pos));
        // Bullet's constructor takes masses, with 0 for a fixed node: an inverse weight of 0.25
        // becomes mass 4.
        masses[i] = particles[i].invWeight > 0.0f ? 1.0f / particles[i].invWeight : 0.0f;
    }
    m_WorldInfo->m_sparsesdf.Initialize();
    m_Body = new btSoftBody(m_WorldInfo, (int)m_ParticleCount, positions.data(), masses.data());
    // No actor behind it: the scene's pair filter and queries pass it by.
    m_Body->setUserPointer(nullptr);
    // Faces and links refer to nodes by index, so this must follow the making of the body.
    buildLinks();
    loadParticles(particles);
    m_Previous.assign(particles, particles + m_ParticleCount);
}

PxCloth::~PxCloth()
{
    // The body keeps a pointer to the world information and so has to go before it.
    delete m_Body;
    delete m_WorldInfo;
    m_Fabric->release();
}

void PxCloth::buildLinks()
{
    // The body comes with one material, used for stretch, and the bend material is appended as
    // number 1. setStretchConfig reaches them by these two indices.
    btSoftBody::Material* stretch = m_Body->m_materials[0];
    btSoftBody::Material* bend = m_Body->appendMaterial();
    const std::vector<PxU32>& triangles = m_Fabric->getTriangles();
    for (size_t t = 0; t < triangles.size(); t += 3)
        m_Body->appendFace((int)triangles[t], (int)triangles[t + 1], (int)triangles[t + 2]);
    const std::vector<PxU32>& stretchLinks = m_Fabric->getStretchLinks();
    for (size_t i = 0; i < stretchLinks.size(); i += 2)
        m_Body->appendLink((int)stretchLinks[i], (int)stretchLinks[i + 1], stretch);
    const std::vector<PxU32>& bendLinks = m_Fabric->getBendLinks();
    for (size_t i = 0; i < bendLinks.size(); i += 2)
        m_Body->appendLink((int)bendLinks[i], (int)bendLinks[i + 1], bend);
    // The cloth meets only its own spheres and capsules.
    m_Body->m_cfg.collisions = 0;
    // Bullet keeps constants for each link, worked out from its material's stiffness and its
    // nodes' inverse masses, so they are computed once the links exist.
    m_Body->updateConstants();
}

void PxCloth::loadParticles(const PxClothParticle* particles)
{
    // The local positions are kept for all particles; prepareStep uses them to carry the fixed
    // ones along with the pose.
    m_FixedLocal.resize(m_ParticleCount);
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
    {
        btSoftBody::Node& node = m_Body->m_nodes[(int)i];
        node.m_x = ToBullet(m_Pose.transform(particles[i].pos));
        // Bullet's previous position is set to the same point, and velocity and force are cleared,
        // so the jump is not taken for motion.
        node.m_q = node.m_x;
        node.m_v.setZero();
        node.m_f.setZero();
        // Zero and negative weights both mean fixed, the same test as in the constructor.
        node.m_im = particles[i].invWeight > 0.0f ? particles[i].invWeight : 0.0f;
        m_FixedLocal[i] = particles[i].pos;
    }
    // The inverse masses may have changed, and the link constants depend on them.
    m_Body->updateConstants();
    m_Body->updateBounds();
    wakeUp();
}

void PxCloth::release()
{
    // Leaves the scene first, so that the scene is not left holding a deleted actor.
    if (m_Scene != nullptr)
        m_Scene->removeActor(*this);
    PxDelete(this);
}

bool PxCloth::isWritable(const char* operation) const
{
    // A cloth outside a scene can be changed freely; within one, changes wait until no step is
    // pending. `operation` is the whole text of the report.
    if (m_Scene == nullptr || !m_Scene->isStepPending())
        return true;
    PX_REPORT(PxErrorCode::eINVALID_OPERATION, operation);
    return false;
}

PxClothParticleData* PxCloth::lockParticleData(PxDataAccessFlags flags)
{
    // One lock at a time: a second gets null without a report, and the test for a pending step is
    // not reached.
    if (m_Locked || !isWritable("PxCloth::lockParticleData: not allowed while the simulation is running."))
        return nullptr;
    m_Locked = true;
    m_LockedCurrent.resize(m_ParticleCount);
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
    {
        const btSoftBody::Node& node = m_Body->m_nodes[(int)i];
        // The nodes are turned back into the current pose's space, the form loadParticles expects
        // on unlock.
        m_LockedCurrent[i].pos = m_Pose.transformInv(FromBullet(node.m_x));
        m_LockedCurrent[i].invWeight = node.m_im;
    }
    m_LockedData.particles = m_LockedCurrent.data();
    // The current particles are a copy, but these are the cloth's own list, so no step is needed
    // to store them back.
    m_LockedData.previousParticles = m_Previous.data();
    m_LockedData.m_Cloth = this;
    m_LockedData.m_Writable = (flags & PxDataAccessFlag::eWRITABLE) != 0;
    return &m_LockedData;
}

void PxCloth::unlockParticleData(PxClothParticleData& data)
{
    if (!m_Locked)
        return;
    m_Locked = false;
    // A writable lock reloads the nodes even if nothing was edited, which clears their velocities
    // and wakes the cloth. A read-only lock leaves the simulation untouched.
    if (data.m_Writable)
        loadParticles(data.particles);
    data.m_Cloth = nullptr;
}

void PxCloth::setParticles(const PxClothParticle* currentParticles, const PxClothParticle* previousParticles)
{
    if (!isWritable("PxCloth::setParticles: not allowed while the simulation is running."))
        return;
    // Either list may be null and is then left as it is; a list that is given needs one entry for
    // each particle.
    if (currentParticles != nullptr)
        loadParticles(currentParticles);
    if (previousParticles != nullptr)
        m_Previous.assign(previousParticles, previousParticles + m_ParticleCount);
}

void PxCloth::clearInterpolation()
{
    // Makes the previous state equal to the current one and stops the nodes, so nothing is left to
    // blend between.
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
    {
        btSoftBody::Node& node = m_Body->m_nodes[(int)i];
        node.m_q = node.m_x;
        node.m_v.setZero();
        m_Previous[i].pos = m_Pose.transformInv(FromBullet(node.m_x));
        m_Previous[i].invWeight = node.m_im;
    }
}

void PxCloth::setGlobalPose(const PxTransform& pose)
{
    if (!pose.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxCloth::setGlobalPose: pose is not valid.");
    if (!isWritable("PxCloth::setGlobalPose: not allowed while the simulation is running."))
        return;
    // Carries the cloth along rigidly: each node keeps its local position under the new pose.
    // m_Pose must still be the old pose here, so it is assigned after the loop.
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
    {
        btSoftBody::Node& node = m_Body->m_nodes[(int)i];
        node.m_x = ToBullet(pose.transform(m_Pose.transformInv(FromBullet(node.m_x))));
        node.m_q = node.m_x;
    }
    m_Pose = pose;
    // Without this the next prepareStep would take the cloth back to the former target.
    m_TargetPose = pose;
    m_Body->updateBounds();
    wakeUp();
}

void PxCloth::setTargetPose(const PxTransform& pose)
{
    if (!pose.isFinite())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxCloth::setTargetPose: pose is not valid.");
    // Compared bit for bit, so a caller repeating the same target each frame lets the cloth sleep.
    // The new target takes effect in prepareStep, which moves the fixed particles only.
    if (std::memcmp(&pose, &m_TargetPose, sizeof(pose)) != 0)
        wakeUp();
    m_TargetPose = pose;
}

void PxCloth::setMotionConstraints(const PxClothParticleMotionConstraint* constraints)
{
    if (!isWritable("PxCloth::setMotionConstraints: not allowed while the simulation is running."))
        return;
    // Decided before the list is overwritten. Null clears the constraints and counts as a change
    // only if there were some.
    if (constraints == nullptr ? !m_MotionConstraints.empty() : !SameAs(m_MotionConstraints, constraints, m_ParticleCount))
        wakeUp();
    if (constraints == nullptr)
        m_MotionConstraints.clear();
    else
        m_MotionConstraints.assign(constraints, constraints + m_ParticleCount);
}

bool PxCloth::getMotionConstraints(PxClothParticleMotionConstraint* constraints) const
{
    // Answers false and leaves the caller's array alone when no constraints are set; otherwise the
    // array needs room for one entry a particle.
    if (m_MotionConstraints.empty())
        return false;
    std::copy(m_MotionConstraints.begin(), m_MotionConstraints.end(), constraints);
    return true;
}

void PxCloth::setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints)
{
    if (!isWritable("PxCloth::setSeparationConstraints: not allowed while the simulation is running."))
        return;
    if (constraints == nullptr ? !m_SeparationConstraints.empty()
                               : !SameAs(m_SeparationConstraints, constraints, m_ParticleCount))
        wakeUp();
    if (constraints == nullptr)
        m_SeparationConstraints.clear();
    else
        m_SeparationConstraints.assign(constraints, constraints + m_ParticleCount);
}

void PxCloth::setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count)
{
    if (!isWritable("PxCloth::setCollisionSpheres: not allowed while the simulation is running."))
        return;
    if (!SameAs(m_Spheres, spheres, count))
        wakeUp();
    m_Spheres.assign(spheres, spheres + count);
    // A capsule names spheres by index: one past the new list goes with them.
    std::vector<PxU32> kept;
    // Capsules are stored as pairs of sphere indices. With 3 spheres left, the capsule (0, 1)
    // stays and (1, 3) goes.
    for (size_t i = 0; i < m_Capsules.size(); i += 2)
        if (m_Capsules[i] < count && m_Capsules[i + 1] < count)
        {
            kept.push_back(m_Capsules[i]);
            kept.push_back(m_Capsules[i + 1]);
        }
    m_Capsules.swap(kept);
}

void PxCloth::addCollisionCapsule(PxU32 first, PxU32 second)
{
    if (!isWritable("PxCloth::addCollisionCapsule: not allowed while the simulation is running."))
        return;
    // The spheres have to be set before the capsules that join them.
    if (first >= m_Spheres.size() || second >= m_Spheres.size())
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxCloth::addCollisionCapsule: sphere index out of range");
    m_Capsules.push_back(first);
    m_Capsules.push_back(second);
}

void PxCloth::removeCollisionCapsule(PxU32 index)
{
    if (!isWritable("PxCloth::removeCollisionCapsule: not allowed while the simulation is running."))
        return;
    if (index >= getNbCollisionCapsules())
        return;
    // A capsule takes two entries, so index 1 erases entries 2 and 3. The capsules after it move
    // down by one index.
    m_Capsules.erase(m_Capsules.begin() + index * 2, m_Capsules.begin() + index * 2 + 2);
}

void PxCloth::setVirtualParticles(PxU32 numParticles, const PxU32* triplets, PxU32 numWeights, const PxVec3* weights)
{
    if (!isWritable("PxCloth::setVirtualParticles: not allowed while the simulation is running."))
        return;
    // Four numbers describe a virtual particle: three particle indices and an index into the
    // weights. They are tested before anything is stored, so a bad one leaves the former set in
    // place.
    for (PxU32 i = 0; i < numParticles; ++i)
        if (triplets[i * 4] >= m_ParticleCount || triplets[i * 4 + 1] >= m_ParticleCount ||
            triplets[i * 4 + 2] >= m_ParticleCount || triplets[i * 4 + 3] >= numWeights)
            return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxCloth::setVirtualParticles: index out of range");
    m_VirtualParticles.assign(triplets, triplets + size_t(numParticles) * 4);
    m_VirtualWeights.assign(weights, weights + numWeights);
}

void PxCloth::setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config)
{
    if (!isWritable("PxCloth::setStretchConfig: not allowed while the simulation is running."))
        return;
    if (type <= PxClothFabricPhaseType::eINVALID || type >= PxClothFabricPhaseType::eCOUNT)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxCloth::setStretchConfig: invalid phase type");
    // Kept as given for getStretchConfig. Only the stretching and bending phases reach the body,
    // through a stiffness held between the least value and 1.
    m_StretchConfigs[type] = config;
    const PxReal stiffness = std::max(kLeastLinkStiffness, std::min(1.0f, config.stiffness));
    if (type == PxClothFabricPhaseType::eSTRETCHING)
        m_Body->m_materials[0]->m_kLST = stiffness;
    else if (type == PxClothFabricPhaseType::eBENDING)
        m_Body->m_materials[1]->m_kLST = stiffness;
    // The links hold constants derived from the material, so a new stiffness counts only after
    // this.
    m_Body->updateConstants();
}

PxClothStretchConfig PxCloth::getStretchConfig(PxClothFabricPhaseType::Enum type) const
{
    if (type <= PxClothFabricPhaseType::eINVALID || type >= PxClothFabricPhaseType::eCOUNT)
        return PxClothStretchConfig();
    return m_StretchConfigs[type];
}

void PxCloth::setTetherConfig(const PxClothTetherConfig& config)
{
    if (!isWritable("PxCloth::setTetherConfig: not allowed while the simulation is running."))
        return;
    m_TetherConfig = config;
}

void PxCloth::setClothFlag(PxClothFlag::Enum flag, bool value)
{
    m_ClothFlags = value ? (m_ClothFlags | flag) : (m_ClothFlags & ~PxClothFlags(flag));
}

void PxCloth::setDampingCoefficient(const PxVec3& damping)
{
    if (!isWritable("PxCloth::setDampingCoefficient: not allowed while the simulation is running."))
        return;
    m_Damping = damping;
    // Bullet has one damping value for all axes, so it gets the average: (0.1, 0.2, 0.3) becomes
    // 0.2.
    m_Body->m_cfg.kDP = std::max(0.0f, std::min(1.0f, (damping.x + damping.y + damping.z) / 3.0f));
}

void PxCloth::setExternalAcceleration(const PxVec3& acceleration)
{
    if (!acceleration.isFinite())
        return;
    if (std::memcmp(&acceleration, &m_ExternalAcceleration, sizeof(acceleration)) != 0)
        wakeUp();
    m_ExternalAcceleration = acceleration;
}

void PxCloth::setFrictionCoefficient(PxReal friction)
{
    if (!isWritable("PxCloth::setFrictionCoefficient: not allowed while the simulation is running."))
        return;
    // The clamped value serves twice, in Bullet's configuration and in applyFriction, where more
    // than 1 would reverse the sliding.
    m_Friction = std::max(0.0f, std::min(1.0f, friction));
    m_Body->m_cfg.kDF = m_Friction;
}

void PxCloth::setSolverFrequency(PxReal frequency)
{
    if (!isWritable("PxCloth::setSolverFrequency: not allowed while the simulation is running."))
        return;
    // A zero, negative or non-finite frequency is passed over and the former one stays.
    if (PxIsFinite(frequency) && frequency > 0.0f)
        m_SolverFrequency = frequency;
}

PxBounds3 PxCloth::getWorldBounds(PxReal inflation) const
{
    PxBounds3 bounds;
    if (m_ParticleCount == 0)
    {
        bounds.minimum = bounds.maximum = m_Pose.p;
        return bounds;
    }
    bounds.minimum = bounds.maximum = FromBullet(m_Body->m_nodes[0].m_x);
    for (PxU32 i = 1; i < m_ParticleCount; ++i)
    {
        const PxVec3 p = FromBullet(m_Body->m_nodes[(int)i].m_x);
        for (int axis = 0; axis < 3; ++axis)
        {
            bounds.minimum[axis] = std::min(bounds.minimum[axis], p[axis]);
            bounds.maximum[axis] = std::max(bounds.maximum[axis], p[axis]);
        }
    }
    const PxVec3 center = bounds.getCenter();
    // Inflation scales the box about its centre: nodes from 0 to 4 on an axis with inflation 1.5
    // give -1 to 5.
    const PxVec3 extents = bounds.getExtents() * inflation;
    bounds.minimum = center - extents;
    bounds.maximum = center + extents;
    return bounds;
}

void PxCloth::attachToWorld(btSoftBodyWorldInfo& sceneInfo)
{
    // Lends the cloth the scene's broadphase and dispatcher. The gravity copied here holds until
    // prepareStep sets the cloth's own.
    m_WorldInfo->m_broadphase = sceneInfo.m_broadphase;
    m_WorldInfo->m_dispatcher = sceneInfo.m_dispatcher;
    m_WorldInfo->m_gravity = sceneInfo.m_gravity;
}

void PxCloth::prepareStep(PxReal dt, const PxVec3& sceneGravity)
{
    // Taken before the pose changes, so the previous particles are local to the pose they were
    // simulated in.
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
    {
        const btSoftBody::Node& node = m_Body->m_nodes[(int)i];
        m_Previous[i].pos = m_Pose.transformInv(FromBullet(node.m_x));
        m_Previous[i].invWeight = node.m_im;
    }
    m_Pose = m_TargetPose;
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
    {
        btSoftBody::Node& node = m_Body->m_nodes[(int)i];
        // Fixed nodes jump to the new pose, previous position included, while free ones stay in
        // the world and are pulled along by their links and tethers.
        if (node.m_im <= 0.0f)
            node.m_x = node.m_q = ToBullet(m_Pose.transform(m_FixedLocal[i]));
    }
    // Each cloth has its world information: its gravity is its own.
    const bool gravity = (m_ActorFlags & PxActorFlag::eDISABLE_GRAVITY) == 0;
    m_WorldInfo->m_gravity = ToBullet((gravity ? sceneGravity : PxVec3(0.0f, 0.0f, 0.0f)) + m_ExternalAcceleration);
    // One iteration for each solver period in the step: 240 a second over 1/60 s gives 4. The
    // small subtraction keeps a product just above 4 through rounding from becoming 5.
    m_Body->m_cfg.piterations = std::max(1, (int)std::ceil(m_SolverFrequency * dt - 1e-4f));
    // Placed in the world once a step, with the indices of m_Spheres, so the capsule indices fit
    // both lists.
    m_WorldSpheres.resize(m_Spheres.size());
    for (size_t s = 0; s < m_Spheres.size(); ++s)
    {
        m_WorldSpheres[s].pos = m_Pose.transform(m_Spheres[s].pos);
        m_WorldSpheres[s].radius = m_Spheres[s].radius;
    }
}

bool PxCloth::isSleeping() const
{
    return !m_Body->isActive();
}

void PxCloth::wakeUp()
{
    // A woken cloth has to be slow for a full run of steps again before it can sleep.
    m_SlowSteps = 0;
    m_Body->forceActivationState(ACTIVE_TAG);
}

void PxCloth::updateSleep()
{
    btScalar fastest = 0.0f;
    for (int i = 0; i < m_Body->m_nodes.size(); ++i)
        if (m_Body->m_nodes[i].m_im > 0.0f)
            fastest = std::max(fastest, m_Body->m_nodes[i].m_v.length());
    // Only steps in a row count: one with a node at or above the sleep velocity starts again from
    // 0.
    m_SlowSteps = fastest < m_SleepVelocity ? m_SlowSteps + 1 : 0;
    if (m_SlowSteps < kStepsBeforeSleep)
        return;
    // Bullet's soft-body solver passes inactive bodies by.
    for (int i = 0; i < m_Body->m_nodes.size(); ++i)
        m_Body->m_nodes[i].m_v.setZero();
    // The velocities were cleared first, so a later wakeUp starts the cloth from rest.
    m_Body->forceActivationState(ISLAND_SLEEPING);
}

void PxCloth::moveNode(int index, const PxVec3& world, PxReal dt)
{
    btSoftBody::Node& node = m_Body->m_nodes[index];
    const btVector3 target = ToBullet(world);
    // The shift also becomes velocity, so the next step does not undo it: 0.02 over a step of 0.02
    // s adds 1 unit a second. It needs the old position, hence the assignment last.
    if (node.m_im > 0.0f && dt > 0.0f)
        node.m_v += (target - node.m_x) / dt;
    node.m_x = target;
}

void PxCloth::finishStep(PxReal dt)
{
    // Later projections can override earlier ones, so collision comes last and has the final say
    // on positions. The bounds and the sleep test then see the corrected nodes.
    projectTethers(dt);
    projectMotionConstraints(dt);
    projectSeparation(dt);
    projectCollision(dt);
    m_Body->updateBounds();
    updateSleep();
}

void PxCloth::projectTethers(PxReal dt)
{
    const std::vector<PxU32>& anchors = m_Fabric->getTetherAnchors();
    if (anchors.empty() || m_TetherConfig.stiffness <= 0.0f)
        return;
    const std::vector<PxReal>& lengths = m_Fabric->getTetherLengths();
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
    {
        // Its own index as anchor marks a particle that is fixed or that no path reached.
        if (anchors[i] == i || m_Body->m_nodes[(int)i].m_im <= 0.0f)
            continue;
        const PxVec3 anchor = FromBullet(m_Body->m_nodes[(int)anchors[i]].m_x);
        const PxVec3 point = FromBullet(m_Body->m_nodes[(int)i].m_x);
        const PxVec3 offset = point - anchor;
        const PxReal distance = offset.magnitude();
        // A tether only stops stretching. With length 2 and stretchLimit 1.1 the limit is 2.2; a
        // particle at 2.75 is held at 2.2, or moved halfway to 2.475 with stiffness 0.5.
        const PxReal limit = lengths[i] * m_TetherConfig.stretchLimit;
        if (distance <= limit || distance <= 0.0f)
            continue;
        const PxVec3 held = anchor + offset * (limit / distance);
        moveNode((int)i, point + (held - point) * std::min(1.0f, m_TetherConfig.stiffness), dt);
    }
}

void PxCloth::projectMotionConstraints(PxReal dt)
{
    for (size_t i = 0; i < m_MotionConstraints.size(); ++i)
    {
        const PxClothParticleMotionConstraint& constraint = m_MotionConstraints[i];
        const PxVec3 center = m_Pose.transform(constraint.pos);
        const PxVec3 point = FromBullet(m_Body->m_nodes[(int)i].m_x);
        // A radius of zero pins the particle to the centre. This holds for fixed nodes too, as
        // there is no test of the inverse mass here.
        if (constraint.radius <= 0.0f)
        {
            moveNode((int)i, center, dt);
            continue;
        }
        const PxVec3 offset = point - center;
        const PxReal distance = offset.magnitude();
        if (distance > constraint.radius)
            moveNode((int)i, center + offset * (constraint.radius / distance), dt);
    }
}

void PxCloth::projectSeparation(PxReal dt)
{
    for (size_t i = 0; i < m_SeparationConstraints.size(); ++i)
    {
        const PxClothParticleSeparationConstraint& constraint = m_SeparationConstraints[i];
        const PxVec3 point = FromBullet(m_Body->m_nodes[(int)i].m_x);
        // The reverse of a motion constraint: the particle is kept outside the sphere, and a zero
        // push means it already is.
        const PxVec3 push = OutOfSphere(point, m_Pose.transform(constraint.pos), constraint.radius);
        if (push.magnitude() > 0.0f)
            moveNode((int)i, point + push, dt);
    }
}

PxVec3 PxCloth::collisionCorrection(const PxVec3& point) const
{
    // Each shape tests the point as the shapes before it left it, so where shapes overlap the
    // result depends on their order.
    PxVec3 moved = point;
    for (const PxClothCollisionSphere& sphere : m_WorldSpheres)
        moved += OutOfSphere(moved, sphere.pos, sphere.radius);
    for (size_t c = 0; c < m_Capsules.size(); c += 2)
    {
        const PxClothCollisionSphere& a = m_WorldSpheres[m_Capsules[c]];
        const PxClothCollisionSphere& b = m_WorldSpheres[m_Capsules[c + 1]];
        const PxReal t = ClosestOnSegment(moved, a.pos, b.pos);
        // The radius runs linearly between the two ends: radii 1 and 3 at t = 0.25 give 1.5.
        moved += OutOfSphere(moved, a.pos + (b.pos - a.pos) * t, a.radius + (b.radius - a.radius) * t);
    }
    return moved - point;
}

void PxCloth::applyFriction(int index, const PxVec3& push)
{
    // Contact friction: the sliding part of the velocity loses its share.
    btSoftBody::Node& node = m_Body->m_nodes[index];
    // The push gives the surface normal, so it must not be zero; projectCollision skips such
    // pushes before calling.
    const btVector3 normal = ToBullet(push).normalized();
    const btVector3 sliding = node.m_v - normal * node.m_v.dot(normal);
    node.m_v -= sliding * m_Friction;
}

void PxCloth::projectCollision(PxReal dt)
{
    // Capsules need spheres, so without spheres there is nothing to hit for real or virtual
    // particles.
    if (m_WorldSpheres.empty())
        return;
    for (PxU32 i = 0; i < m_ParticleCount; ++i)
    {
        if (m_Body->m_nodes[(int)i].m_im <= 0.0f)
            continue;
        const PxVec3 point = FromBullet(m_Body->m_nodes[(int)i].m_x);
        const PxVec3 push = collisionCorrection(point);
        if (push.magnitude() <= 0.0f)
            continue;
        moveNode((int)i, point + push, dt);
        // Comes after moveNode, whose added velocity lies along the push and so is not counted as
        // sliding.
        applyFriction((int)i, push);
    }
    // A virtual particle's push moves its three particles by the same amount.
    for (size_t v = 0; v < m_VirtualParticles.size(); v += 4)
    {
        // The fourth number picks the weights that place the point among its three particles, at
        // the positions the loop above left them.
        const PxVec3& weights = m_VirtualWeights[m_VirtualParticles[v + 3]];
        PxVec3 point(0.0f, 0.0f, 0.0f);
        for (int k = 0; k < 3; ++k)
            point += FromBullet(m_Body->m_nodes[(int)m_VirtualParticles[v + k]].m_x) * weights[k];
        const PxVec3 push = collisionCorrection(point);
        if (push.magnitude() <= 0.0f)
            continue;
        // With weights that sum to 1 and three free particles, the same shift for each moves the
        // virtual particle by exactly the push. Fixed ones stay where they are.
        for (int k = 0; k < 3; ++k)
        {
            const int index = (int)m_VirtualParticles[v + k];
            if (m_Body->m_nodes[index].m_im > 0.0f)
                moveNode(index, FromBullet(m_Body->m_nodes[index].m_x) + push, dt);
        }
    }
}
}
