/*
 * Simulates a skinned mesh as a kit cloth in the frame of the renderer's root bone. Initialize
 * welds the mesh into particles, cooks a fabric and adds the cloth to the scene. Each frame Update
 * takes the skinned vertices, sets motion and separation constraints from them and refreshes the
 * collision spheres; after the step WriteBack copies the particles into the vertex buffer that
 * Update remembered. m_Remap ties the two sides together: it is indexed by mesh vertex and gives
 * the particle, while m_Coefficients, m_Vertices and the values in m_Indices go by particle.
 */
#include "Runtime/Physics/Cloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Graphics/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/SkinnedMeshRendererHooks.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Physics/SphereCollider.h"

namespace
{
// Beyond this a coefficient means "no limit": the constraint binds nothing.
constexpr float kNoLimit = 1e30f;
// A separation constraint is a sphere of this radius behind the skinned
// surface: the particle may go its collision-sphere distance behind it.
constexpr float kSeparationRadius = 1.0f;

void ClothError(const char* message, const Kemra::GameObject& gameObject)
{
    LogString(message, 0, __FILE__, __LINE__, kLogModeError, gameObject.GetInstanceID());
}

Vector3f ReadVector(const uint8_t* base, int stride, size_t index)
{
    // Vertices are interleaved, so the vector is found by a byte stride and copied bytewise, which
    // asks nothing of its alignment.
    Vector3f v;
    std::memcpy(&v, base + index * size_t(stride), sizeof(Vector3f));
    return v;
}

void WriteVector(uint8_t* base, int stride, size_t index, const Vector3f& v)
{
    std::memcpy(base + index * size_t(stride), &v, sizeof(Vector3f));
}

// Each degenerate triangle (two equal indices) is replaced by the last one.
void RemoveDegenerateTriangles(dynamic_array<uint16_t>& indices)
{
    size_t count = indices.size() / 3;
    for (size_t t = 0; t < count;)
    {
        const uint16_t* tri = &indices[t * 3];
        if (tri[0] != tri[1] && tri[1] != tri[2] && tri[0] != tri[2])
        {
            ++t;
            continue;
        }
        // The last triangle moves into the gap and t stays put, so the moved one is tested next.
        // With A, D, B and D degenerate, B lands in slot 1 and the count drops to 2. Triangle
        // order is not kept.
        --count;
        std::memmove(&indices[t * 3], &indices[count * 3], sizeof(uint16_t) * 3);
    }
    indices.resize_uninitialized(count * 3);
}
}

Cloth::Cloth(Kemra::GameObject& gameObject) : m_GameObject(&gameObject)
{
}

Cloth::~Cloth()
{
    Release();
    // The renderer may have been linked to another cloth since, so the link is cleared only if it
    // still points here. The lookup goes through m_GameObject, which must still be alive.
    if (SkinnedMeshRenderer* renderer = FindRenderer())
        if (renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
}

SkinnedMeshRenderer* Cloth::FindRenderer() const
{
    return m_GameObject->QueryComponent<SkinnedMeshRenderer>();
}

physx::PxTransform Cloth::RootPose(SkinnedMeshRenderer& renderer) const
{
    const Transform* root = renderer.GetRootBone();
    // Without a root bone the frame is the world itself. Otherwise position and rotation are taken
    // but no scale, so distances in this frame are world distances.
    if (root == nullptr)
        return physx::PxTransform(physx::PxVec3(0.0f, 0.0f, 0.0f), physx::PxQuat(0.0f, 0.0f, 0.0f, 1.0f));
    return physx::PxTransform(ToPx(root->GetPosition()), ToPx(root->GetRotation()));
}

void Cloth::Release()
{
    if (m_KitCloth == nullptr)
        return;
    m_KitCloth->release();
    m_KitCloth = nullptr;
    // The scene pointer goes with the cloth; Initialize fetches it afresh. Clearing m_KitCloth
    // also makes a second Release harmless and turns later WriteBack and ApplySettings calls into
    // no-ops.
    m_Scene = nullptr;
}

bool Cloth::BuildParticles(SkinnedMeshRenderer& renderer, std::vector<physx::PxClothParticle>& particles)
{
    const physx::PxTransform rootPose = RootPose(renderer);
    const Matrix4x4f meshToWorld = renderer.GetGameObject().GetTransformComponent()->GetLocalToWorldMatrix();
    // Coefficients already set are kept, and particles that have none get the default of no limit.
    m_Coefficients.resize_initialized(m_Vertices.size(), ClothCoefficients());
    m_HasFixedParticles = false;
    particles.resize(m_Vertices.size());
    bool anyFree = false;
    for (size_t i = 0; i < m_Vertices.size(); ++i)
    {
        // Rest positions go from mesh space to the world and then into the root frame, the same
        // frame the skinned vertices arrive in.
        const Vector3f world = meshToWorld.MultiplyPoint3(m_Vertices[i]);
        particles[i].pos = rootPose.transformInv(ToPx(world));
        const bool fixed = m_Coefficients[i].maxDistance <= 0.0f;
        // Inverse weight 0 means infinite mass: a particle allowed no distance from its skinned
        // position is pinned.
        particles[i].invWeight = fixed ? 0.0f : 1.0f;
        m_HasFixedParticles |= fixed;
        anyFree |= !fixed;
    }
    // False when every particle is fixed, and also when there are none, so CreateKitCloth can take
    // the address of the first particle.
    return anyFree;
}

bool Cloth::CreateKitCloth(const std::vector<physx::PxClothParticle>& particles, const Vector3f& localGravity)
{
    physx::PxPhysics* physics = GetPxPhysics();
    if (physics == nullptr || m_Scene == nullptr)
        return false;
    physx::PxClothMeshDesc desc;
    // Positions and inverse weights are both read out of the one particle array, hence the same
    // stride for each.
    desc.points.data = &particles[0].pos;
    desc.points.stride = sizeof(physx::PxClothParticle);
    desc.points.count = (physx::PxU32)particles.size();
    desc.invMasses.data = &particles[0].invWeight;
    desc.invMasses.stride = sizeof(physx::PxClothParticle);
    desc.invMasses.count = (physx::PxU32)particles.size();
    desc.triangles.data = m_Indices.data();
    desc.triangles.stride = sizeof(uint16_t) * 3;
    desc.triangles.count = (physx::PxU32)(m_Indices.size() / 3);
    desc.flags = physx::PxMeshFlag::e16_BIT_INDICES;
    physx::PxClothFabric* fabric = physx::PxClothFabricCreate(*physics, desc, ToPx(localGravity), true);
    if (fabric == nullptr)
    {
        ClothError("Cannot initialize Cloth: Could not create PhysX PxClothFabric", *m_GameObject);
        return false;
    }
    const physx::PxTransform identity(physx::PxVec3(0.0f, 0.0f, 0.0f), physx::PxQuat(0.0f, 0.0f, 0.0f, 1.0f));
    m_KitCloth = physics->createCloth(identity, *fabric, particles.data(), 0);
    // The cloth holds its own reference.
    fabric->release();
    return m_KitCloth != nullptr;
}

bool Cloth::Initialize()
{
    // Update calls this again when the mesh changes, so the old kit cloth has to go first. If a
    // later step fails, m_KitCloth stays null and Update stops early.
    Release();
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
    {
        ClothError("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", *m_GameObject);
        return false;
    }
    // Linked before the mesh is checked: a renderer with no mesh yet keeps its cloth, and Update
    // can initialise it once a mesh with another ID appears.
    renderer->SetCloth(this);
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return false;
    // Coefficients are numbered by the particles of one mesh and mean nothing for another.
    // m_MeshID starts at 0, so ones set before the first mesh was recorded are dropped as well.
    if (mesh->GetInstanceID() != m_MeshID)
        m_Coefficients.clear();
    m_MeshID = mesh->GetInstanceID();
    m_VertexCount = mesh->GetVertexCount();
    if (!ExtractCollisionData(*mesh, m_Vertices, m_Indices, m_Remap))
    {
        ClothError("Cannot initialize Cloth: Unable to extract collision mesh", *m_GameObject);
        return false;
    }
    RemoveDegenerateTriangles(m_Indices);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    m_Scene = manager != nullptr ? GetClothScene(*manager) : nullptr;
    const Vector3f gravity = m_Scene != nullptr ? FromPx(m_Scene->getGravity()) : Vector3f(0.0f, -9.81f, 0.0f);
    // Gravity is a direction, so only the root's rotation is undone, not its position. The fabric
    // then sees it in the same frame as the particles.
    const Vector3f localGravity = FromPx(RootPose(*renderer).q.rotateInv(ToPx(gravity)));
    std::vector<physx::PxClothParticle> particles;
    // With no triangle left no particle moves: the same as all fixed.
    if (!BuildParticles(*renderer, particles) || m_Indices.empty())
    {
        ClothError("All cloth particles are fixed so the Cloth component is not initialized", *m_GameObject);
        return false;
    }
    if (!CreateKitCloth(particles, localGravity))
        return false;
    UpdateCollision();
    // ClothsOf follows userData from the kit actor back to this object; an actor without it is
    // skipped by the write-back and release walks.
    m_KitCloth->userData = this;
    m_Scene->addActor(*m_KitCloth);
    StoreBounds();
    // Needs both the kit cloth and m_HasFixedParticles, which BuildParticles has set by now.
    ApplySettings();
    return true;
}

void Cloth::ApplySettings()
{
    if (m_KitCloth == nullptr)
        return;
    physx::PxClothStretchConfig stretch;
    stretch.stiffness = m_Settings.GetStretchingStiffness();
    m_KitCloth->setStretchConfig(physx::PxClothFabricPhaseType::eSTRETCHING, stretch);
    physx::PxClothStretchConfig bend;
    bend.stiffness = m_Settings.GetBendingStiffness();
    m_KitCloth->setStretchConfig(physx::PxClothFabricPhaseType::eBENDING, bend);
    // Shearing has no setting of its own and follows the bending stiffness.
    m_KitCloth->setStretchConfig(physx::PxClothFabricPhaseType::eSHEARING, bend);
    physx::PxClothTetherConfig tethers;
    // Tethers hold particles to fixed ones, so with none fixed the stiffness is 0 whatever the
    // setting says. The limit of 1 lets a tether reach its rest length and no further.
    tethers.stiffness = m_Settings.GetUseTethers() && m_HasFixedParticles ? 1.0f : 0.0f;
    tethers.stretchLimit = 1.0f;
    m_KitCloth->setTetherConfig(tethers);
    m_KitCloth->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_Settings.GetUseGravity());
    const float damping = m_Settings.GetDamping();
    m_KitCloth->setDampingCoefficient(physx::PxVec3(damping, damping, damping));
    m_KitCloth->setExternalAcceleration(ToPx(m_Settings.GetExternalAcceleration()));
    m_KitCloth->setFrictionCoefficient(m_Settings.GetFriction());
    m_KitCloth->setCollisionMassScale(m_Settings.GetCollisionMassScale());
    m_KitCloth->setClothFlag(physx::PxClothFlag::eSWEPT_CONTACT, m_UseContinuousCollision);
    if (m_Settings.GetUseVirtualParticles())
    {
        std::vector<physx::PxU32> triplets;
        // Each triangle takes four numbers: its three particles and an index into the weight
        // table. The table has one entry, equal thirds, so that index is 0 and the virtual
        // particle sits at the triangle's centre. Two triangles give 8 numbers and 2 virtual
        // particles.
        triplets.reserve(m_Indices.size() / 3 * 4);
        for (size_t t = 0; t + 2 < m_Indices.size(); t += 3)
            triplets.insert(triplets.end(), {m_Indices[t], m_Indices[t + 1], m_Indices[t + 2], 0u});
        const physx::PxVec3 third(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
        m_KitCloth->setVirtualParticles((physx::PxU32)(triplets.size() / 4), triplets.data(), 1, &third);
    }
    else
        m_KitCloth->setVirtualParticles(0, nullptr, 0, nullptr);
    m_KitCloth->setSolverFrequency((float)m_Settings.GetSolverFrequency());
    m_KitCloth->setSleepLinearVelocity(m_Settings.GetSleepThreshold());
}

void Cloth::UpdateCollision()
{
    m_Spheres.clear();
    m_Capsules.clear();
    std::vector<SphereCollider*> known;
    SkinnedMeshRenderer* renderer = FindRenderer();
    const physx::PxTransform rootPose =
        renderer != nullptr ? RootPose(*renderer) : physx::PxTransform(physx::PxVec3(0, 0, 0), physx::PxQuat(0, 0, 0, 1));
    // Gives a collider's index in m_Spheres, adding it on first sight, or -1 for an empty one.
    // known and m_Spheres grow together, so one index serves both. Pairs (A, B) and (B, C) give
    // three spheres and the capsules 0-1 and 1-2.
    const auto indexOf = [&](SphereCollider* collider) -> int {
        if (collider == nullptr)
            return -1;
        const auto found = std::find(known.begin(), known.end(), collider);
        if (found != known.end())
            return int(found - known.begin());
        known.push_back(collider);
        physx::PxClothCollisionSphere sphere;
        sphere.pos = rootPose.transformInv(ToPx(collider->GetGlobalCenter()));
        sphere.radius = collider->ScaledRadius();
        m_Spheres.push_back(sphere);
        return int(known.size()) - 1;
    };
    for (const ClothSpherePair& pair : m_SpherePairs)
    {
        const int first = indexOf(pair.first);
        const int second = indexOf(pair.second);
        // A pair with one side empty, or the same collider twice, still adds its sphere but no
        // capsule.
        if (first >= 0 && second >= 0 && first != second)
            m_Capsules.insert(m_Capsules.end(), {uint32_t(first), uint32_t(second)});
    }
    if (m_KitCloth == nullptr)
        return;
    m_KitCloth->setCollisionSpheres(m_Spheres.data(), (physx::PxU32)m_Spheres.size());
    // Capsules name spheres by index, so the new ones are added after the new spheres are in
    // place. This runs on every Update, and without emptying the old list first the capsules would
    // pile up.
    while (m_KitCloth->getNbCollisionCapsules() > 0)
        m_KitCloth->removeCollisionCapsule(0);
    for (size_t c = 0; c < m_Capsules.size(); c += 2)
        m_KitCloth->addCollisionCapsule(m_Capsules[c], m_Capsules[c + 1]);
}

void Cloth::ResetParticles(const uint8_t* positions, int stride)
{
    physx::PxClothParticleData* data = m_KitCloth->lockParticleData(physx::PxDataAccessFlag::eWRITABLE);
    if (data == nullptr)
        return;
    // Mesh vertices split at a seam can share a particle; the last one written decides its
    // position.
    for (size_t i = 0; i < m_Remap.size(); ++i)
        data->particles[m_Remap[i]].pos = ToPx(ReadVector(positions, stride, i));
    data->unlock();
    m_KitCloth->clearInterpolation();
}

void Cloth::SetConstraints(const uint8_t* positions, const uint8_t* normals, int stride)
{
    const physx::PxU32 count = m_KitCloth->getNbParticles();
    if (m_Remap.empty() && m_BlendFactor == 1.0f)
        m_KitCloth->setMotionConstraints(nullptr);
    else if (!m_Remap.empty())
    {
        // Starts every particle with the largest float as radius, so one that no mesh vertex maps
        // to stays unbound.
        std::vector<physx::PxClothParticleMotionConstraint> motion(count, {physx::PxVec3(0, 0, 0), 3.4028235e+38f});
        for (size_t i = 0; i < m_Remap.size(); ++i)
        {
            const uint16_t particle = m_Remap[i];
            motion[particle].pos = ToPx(ReadVector(positions, stride, i));
            motion[particle].radius = m_Coefficients[particle].maxDistance;
        }
        m_KitCloth->setMotionConstraints(motion.data());
    }
    if (normals == nullptr)
    {
        m_KitCloth->setSeparationConstraints(nullptr);
        return;
    }
    // Radius 0 binds nothing, which leaves the particles skipped below free.
    std::vector<physx::PxClothParticleSeparationConstraint> separation(count, {physx::PxVec3(0, 0, 0), 0.0f});
    for (size_t i = 0; i < m_Remap.size(); ++i)
    {
        const uint16_t particle = m_Remap[i];
        const float distance = m_Coefficients[particle].collisionSphereDistance;
        if (!(distance < kNoLimit))
            continue;
        const Vector3f p = ReadVector(positions, stride, i);
        const Vector3f n = ReadVector(normals, stride, i);
        // With distance 0.2 the centre lies 1.2 behind the surface. The sphere's near side is then
        // 0.2 behind it, and the particle, kept outside the sphere, can sink that far.
        separation[particle].pos = ToPx(p - n * (distance + kSeparationRadius));
        separation[particle].radius = kSeparationRadius;
    }
    m_KitCloth->setSeparationConstraints(separation.data());
}

void Cloth::Update(void* vertices, const void* positions, const void* normals, int stride)
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
        return;
    Mesh* mesh = renderer->GetMesh();
    if (mesh != nullptr && (mesh->GetInstanceID() != m_MeshID || mesh->GetVertexCount() != m_VertexCount))
        Initialize();
    // Initialize may just have failed. The size check keeps the loops over m_Remap within the
    // vertices the renderer passes.
    if (m_KitCloth == nullptr || positions == nullptr || m_Remap.size() != m_VertexCount)
        return;
    // The buffer is only remembered here and written later, so it must stay valid until WriteBack
    // has run.
    m_Output = static_cast<uint8_t*>(vertices);
    m_OutputStride = stride;
    const uint8_t* skinned = static_cast<const uint8_t*>(positions);
    // Positions and normals share one interleaved vertex, so their byte difference is the normal's
    // offset. WriteBack applies it to the output, which must have the same layout: a normal 12
    // bytes after the position gives 12.
    m_NormalOffset = normals != nullptr ? int(static_cast<const uint8_t*>(normals) - skinned) : -1;
    m_KitCloth->setTargetPose(RootPose(*renderer));
    // While the world is not playing each Update resets, so the cloth simply follows the skin.
    if (m_ResetRequested || !IsWorldPlaying())
    {
        m_ResetRequested = false;
        ResetParticles(skinned, stride);
    }
    SetConstraints(skinned, static_cast<const uint8_t*>(normals), stride);
    UpdateCollision();
}

void Cloth::ComputeNormals(dynamic_array<Vector3f>& normals) const
{
    // The particles where they were last written back, else at rest.
    dynamic_array<Vector3f> points(m_Vertices);
    if (m_Positions.size() == m_Remap.size())
        for (size_t i = 0; i < m_Remap.size(); ++i)
            points[m_Remap[i]] = m_Positions[i];
    dynamic_array<Vector3f> sums(kMemTempAlloc);
    sums.resize_initialized(m_Vertices.size(), Vector3f(0.0f, 0.0f, 0.0f));
    for (size_t t = 0; t + 2 < m_Indices.size(); t += 3)
    {
        const Vector3f& a = points[m_Indices[t]];
        // The cross product's length is twice the triangle's area, so larger triangles weigh more
        // in the sum.
        const Vector3f face = Cross(points[m_Indices[t + 1]] - a, points[m_Indices[t + 2]] - a);
        for (int k = 0; k < 3; ++k)
            sums[m_Indices[t + k]] += face;
    }
    normals.resize_uninitialized(m_Remap.size());
    for (size_t i = 0; i < m_Remap.size(); ++i)
    {
        const Vector3f& sum = sums[m_Remap[i]];
        const float length = Magnitude(sum);
        // A zero sum, from a particle in no triangle or from faces that cancel out, stays zero
        // instead of being divided by zero.
        normals[i] = length > 0.0f ? sum / length : sum;
    }
}

void Cloth::WriteBack()
{
    if (m_Output == nullptr || m_KitCloth == nullptr)
        return;
    physx::PxClothParticleData* data = m_KitCloth->lockParticleData();
    if (data == nullptr)
        return;
    const bool blend = m_BlendFactor != 1.0f && data->previousParticles != nullptr;
    m_Positions.resize_uninitialized(m_Remap.size());
    for (size_t i = 0; i < m_Remap.size(); ++i)
    {
        const physx::PxVec3& current = data->particles[m_Remap[i]].pos;
        physx::PxVec3 p = current;
        // Factor 0.25 with previous 0 and current 4 gives 0 x 0.75 + 4 x 0.25 = 1. At factor 1 the
        // current position is used as it is.
        if (blend)
            p = data->previousParticles[m_Remap[i]].pos * (1.0f - m_BlendFactor) + current * m_BlendFactor;
        m_Positions[i] = FromPx(p);
        WriteVector(m_Output, m_OutputStride, i, m_Positions[i]);
    }
    data->unlock();
    if (m_NormalOffset >= 0)
    {
        dynamic_array<Vector3f> normals(kMemTempAlloc);
        // Works from m_Positions, filled just above, so the normals match the blended positions
        // and the particle lock is no longer needed.
        ComputeNormals(normals);
        for (size_t i = 0; i < normals.size(); ++i)
            WriteVector(m_Output + m_NormalOffset, m_OutputStride, i, normals[i]);
    }
    StoreBounds();
}

void Cloth::StoreBounds()
{
    if (m_KitCloth == nullptr)
        return;
    // An inflation of 1 keeps the kit from enlarging the bounds.
    const physx::PxBounds3 bounds = m_KitCloth->getWorldBounds(1.0f);
    m_BoundsCenter = FromPx(bounds.getCenter());
    m_BoundsExtent = FromPx(bounds.getExtents());
}

void Cloth::SetSphereColliders(const std::vector<ClothSpherePair>& pairs)
{
    m_SpherePairs = pairs;
    UpdateCollision();
}

void Cloth::SetCoefficients(const dynamic_array<ClothCoefficients>& coefficients)
{
    // The distances reach the kit at the next Update, through SetConstraints. Which particles are
    // fixed is settled in BuildParticles, so changing that takes another Initialize. The array is
    // indexed by particle unchecked and needs an entry for each.
    m_Coefficients = coefficients;
}

// ApplySettings reads the value back from m_Settings, so the kit gets what was stored there, not
// the raw argument. Without a kit cloth the value waits for Initialize.
#define KEMRA_CLOTH_SETTER(Name, Type)        \
    void Cloth::Set##Name(Type value)         \
    {                                         \
        m_Settings.Set##Name(value);          \
        ApplySettings();                      \
    }
KEMRA_CLOTH_SETTER(StretchingStiffness, float)
KEMRA_CLOTH_SETTER(BendingStiffness, float)
KEMRA_CLOTH_SETTER(Damping, float)
KEMRA_CLOTH_SETTER(Friction, float)
KEMRA_CLOTH_SETTER(CollisionMassScale, float)
KEMRA_CLOTH_SETTER(SolverFrequency, uint32_t)
KEMRA_CLOTH_SETTER(SleepThreshold, float)
KEMRA_CLOTH_SETTER(ExternalAcceleration, const Vector3f&)
KEMRA_CLOTH_SETTER(UseTethers, bool)
KEMRA_CLOTH_SETTER(UseGravity, bool)
KEMRA_CLOTH_SETTER(UseVirtualParticles, bool)
#undef KEMRA_CLOTH_SETTER

void Cloth::SetUseContinuousCollision(bool use)
{
    m_UseContinuousCollision = use;
    ApplySettings();
}

namespace
{
std::vector<Cloth*> ClothsOf(const physx::PxScene& scene)
{
    // The cloths are gathered into a list before any is touched, because Release takes its actor
    // out of the scene and would upset a walk over the live actors.
    std::vector<physx::PxActor*> actors(scene.getNbActors(physx::PxActorTypeSelectionFlag::eCLOTH));
    if (!actors.empty())
        scene.getActors(physx::PxActorTypeSelectionFlag::eCLOTH, actors.data(), (physx::PxU32)actors.size());
    std::vector<Cloth*> cloths;
    for (physx::PxActor* actor : actors)
        if (actor->userData != nullptr)
            cloths.push_back(static_cast<Cloth*>(actor->userData));
    return cloths;
}

void PassSkinnedVertices(void* cloth, const float* positions, const float* normals, const float* tangents, int stride,
    bool initial)
{
    (void)tangents;
    // The skinned positions are the renderer's output vertices themselves.
    UpdateClothFromSkin(*static_cast<Cloth*>(cloth), const_cast<float*>(positions), positions, normals, stride, initial);
}
}

void WriteBackClothScene(physx::PxScene& scene)
{
    for (Cloth* cloth : ClothsOf(scene))
        cloth->WriteBack();
}

void ReleaseClothsOfScene(physx::PxScene& scene)
{
    // The Cloth objects live on without a kit cloth; they simulate again only after another
    // Initialize.
    for (Cloth* cloth : ClothsOf(scene))
        cloth->Release();
}

void UpdateClothFromSkin(Cloth& cloth, void* vertices, const void* positions, const void* normals, int stride,
    bool writeBack)
{
    cloth.Update(vertices, positions, normals, stride);
    if (writeBack)
        cloth.WriteBack();
}

void InstallClothSkinningHook(bool install)
{
    // The current hooks are read first so that changing this one leaves the others as they were.
    SkinnedMeshRendererHooks hooks = GetSkinnedMeshRendererHooks();
    hooks.passVerticesToCloth = install ? &PassSkinnedVertices : nullptr;
    SetSkinnedMeshRendererHooks(&hooks);
}
