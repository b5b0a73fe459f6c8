/*
 * Drives whole particle systems through playing, emitting, stopping, culling, prewarming and
 * rendering, and checks their state, particle count and place in the update list. The fixture
 * supplies a clock that only the test moves: RunFrame advances it and runs the start and finish
 * hooks, while Simulate and a prewarming Play do their work inside the call. Systems come from
 * MakeSystem, which hands them to TearDown for destruction; meshes are deleted by the test that
 * made them. MakePlain fixes rate, lifetime and cycle length and turns the shape off, so expected
 * counts follow from simple arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticleSystemUpdate.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"
#include "Tests/Support/LogCapture.h"

using particletests::MakePlain;

namespace
{
// Adds nothing to the shared fixture; it gives these tests their suite name.
class ParticleSystemTests : public particletests::ParticleFixture
{
};
}

TEST_F(ParticleSystemTests, ANewSystemIsStoppedWithTheDefaultSettings)
{
    ParticleSystem* system = MakeSystem();
    const ParticleSystemReadOnlySettings& settings = system->GetSettings();
    EXPECT_EQ(5.0f, settings.lengthInSec);
    EXPECT_EQ(1.0f, settings.speed);
    EXPECT_EQ(0u, settings.randomSeed);
    EXPECT_TRUE(settings.looping);
    EXPECT_FALSE(settings.prewarm);
    EXPECT_TRUE(settings.playOnAwake);
    EXPECT_TRUE(settings.moveWithTransform);
    EXPECT_EQ(1, settings.scalingMode);
    EXPECT_EQ(0.0f, settings.startDelay.Evaluate(0.0f, 0.5f));
    const ParticleSystemPlaybackState& state = system->GetState();
    EXPECT_FALSE(state.playing);
    EXPECT_TRUE(state.stopped);
    EXPECT_TRUE(state.needStartDelay);
    // An update index of -1 means the system is not in the update list; an index of 0 or more is
    // its place there.
    EXPECT_EQ(-1, system->GetUpdateIndex());
    EXPECT_EQ(1.0f, system->GetDeltaTime());
    EXPECT_EQ(0u, system->GetParticleCount());
    EXPECT_TRUE(system->GetInitialModule().GetEnabled());
    EXPECT_TRUE(system->GetShapeModule().GetEnabled());
    EXPECT_TRUE(system->GetEmissionModule().GetEnabled());
    EXPECT_FALSE(system->GetCollisionModule().GetEnabled());
}

// The second Play has to discard the progress of the first and draw the start delay again. A fixed
// seed makes that draw repeatable.
TEST_F(ParticleSystemTests, PlayTwiceRestartsTheCycleBothTimes)
{
    ParticleSystem* system = MakeSystem();
    system->GetSettings().startDelay.SetTwoConstants(1.0f, 3.0f);
    system->GetSettings().randomSeed = 77;
    system->Play(true);
    EXPECT_TRUE(system->GetState().playing);
    EXPECT_GE(system->GetUpdateIndex(), 0);
    // Five steps of one second outlast the longest possible delay of 3 s by 2 s, and stay inside
    // the default 5 s cycle, so the time checked next cannot have wrapped back to 0.
    for (int i = 0; i < 5; ++i)
        system->Update(*system->GetParticles(), 1.0f, false, false, 0);
    EXPECT_GT(system->GetState().time, 0.0f);
    system->Play(true);
    EXPECT_EQ(0.0f, system->GetState().time);
    EXPECT_TRUE(system->GetState().stopped);
    EXPECT_TRUE(system->GetState().needStartDelay);
    // The delay is a blend of the two constants by the seed's random number r, (1 - r) * 1 + r *
    // 3. An r of 0.25 would give 1.5 s.
    const float expected = (1.0f - RandomFromSeed(77)) * 1.0f + RandomFromSeed(77) * 3.0f;
    EXPECT_FLOAT_EQ(expected, system->GetState().delayRemaining);
}

TEST_F(ParticleSystemTests, PlayOnAnInactiveObjectDoesNothing)
{
    ParticleSystem* system = MakeSystem();
    // Deactivating comes first, so Play meets an inactive object and must neither change the state
    // nor join the update list.
    system->GetGameObject().SetActive(false);
    system->Play(true);
    EXPECT_FALSE(system->GetState().playing);
    EXPECT_TRUE(system->GetState().stopped);
    EXPECT_EQ(-1, system->GetUpdateIndex());
}

// Emit puts a stopped system in the update list so that its particles age, but marks emission as
// ended. At the rate of 50 a 0.02 s frame would otherwise add one particle, and the count must
// stay at 5.
TEST_F(ParticleSystemTests, EmitOnAStoppedSystemSimulatesOnlyWhatItEmitted)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 50.0f, 0.2f, 5.0f, true);
    system->Emit(5);
    EXPECT_EQ(5u, system->GetParticleCount());
    EXPECT_TRUE(system->GetState().stopEmitting);
    EXPECT_GE(system->GetUpdateIndex(), 0);
    RunFrame(0.02);
    EXPECT_EQ(5u, system->GetParticleCount());
    // With the frame before, 21 frames make 0.42 s, well past the 0.2 s lifetime. Once the last
    // particle dies the system leaves the list and stops playing by itself.
    for (int frame = 0; frame < 20; ++frame)
        RunFrame(0.02);
    EXPECT_EQ(0u, system->GetParticleCount());
    EXPECT_EQ(-1, system->GetUpdateIndex());
    EXPECT_FALSE(system->GetState().playing);
}

// An explicit Emit turns off the rate-driven emission of a playing system. At 100 particles per
// second each 0.05 s frame would add five, and the 5 s lifetime keeps deaths from hiding such an
// increase.
TEST_F(ParticleSystemTests, EmitOnAnEmittingSystemEndsItsOwnEmission)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 100.0f, 5.0f, 5.0f, true);
    system->Play(true);
    RunFrame(0.05);
    system->Emit(1);
    const size_t count = system->GetParticleCount();
    RunFrame(0.05);
    RunFrame(0.05);
    EXPECT_EQ(count, system->GetParticleCount());
}

// Fault: emission past the limit, or a negative count, shrank the arrays.
TEST_F(ParticleSystemTests, EmitNeverShrinksTheArrays)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 0.0f, 5.0f, 5.0f, true);
    system->GetInitialModule().SetMaxNumParticles(12);
    system->Emit(12);
    ASSERT_EQ(12u, system->GetParticleCount());
    // The limit now lies below the 12 live particles, so the room left is 10 - 12 = -2. Emitting
    // must treat that as no room and keep the particles that exist.
    system->GetInitialModule().SetMaxNumParticles(10);
    system->Emit(5);
    EXPECT_EQ(12u, system->GetParticleCount());
    // A negative request adds nothing and must not be applied as a change of -3 to the count.
    system->Emit(-3);
    EXPECT_EQ(12u, system->GetParticleCount());
    system->Emit(0);
    EXPECT_EQ(12u, system->GetParticleCount());
}

TEST_F(ParticleSystemTests, StopEndsEmissionAndClearWithStopEmittingLeavesTheList)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 100.0f, 5.0f, 5.0f, true);
    system->Play(true);
    RunFrame(0.05);
    system->Stop();
    EXPECT_TRUE(system->GetState().stopped);
    EXPECT_TRUE(system->GetState().stopEmitting);
    EXPECT_GT(system->GetParticleCount(), 0u);
    // Stopping ends emission only. The live particles still need updates, so the system keeps its
    // place in the list.
    EXPECT_GE(system->GetUpdateIndex(), 0);
    // The second argument decides what becomes of playback: with true the particles go and the
    // list is left, but playing stays set; the later call with false ends playing as well.
    system->Clear(false, true);
    EXPECT_EQ(0u, system->GetParticleCount());
    EXPECT_EQ(-1, system->GetUpdateIndex());
    EXPECT_TRUE(system->GetState().playing);
    system->Clear(false, false);
    EXPECT_FALSE(system->GetState().playing);
}

TEST_F(ParticleSystemTests, DeactivationStopsClearsAndLeavesTheList)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 100.0f, 5.0f, 5.0f, true);
    system->Play(true);
    RunFrame(0.05);
    // Unlike Stop, deactivation does not let the live particles finish: they are removed at once
    // and the system leaves the list.
    system->GetGameObject().SetActive(false);
    EXPECT_EQ(0u, system->GetParticleCount());
    EXPECT_EQ(-1, system->GetUpdateIndex());
    EXPECT_TRUE(system->GetState().stopped);
}

TEST_F(ParticleSystemTests, SimulateAdvancesSynchronouslyAndLeavesTheSystemPaused)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 10.0f, 5.0f, 5.0f, true);
    // No frame is run: one second at 10 particles per second is simulated inside the call.
    // Afterwards the system is neither playing nor stopped, which is the paused state.
    system->Simulate(1.0f, true);
    EXPECT_FALSE(system->GetState().playing);
    EXPECT_FALSE(system->GetState().stopped);
    EXPECT_EQ(-1, system->GetUpdateIndex());
    EXPECT_NEAR(10.0, (double)system->GetParticleCount(), 1.0);
    // With false the simulation goes on from where it was, so 10 particles grow to about 15. A
    // restart would leave about 5.
    system->Simulate(0.5f, false);
    EXPECT_NEAR(15.0, (double)system->GetParticleCount(), 1.0);
}

// Particles must be present right after Play, before a frame runs. At 10 per second with a 2 s
// lifetime, about 20 are alive at a time; those from earlier in the 5 s cycle have already died.
TEST_F(ParticleSystemTests, APrewarmedLoopStartsAsIfItHadRunACycle)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 10.0f, 2.0f, 5.0f, true);
    system->GetSettings().prewarm = true;
    system->Play(true);
    EXPECT_TRUE(system->GetState().playing);
    EXPECT_NEAR(20.0, (double)system->GetParticleCount(), 2.0);
}

TEST_F(ParticleSystemTests, APrewarmTooLongForTheTimestepIsRefusedWithItsMessage)
{
    // The step is tiny beside the lifetime. Near 100000 neighbouring floats are about 0.008 apart,
    // so adding 0.0001 to such a time does not change it.
    time->SetFixedDeltaTime(0.0001f);
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 10.0f, 100000.0f, 5.0f, true);
    system->GetSettings().prewarm = true;
    // The capture has to exist before Play, because the message is logged during that call.
    LogCapture capture;
    system->Play(true);
    EXPECT_EQ(1u, capture.CountContaining("Precision issue while prewarming particle system - 'Duration' or "
                                          "'Start Lifetime' is likely a too large value."));
    EXPECT_EQ(0u, system->GetParticleCount());
    time->SetFixedDeltaTime(0.02f);
}

TEST_F(ParticleSystemTests, AwakeningReseedsTheFourModulesInOrder)
{
    ParticleSystem* system = MakeSystem();
    // Asking for a seed also uses one up. If this call returns 10, next is 11, the four modules
    // take 11 to 14, and the call after the awakening returns 15, which is next + 4.
    const uint32_t next = NextParticleModuleSeed() + 1;
    system->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_EQ(next, system->GetInitialModule().GetRandom().x);
    EXPECT_EQ(next + 1, system->GetEmissionModule().GetRandom().x);
    EXPECT_EQ(next + 4, NextParticleModuleSeed());
    // A non-zero random seed replaces the running counter, so the modules checked below share 1234
    // instead of getting consecutive values.
    system->GetSettings().randomSeed = 1234;
    system->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_EQ(1234u, system->GetInitialModule().GetRandom().x);
    EXPECT_EQ(1234u, system->GetEmissionModule().GetRandom().x);
}

TEST_F(ParticleSystemTests, PlayOnAwakeFollowsTheRootSystemOnlyForMaskTwenty)
{
    ParticleSystem* root = MakeSystem("Root");
    ParticleSystem* child = MakeSystem("Child");
    child->GetGameObject().GetTransformComponent()->SetParent(root->GetGameObject().GetTransformComponent());
    // Cleared only after the parenting, when the child's flag is still true; a later change to
    // false must therefore come from the message.
    root->GetSettings().playOnAwake = false;
    MessageData data;
    // This mask contains the 0x20 bit along with another one and must have no effect: the mask is
    // compared as a whole, not tested for the bit.
    data.data = 0x120;
    child->GetGameObject().SendMessage(kTransformChanged, data);
    EXPECT_TRUE(child->GetSettings().playOnAwake);
    data.data = 0x20;
    child->GetGameObject().SendMessage(kTransformChanged, data);
    EXPECT_FALSE(child->GetSettings().playOnAwake);
}

TEST_F(ParticleSystemTests, CullingPausesAndVisibilityCatchesUp)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 10.0f, 5.0f, 5.0f, true);
    system->Play(true);
    // Visibility callbacks matter only for a system that can be simulated procedurally, so that is
    // established before culling is tested.
    ASSERT_TRUE(system->IsProceduralActive());
    RunFrame(0.1);
    system->OnBecameInvisible();
    EXPECT_TRUE(system->GetState().culled);
    // The moment of culling is recorded so that the time missed can be worked out when the system
    // is seen again.
    EXPECT_EQ(time->GetCurTime(), system->GetState().culledTime);
    EXPECT_EQ(-1, system->GetUpdateIndex());
    // These two frames pass while the system is out of the update list; becoming visible has to
    // put it back and account for them.
    RunFrame(0.1);
    RunFrame(0.1);
    system->OnBecameVisible();
    EXPECT_FALSE(system->GetState().culled);
    EXPECT_TRUE(system->GetState().playing);
    EXPECT_GE(system->GetUpdateIndex(), 0);
    EXPECT_GT(system->GetParticleCount(), 0u);
}

TEST_F(ParticleSystemTests, ANonLoopingSystemCulledPastItsEndIsClearedWhenSeenAgain)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 10.0f, 1.0f, 1.0f, false);
    system->Play(true);
    RunFrame(0.1);
    system->OnBecameInvisible();
    ASSERT_TRUE(system->GetState().culled);
    // Three seconds pass unseen. The cycle lasts 1 s and its last particle at most 1 s more, so
    // everything was over after 2 s and nothing is left to show on return.
    for (int frame = 0; frame < 10; ++frame)
        RunFrame(0.3);
    system->OnBecameVisible();
    EXPECT_TRUE(system->GetState().stopped);
    EXPECT_TRUE(system->GetState().stopEmitting);
    EXPECT_EQ(0u, system->GetParticleCount());
}

TEST_F(ParticleSystemTests, TheResetHookRestoresDefaultsAndAddsOneRenderer)
{
    ParticleSystem* system = MakeSystem();
    // Adding the system ran its reset hook, which added the renderer.
    ParticleSystemRenderer* renderer = system->GetRenderer();
    ASSERT_NE(nullptr, renderer);
    system->GetSettings().lengthInSec = 9.0f;
    system->GetEmissionModule().SetBurstCount(2);
    system->SecondResetHook();
    // The pointer is unchanged: running the hook again finds the existing renderer and does not
    // add another.
    EXPECT_EQ(renderer, system->GetRenderer());
    EXPECT_EQ(5.0f, system->GetSettings().lengthInSec);
    EXPECT_EQ(0, system->GetEmissionModule().GetBurstCount());
}

// A world-space system's particles are placed in the world already: both
// renderer-bounds routines answer the box the system hands its renderer, not
// that box placed again by the object's moved and scaled transform, and a new
// box replaces the old one.
TEST_F(ParticleSystemTests, RendererBoundsAnswerTheBoxTheSystemSets)
{
    ParticleSystem* system = MakeSystem("World Space");
    system->GetSettings().moveWithTransform = false;
    Kemra::GameObject& gameObject = system->GetGameObject();
    // With this transform applied a second time, the point (1, 2, 3) would move to (6, 2, 7), so a
    // box placed twice cannot equal the one that was set.
    gameObject.GetTransformComponent()->SetPosition(Vector3f(4.0f, -2.0f, 1.0f));
    gameObject.GetTransformComponent()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    ParticleSystemRenderer* renderer = system->GetRenderer();
    ASSERT_NE(nullptr, renderer);
    const AABB boxes[] = {
        AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 4.0f)),
        AABB(Vector3f(-6.0f, 0.0f, 2.0f), Vector3f(3.0f, 1.0f, 0.25f)),
    };
    for (const AABB& box : boxes)
    {
        renderer->SetWorldAABB(box);
        // The output starts as the zero box, which differs from both test boxes, so a routine that
        // returned true without writing it would fail.
        AABB recomputed = AABB::zero;
        EXPECT_TRUE(GetRendererWorldBounds(gameObject, recomputed));
        EXPECT_EQ(box, recomputed);
        AABB cached = AABB::zero;
        EXPECT_TRUE(CalculateRendererBounds(gameObject, cached));
        EXPECT_EQ(box, cached);
    }
}

// Fault: the prewarm's walk of sub-emitter lifetimes excluded only the
// system itself, so two systems that emit each other recursed without end.
TEST_F(ParticleSystemTests, PrewarmingSystemsThatEmitEachOtherReturns)
{
    ParticleSystem* a = MakeSystem("A");
    ParticleSystem* b = MakeSystem("B");
    // The lifetimes are unequal on purpose: 1 s here against 3 s for B. The number of steps then
    // tells whether the sub-emitter's lifetime was taken into account.
    MakePlain(*a, 10.0f, 1.0f, 2.0f, true);
    MakePlain(*b, 10.0f, 3.0f, 2.0f, true);
    a->GetSubModule().SetEnabled(true);
    b->GetSubModule().SetEnabled(true);
    a->GetSubModule().m_SubEmitters[0] = PPtr<ParticleSystem>(b);
    b->GetSubModule().m_SubEmitters[0] = PPtr<ParticleSystem>(a);
    a->GetSettings().prewarm = true;
    a->Play(true);
    // The prewarm covers A's longest chain, B's 3 s lifetime, in 0.02 s
    // steps: a walk that went round the pair down to its depth cap would sum
    // the lifetimes again and again and step far longer.
    EXPECT_EQ(150, a->GetState().stepsTaken);
    EXPECT_TRUE(a->GetState().playing);
    EXPECT_GT(a->GetParticleCount(), 0u);
}

// Fault: a start lifetime so long (or infinite) that adding the cycle no
// longer moved the prewarm's start made its wrap into the cycle loop for ever.
TEST_F(ParticleSystemTests, APrewarmOverAnEndlessLifetimeFailsWithThePrecisionMessage)
{
    // The scalar is 1e30 in both passes. A key of 1 keeps the lifetime finite, yet adding the 0.5
    // s cycle to it changes nothing in a float; a key of 1e30 gives 1e60, beyond the float range,
    // and so infinity.
    for (float keyValue : {1.0f, 1e30f})
    {
        ParticleSystem* system = MakeSystem();
        MakePlain(*system, 10.0f, 1e30f, 0.5f, true);
        // Keys of 1e30 times the scalar of 1e30 reach infinity.
        AnimationCurve curve = system->GetInitialModule().GetLifeTimeCurve().GetMaxCurve();
        AnimationCurve::Key keys[2] = {curve.GetKey(0), curve.GetKey(1)};
        keys[0].value = keys[1].value = keyValue;
        curve.Assign(keys, keys + 2);
        // The keys were edited in a local copy, so the curve has to be set back for the module to
        // use it.
        system->GetInitialModule().GetLifeTimeCurve().SetMaxCurve(curve);
        system->GetSettings().prewarm = true;
        // A new capture for each pass, so that each pass must log the message exactly once by
        // itself.
        LogCapture capture;
        system->Play(true);
        EXPECT_EQ(1u, capture.CountContaining("Precision issue while prewarming particle system")) << keyValue;
        EXPECT_EQ(0u, system->GetParticleCount()) << keyValue;
    }
}

// A mesh source places emitted particles on the mesh's vertices; once the
// mesh is destroyed emission goes on from the emitter without touching it.
TEST_F(ParticleSystemTests, MeshShapeEmitsOnTheMeshUntilItIsDestroyed)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(43, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    // No vertex lies at the origin, where the system sits. A particle placed at the emitter
    // therefore cannot pass for one placed on the mesh.
    const Vector3f vertices[4] = {{2, 0, 0}, {3, 0, 0}, {2, 1, 0}, {3, 1, 0}};
    mesh->SetVertices(vertices, 4);
    const int32_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetSubMeshCount(1, false);
    mesh->SetSubMeshIndexData(0, 6, indices, kSubMeshTriangles, 0);

    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 0.0f, 5.0f, 5.0f, true);
    ShapeModule& shape = system->GetShapeModule();
    shape.SetEnabled(true);
    shape.SetType(kShapeMesh);
    // Vertex placement limits positions to the four corners, which allows the exact comparison
    // below instead of a test against the triangles.
    shape.m_PlacementMode = kShapePlacementVertex;
    shape.m_Mesh = mesh;
    system->Emit(40);
    ASSERT_EQ(40u, system->GetParticleCount());
    ParticleArrays& particles = *system->GetParticles();
    for (size_t i = 0; i < particles.array_size(); ++i)
    {
        const Vector3f& p = particles.position[i];
        const bool onAVertex = (p.x == 2.0f || p.x == 3.0f) && (p.y == 0.0f || p.y == 1.0f) && p.z == 0.0f;
        EXPECT_TRUE(onAVertex) << p.x << ", " << p.y << ", " << p.z;
    }
    // The mesh data is held only while emitting; nothing may remain held once Emit has returned.
    EXPECT_FALSE(shape.HoldsMeshData());

    DeleteObject(mesh);
    system->Emit(1);
    ASSERT_EQ(41u, system->GetParticleCount());
    // New particles are appended, so after the first 40 the one emitted without a mesh is at index
    // 40. Its x of 0 cannot come from the old vertices, which start at 2.
    const Vector3f& last = system->GetParticles()->position[40];
    EXPECT_EQ(0.0f, last.x);
    EXPECT_EQ(0.0f, last.y);
}

// The preparation on the null device: one build per camera view, the quad
// index list capped at 98,304 indices, and an unknown render mode prepared
// as nothing, with one warning.
TEST_F(ParticleSystemTests, PreparationBuildsOncePerViewAndSkipsUnknownModes)
{
    Kemra::GameObject* cameraObject = CreateGameObject("Particle Camera", "Transform");
    // This object was not made by MakeSystem, so it is added to both lists by hand for TearDown to
    // destroy.
    made.push_back(cameraObject);
    madeIDs.push_back(cameraObject->GetInstanceID());
    cameraObject->GetTransformComponent()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    Camera* camera = static_cast<Camera*>(CreateObjectFromClassID(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    camera->Reset();
    cameraObject->AddComponentAndAwake(camera);

    ParticleSystem* big = MakeSystem("Big");
    MakePlain(*big, 0.0f, 5.0f, 5.0f, true);
    // The limit has to be raised before emitting, or it would cut the count short of the 16385
    // needed.
    big->GetInitialModule().SetMaxNumParticles(20000);
    // One particle more than the index list can hold. At six indices a quad, 98304 indices serve
    // 16384 quads, and 16385 would need 98310. The vertices are not cut: four each make 65540.
    big->Emit(16385);
    ParticleSystem* odd = MakeSystem("Odd");
    MakePlain(*odd, 0.0f, 5.0f, 5.0f, true);
    odd->Emit(3);
    ParticleSystemRenderer* bigRenderer = big->GetRenderer();
    ParticleSystemRenderer* oddRenderer = odd->GetRenderer();
    ASSERT_NE(nullptr, bigRenderer);
    ASSERT_NE(nullptr, oddRenderer);
    // A value that names no render mode. The renderer must end up without particles or a chunk and
    // must not disturb the one prepared beside it.
    oddRenderer->m_RenderMode = 7;

    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    BaseRenderer* list[2] = {bigRenderer, oddRenderer};
    LogCapture log;
    ParticleSystemRenderer::PrepareGeometry(list, 2, *camera);
    EXPECT_EQ(16385u, bigRenderer->GetPreparedParticleCount());
    ASSERT_TRUE(vbo.IsChunkHandleValid(bigRenderer->GetChunkHandle()));
    EXPECT_EQ(4u * 16385u, vbo.GetChunkVertexCapacity());
    EXPECT_EQ(98304u, vbo.GetChunkIndexCapacity());
    EXPECT_EQ(0u, oddRenderer->GetPreparedParticleCount());
    EXPECT_FALSE(oddRenderer->GetChunkHandle().IsValid());
    EXPECT_EQ(1u, log.CountContaining("unknown render mode"));

    // The same view again: nothing is rebuilt.
    const int32_t chunk = bigRenderer->GetChunkHandle().id;
    ParticleSystemRenderer::PrepareGeometry(list, 2, *camera);
    // Keeping the chunk ID shows that the earlier build was reused, and the warning count staying
    // at one shows that the skipped renderer was not tried again.
    EXPECT_EQ(chunk, bigRenderer->GetChunkHandle().id);
    EXPECT_EQ(1u, log.CountContaining("unknown render mode"));

    // Drawn: one chunk draw for the billboards, none for the unknown mode.
    const int drawsBefore = vbo.GetDrawCount();
    ChannelAssigns channels;
    ParticleSystemRenderer* draw[2] = {bigRenderer, oddRenderer};
    ParticleSystemRenderer::DrawBillboards(draw, 2, channels);
    EXPECT_EQ(drawsBefore + 1, vbo.GetDrawCount());
    // Passes only the second entry, so the unknown mode is drawn alone and must add no draw.
    ParticleSystemRenderer::DrawBillboards(draw + 1, 1, channels);
    EXPECT_EQ(drawsBefore + 1, vbo.GetDrawCount());

    // Another view builds again.
    cameraObject->GetTransformComponent()->SetPosition(Vector3f(1.0f, 0.0f, -10.0f));
    ParticleSystemRenderer::PrepareGeometry(list, 2, *camera);
    // Moving the camera changes the view, so the earlier geometry no longer counts and a new chunk
    // is taken.
    EXPECT_NE(chunk, bigRenderer->GetChunkHandle().id);
}

// Mesh-renderer and skinned-mesh-renderer sources emit where their mesh is
// drawn: from the renderer's transform, not the system's. The skinned
// renderer keeps no CPU pose here, so the unskinned mesh is sampled.
TEST_F(ParticleSystemTests, RendererMeshSourcesEmitFromTheRenderersTransform)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(43, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    const Vector3f vertices[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    mesh->SetVertices(vertices, 4);
    const int32_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetSubMeshCount(1, false);
    mesh->SetSubMeshIndexData(0, 6, indices, kSubMeshTriangles, 0);

    for (int type : {int(kShapeMeshRenderer), int(kShapeSkinnedMeshRenderer)})
    {
        Kemra::GameObject* holder = CreateGameObject(
            "Mesh Holder", "Transform", type == kShapeMeshRenderer ? "MeshRenderer" : "SkinnedMeshRenderer");
        made.push_back(holder);
        madeIDs.push_back(holder->GetInstanceID());
        // Far from the system, which stays at the origin. The unit square's corners land at x 10
        // or 11 and y 20 or 21; using the system's transform would leave them at 0 or 1.
        holder->GetTransformComponent()->SetPosition(Vector3f(10.0f, 20.0f, 0.0f));
        ParticleSystem* system = MakeSystem("Renderer Source");
        MakePlain(*system, 0.0f, 5.0f, 5.0f, true);
        // Keeps the particles in world space, so their stored positions can be compared with the
        // holder's directly.
        system->GetSettings().moveWithTransform = false;
        ShapeModule& shape = system->GetShapeModule();
        shape.SetEnabled(true);
        shape.SetType(type);
        shape.m_PlacementMode = kShapePlacementVertex;
        // Each source type reads its own reference in the shape, so the matching renderer has to
        // be given both the mesh and the right field.
        if (type == kShapeMeshRenderer)
        {
            MeshRenderer* renderer = holder->QueryComponent<MeshRenderer>();
            renderer->SetSharedMesh(PPtr<Mesh>(mesh));
            shape.m_MeshRenderer = renderer;
        }
        else
        {
            SkinnedMeshRenderer* renderer = holder->QueryComponent<SkinnedMeshRenderer>();
            renderer->SetMesh(mesh);
            shape.m_SkinnedMeshRenderer = renderer;
        }
        system->Emit(30);
        ASSERT_EQ(30u, system->GetParticleCount());
        EXPECT_EQ(mesh, shape.GetCachedMesh());
        // Without skinning data the vertices are taken from the mesh as it is, which is why one
        // set of expected corners fits both renderer types.
        EXPECT_EQ(nullptr, shape.GetSkinningData());
        const ParticleArrays& particles = *system->GetParticles();
        for (size_t i = 0; i < particles.array_size(); ++i)
        {
            const Vector3f& p = particles.position[i];
            const bool onAVertex =
                (p.x == 10.0f || p.x == 11.0f) && (p.y == 20.0f || p.y == 21.0f) && p.z == 0.0f;
            EXPECT_TRUE(onAVertex) << type << ": " << p.x << ", " << p.y << ", " << p.z;
        }
    }
    // Both passes share the mesh, so it is deleted only after the loop.
    DeleteObject(mesh);
}

// A sub-emitter with a mesh shape holds its mesh data from its parent's
// snapshot until the parent's frame is finalized, and then not at all.
TEST_F(ParticleSystemTests, SubEmitterSnapshotsBorrowTheSubEmittersMeshData)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(43, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    const Vector3f vertices[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(vertices, 3);
    const int32_t indices[3] = {0, 1, 2};
    mesh->SetSubMeshCount(1, false);
    mesh->SetSubMeshIndexData(0, 3, indices, kSubMeshTriangles, 0);

    ParticleSystem* parent = MakeSystem("Parent");
    MakePlain(*parent, 10.0f, 5.0f, 5.0f, true);
    ParticleSystem* sub = MakeSystem("Sub");
    MakePlain(*sub, 0.0f, 5.0f, 5.0f, true);
    ShapeModule& shape = sub->GetShapeModule();
    shape.SetEnabled(true);
    shape.SetType(kShapeMesh);
    shape.m_Mesh = mesh;
    parent->GetSubModule().SetEnabled(true);
    // The link is needed before the parent's PreUpdate, which takes its snapshot of the
    // sub-emitters there.
    parent->GetSubModule().m_SubEmitters[0] = sub;

    // Only the parent is updated here, yet the sub-emitter's shape ends up holding mesh data,
    // because the parent's snapshot borrowed it.
    parent->PreUpdate(0.1f, false);
    EXPECT_TRUE(shape.HoldsMeshData());
    // The sub-emitter's own update overlaps: its release leaves the snapshot's borrow.
    sub->PreUpdate(0.1f, false);
    // Two holders overlap at this point, the parent's snapshot and the sub-emitter's own update.
    // Finalizing the sub-emitter drops one of them, so the data must stay held until the parent
    // finalizes too.
    sub->FinalizeUpdate();
    EXPECT_TRUE(shape.HoldsMeshData());
    parent->FinalizeUpdate();
    EXPECT_FALSE(shape.HoldsMeshData());
    // The mesh goes last, once both updates are finalized and its data is no longer held.
    DeleteObject(mesh);
}
