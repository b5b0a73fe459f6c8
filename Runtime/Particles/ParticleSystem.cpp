/*
 * Runs the life of one particle effect on the main thread: building and loading its modules,
 * playing, stopping, jumping to a time, emitting on request, and pausing while out of view.
 * Playback is a set of flags and times in the shared run state, which Play, Stop, Clear and
 * Simulate change and later calls read, so their order matters. Play puts the system on the update
 * list for per-frame work, while Simulate runs the same update steps at once and leaves the system
 * paused. Systems whose motion can be evaluated procedurally leave the list when invisible and
 * catch up on the missed time when visible again.
 */
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticleSystemUpdate.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

ParticleSystemParticles::ParticleSystemParticles() {}

// Runs when the last reference goes, which may be after the owning system has been destroyed.
ParticleSystemParticles::~ParticleSystemParticles()
{
    delete colorBySpeedModule;
    delete rotationBySpeedModule;
    delete sizeBySpeedModule;
    delete uvModule;
    delete colorModule;
    delete rotationModule;
    delete sizeModule;
    delete initialModule;
}

// Accepts null. Release returning true means this was the last reference, so the caller must not
// touch the pointer afterwards.
void ReleaseParticleSystemParticles(ParticleSystemParticles* particles)
{
    if (particles != nullptr && particles->Release())
        delete particles;
}

namespace
{
// Reads 0 while there is no time manager, so time differences taken then are 0 too.
double GetEngineClock()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// The step for prewarming and for ageing emitted particles. The default keeps it usable without a
// time manager.
float GetFixedTimestep()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedDeltaTime() : TimeManager::kDefaultFixedTimestep;
}

// The emitter's space as the state holds it, put back after a step that reads
// the current transform but must not leave it in the state.
struct SavedEmitterSpace
{
    explicit SavedEmitterSpace(const ParticleSystemPlaybackState& state)
        : localToWorld(state.localToWorld), worldToLocal(state.worldToLocal), shapeScale(state.shapeScale),
          emitterScale(state.emitterScale)
    {
    }
    // Writes back exactly the four values the constructor copied; the rest of the state keeps what
    // the step changed.
    void RestoreTo(ParticleSystemPlaybackState& state) const
    {
        state.localToWorld = localToWorld;
        state.worldToLocal = worldToLocal;
        state.shapeScale = shapeScale;
        state.emitterScale = emitterScale;
    }

    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    Vector3f shapeScale;
    Vector3f emitterScale;
};
}

// An update index of -1 means the system is not on the update list. The pointers start as null so
// that a failure halfway through construction can delete all of them.
ParticleSystem::ParticleSystem(MemoryLabel label)
    : Component(label), m_Particles(new ParticleSystemParticles()), m_Settings(nullptr), m_State(nullptr),
      m_VelocityModule(nullptr), m_InheritVelocityModule(nullptr), m_ForceModule(nullptr),
      m_ExternalForcesModule(nullptr), m_ClampVelocityModule(nullptr), m_CollisionModule(nullptr),
      m_SubModule(nullptr), m_DeltaTime(1.0f), m_CollisionQualityCache(0), m_CollisionRefreshInterval(0),
      m_CollisionRefreshCountdown(0), m_RaycastBudget(0), m_UpdateIndex(-1)
{
    // A constructor that throws gets no destructor call, so the handler frees what exists so far.
    // Deleting a null pointer does nothing, and releasing the particles also frees the render-time
    // modules created up to then.
    try
    {
        m_State = new ParticleSystemPlaybackState();
        m_Settings = new ParticleSystemReadOnlySettings();
        ConstructModules();
    }
    catch (...)
    {
        DestroyModules();
        delete m_Settings;
        delete m_State;
        ReleaseParticleSystemParticles(m_Particles);
        throw;
    }
}

// Eight modules go into the particle block, because render jobs evaluate them and may outlive the
// system. The other seven allocated here belong to the system itself, and the shape and emission
// modules are plain members.
void ParticleSystem::ConstructModules()
{
    m_Particles->initialModule = new InitialModule();
    m_Particles->sizeModule = new SizeModule();
    m_Particles->rotationModule = new RotationModule();
    m_Particles->colorModule = new ColorModule();
    m_Particles->uvModule = new UVModule();
    m_VelocityModule = new VelocityModule();
    m_InheritVelocityModule = new InheritVelocityModule();
    m_ForceModule = new ForceModule();
    m_ExternalForcesModule = new ExternalForcesModule();
    m_ClampVelocityModule = new ClampVelocityModule();
    m_Particles->sizeBySpeedModule = new SizeBySpeedModule();
    m_Particles->rotationBySpeedModule = new RotationBySpeedModule();
    m_Particles->colorBySpeedModule = new ColorBySpeedModule();
    m_CollisionModule = new CollisionModule();
    m_SubModule = new SubModule();
}

// Frees only the modules the system owns alone. Those in the particle block go with its last
// reference.
void ParticleSystem::DestroyModules()
{
    delete m_SubModule;
    delete m_CollisionModule;
    delete m_ClampVelocityModule;
    delete m_ExternalForcesModule;
    delete m_ForceModule;
    delete m_InheritVelocityModule;
    delete m_VelocityModule;
    m_SubModule = nullptr;
    m_CollisionModule = nullptr;
    m_ClampVelocityModule = nullptr;
    m_ExternalForcesModule = nullptr;
    m_ForceModule = nullptr;
    m_InheritVelocityModule = nullptr;
    m_VelocityModule = nullptr;
}

ParticleSystem::~ParticleSystem()
{
    // A system destroyed without leaving the list (an inactive object skips
    // Deactivate) must not stay there for the next frame to read.
    if (m_UpdateIndex >= 0)
    {
        // The jobs end first, since one may still be working on this system's data.
        WaitForUpdateJobs();
        RemoveFromUpdateList();
    }
    DestroyModules();
    delete m_Settings;
    delete m_State;
    // The render-time modules live on while a render job holds the arrays.
    ReleaseParticleSystemParticles(m_Particles);
}

// The order of the calls is the order of the stored nodes, so moving one changes the data layout.
// On reading, a module with consistency rules is checked right after it is filled, before
// AfterRead derives anything from it.
template<class TransferFunction>
void ParticleSystem::TransferModules(TransferFunction& transfer)
{
    constexpr bool kReading = TransferFunction::kIsReading;
    transfer.Transfer(*m_Particles->initialModule, "InitialModule");
    if constexpr (kReading)
        m_Particles->initialModule->CheckConsistency();
    transfer.Transfer(m_ShapeModule, "ShapeModule");
    if constexpr (kReading)
        m_ShapeModule.CheckConsistency();
    transfer.Transfer(m_EmissionModule, "EmissionModule");
    if constexpr (kReading)
        m_EmissionModule.CheckConsistency();
    transfer.Transfer(*m_Particles->sizeModule, "SizeModule");
    transfer.Transfer(*m_Particles->rotationModule, "RotationModule");
    transfer.Transfer(*m_Particles->colorModule, "ColorModule");
    transfer.Transfer(*m_Particles->uvModule, "UVModule");
    if constexpr (kReading)
        m_Particles->uvModule->CheckConsistency();
    transfer.Transfer(*m_VelocityModule, "VelocityModule");
    transfer.Transfer(*m_InheritVelocityModule, "InheritVelocityModule");
    transfer.Transfer(*m_ForceModule, "ForceModule");
    transfer.Transfer(*m_ExternalForcesModule, "ExternalForcesModule");
    transfer.Transfer(*m_ClampVelocityModule, "ClampVelocityModule");
    if constexpr (kReading)
        m_ClampVelocityModule->CheckConsistency();
    transfer.Transfer(*m_Particles->sizeBySpeedModule, "SizeBySpeedModule");
    if constexpr (kReading)
        m_Particles->sizeBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_Particles->rotationBySpeedModule, "RotationBySpeedModule");
    if constexpr (kReading)
        m_Particles->rotationBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_Particles->colorBySpeedModule, "ColorBySpeedModule");
    if constexpr (kReading)
        m_Particles->colorBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_CollisionModule, "CollisionModule");
    if constexpr (kReading)
        m_CollisionModule->CheckConsistency();
    transfer.Transfer(*m_SubModule, "SubModule");
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

void ParticleSystem::AfterRead(int scalingModeBefore)
{
    m_Settings->CheckConsistency();
    // Old data carried the inherited velocity in the initial module.
    m_InheritVelocityModule->MigrateLegacyInheritVelocity(m_Particles->initialModule->TakeLegacyInheritVelocity());
    // Needs every module loaded, because the answer depends on which are enabled and on their
    // curves.
    m_State->supportsProcedural = ComputeSupportsProcedural();
    // Loading alone does not allow procedural mode. Awaking on an active object, or a Play that
    // starts from the stopped state, lifts this.
    m_State->proceduralSuppressed = true;
    if (m_Settings->scalingMode != scalingModeBefore)
        m_State->scalingModeChanged = true;
}

// The initial and emission modules take the whole settings, the shape and collision modules just
// the seed. A restart calls this so that the random sequences begin again from the same point.
void ParticleSystem::ResetSeeds()
{
    m_Particles->initialModule->ResetSeed(*m_Settings);
    m_EmissionModule.ResetSeed(*m_Settings);
    m_ShapeModule.ResetSeed(m_Settings->randomSeed);
    m_CollisionModule->ResetSeed(m_Settings->randomSeed);
}

void ParticleSystem::MainThreadCleanup()
{
    // A job may still sample the borrowed mesh data: it ends first.
    if (m_ShapeModule.HoldsMeshData())
    {
        WaitForUpdateJobs();
        m_ShapeModule.ReleaseMeshData(true);
    }
    // The state may be null here, and the snapshots live in it.
    if (m_State != nullptr)
        ReleaseSnapshotMeshData();
    Super::MainThreadCleanup();
}

// Seeds are set on every load, even when the rest is skipped for a system without a game object, a
// default-mode load or an inactive object.
void ParticleSystem::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ResetSeeds();
    if (GetGameObjectPtr() == nullptr || mode == kDefaultAwakeFromLoad || !IsActive())
        return;
    // The matrices must be current before Play, which may simulate a prewarm straight away.
    UpdateEmitterMatrices();
    m_State->proceduralSuppressed = false;
    if (IsWorldPlaying() && (int)mode != 16 && m_Settings->playOnAwake)
        Play(true);
    // Covers a system that did not start just now but still has particles or was already playing.
    if (GetParticleCount() > 0 || m_State->playing)
        AddToUpdateList();
}

// Restores default settings and modules by assigning into the existing objects, so pointers to
// them stay valid. It then makes sure the game object has a renderer.
void ParticleSystem::SecondResetHook()
{
    Super::SecondResetHook();
    // The assignments below overwrite data an update job could be reading.
    WaitForUpdateJobs();
    *m_Settings = ParticleSystemReadOnlySettings();
    *m_Particles->initialModule = InitialModule();
    m_ShapeModule = ShapeModule();
    m_EmissionModule = EmissionModule();
    *m_Particles->sizeModule = SizeModule();
    *m_Particles->rotationModule = RotationModule();
    *m_Particles->colorModule = ColorModule();
    *m_Particles->uvModule = UVModule();
    *m_VelocityModule = VelocityModule();
    *m_InheritVelocityModule = InheritVelocityModule();
    *m_ForceModule = ForceModule();
    *m_ExternalForcesModule = ExternalForcesModule();
    *m_ClampVelocityModule = ClampVelocityModule();
    *m_Particles->sizeBySpeedModule = SizeBySpeedModule();
    *m_Particles->rotationBySpeedModule = RotationBySpeedModule();
    *m_Particles->colorBySpeedModule = ColorBySpeedModule();
    *m_CollisionModule = CollisionModule();
    *m_SubModule = SubModule();
    Kemra::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->QueryComponentByExactClassID(ParticleSystemRenderer::kClassID) != nullptr)
        return;
    // A renderer that cannot be added is only logged; the reset itself stands.
    EngineString error;
    if (!AddComponentByName(*gameObject, "ParticleSystemRenderer", &error))
        LogString(FormatString("%s", error.c_str()).c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
}

// The order matters: Stop sets stopEmitting, and with that set Clear also ends playback instead of
// just emptying the arrays.
void ParticleSystem::Deactivate(int deactivateMode)
{
    WaitForUpdateJobs();
    Stop();
    Clear(false, false);
    RemoveFromUpdateList();
    Super::Deactivate(deactivateMode);
}

// The lookup is by exact class id, which is what makes the static cast valid.
ParticleSystemRenderer* ParticleSystem::GetRenderer() const
{
    Kemra::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<ParticleSystemRenderer*>(gameObject->QueryComponentByExactClassID(ParticleSystemRenderer::kClassID));
}

void ParticleSystem::CaptureRendererSettings()
{
    ParticleRendererSettings& captured = m_State->renderer;
    ParticleSystemRenderer* renderer = GetRenderer();
    // Starting from defaults means a removed renderer leaves no old values behind, and present
    // stays false.
    captured = ParticleRendererSettings();
    if (renderer == nullptr)
        return;
    captured.present = true;
    captured.renderMode = renderer->GetRenderMode();
    captured.velocityScale = renderer->GetVelocityScale();
    captured.lengthScale = renderer->GetLengthScale();
    captured.meshScale = renderer->GetMaxMeshExtent();
    captured.pivotOffset = renderer->GetPivot();
}

// Stretched rendering rules procedural mode out even when the modules allow it. The answer uses
// the captured renderer settings, so call CaptureRendererSettings first if the renderer may have
// changed.
bool ParticleSystem::IsProceduralActive() const
{
    if (m_State->renderer.present && m_State->renderer.renderMode == kParticleRenderStretched)
        return false;
    return m_State->supportsProcedural && !m_State->proceduralSuppressed;
}

namespace
{
bool AxesArePolynomial(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    return x.IsPolynomialCompatible() && y.IsPolynomialCompatible() && z.IsPolynomialCompatible();
}

// The main curve always counts; the X and Y curves matter only when the axes are separate.
bool RotationIsPolynomial(const RotationModule& rotation)
{
    if (!rotation.m_Curve.IsPolynomialCompatible())
        return false;
    return !rotation.m_SeparateAxes || (rotation.m_X.IsPolynomialCompatible() && rotation.m_Y.IsPolynomialCompatible());
}
}

// Procedural mode needs a particle's state to follow from its age alone, so whatever depends on
// the path taken or on outside objects rules it out. A disabled module never does, whatever its
// curves hold.
bool ParticleSystem::ComputeSupportsProcedural() const
{
    if (!m_Settings->moveWithTransform || m_EmissionModule.GetType() == EmissionModule::kEmissionTypeDistance)
        return false;
    if (m_ExternalForcesModule->GetEnabled() || m_ClampVelocityModule->GetEnabled() ||
        m_Particles->rotationBySpeedModule->GetEnabled() || m_CollisionModule->GetEnabled() || m_SubModule->GetEnabled())
        return false;
    const RotationModule& rotation = *m_Particles->rotationModule;
    if (rotation.GetEnabled() && !RotationIsPolynomial(rotation))
        return false;
    const VelocityModule& velocity = *m_VelocityModule;
    if (velocity.GetEnabled() && !AxesArePolynomial(velocity.m_X, velocity.m_Y, velocity.m_Z))
        return false;
    const ForceModule& force = *m_ForceModule;
    // A force drawn anew each frame cannot be evaluated from age, even if its curves are
    // polynomial.
    if (force.GetEnabled() && (!AxesArePolynomial(force.m_X, force.m_Y, force.m_Z) || force.m_RandomizePerFrame))
        return false;
    return true;
}

// Does nothing on an inactive object. From the stopped state it starts the timeline at 0;
// otherwise it resumes where the system was, as after Simulate.
void ParticleSystem::Play(bool restartWithPrewarm)
{
    Kemra::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    CaptureRendererSettings();
    ParticleSystemPlaybackState& state = *m_State;
    // A sub-emitter is only marked as playing and put on the list. Its start delay, prewarm and
    // timeline are left alone.
    if (state.isSubEmitter)
    {
        if (state.playing)
            return;
        state.playing = true;
        state.stopped = true;
    }
    else
    {
        state.stopEmitting = false;
        state.playing = true;
        state.needStartDelay = true;
        if (state.stopped)
        {
            // The start delay applies only without prewarm. Prewarm runs Simulate, which calls
            // Play back with false, and that is what ends the recursion.
            if (!m_Settings->prewarm)
                state.delayRemaining = m_Settings->startDelay.Evaluate(0.0f, RandomFromSeed(m_Settings->randomSeed));
            else if (restartWithPrewarm && m_Settings->looping)
                Simulate(0.0f, true);
            // Set again because Simulate leaves playing false.
            state.playing = true;
            state.time = 0.0f;
            state.loopCount = 0;
            state.proceduralSuppressed = false;
            state.supportsProcedural = ComputeSupportsProcedural();
            state.accumulatedDt = 0.0f;
            state.emissionInterval = 0.0f;
            state.emissionFraction = 0.0f;
        }
        // A procedural system that is out of view waits off the list; OnBecameVisible makes up the
        // time.
        if (state.culled && IsProceduralActive())
        {
            CullingPause();
            return;
        }
    }
    AddToUpdateList();
}

// Ends emission only. Living particles stay, and so does the place on the update list.
void ParticleSystem::Stop()
{
    m_State->stopped = true;
    m_State->stopEmitting = true;
    m_State->culledTime = 0.0;
}

// Empties the live and pending particles and the emission records. While emission is still on, the
// system stays listed and playing; after Stop it leaves the list, and keepPlaying decides whether
// the playing flag survives.
void ParticleSystem::Clear(bool updateNow, bool keepPlaying)
{
    m_Particles->Resize(0);
    m_PendingParticles.Resize(0);
    m_State->emissionRecords.clear();
    if (m_State->stopEmitting)
    {
        RemoveFromUpdateList();
        if (!keepPlaying)
            m_State->playing = false;
    }
    // Recomputes the bounds now, so the renderer does not keep the box of the removed particles.
    if (updateNow)
    {
        CaptureRendererSettings();
        UpdateBounds();
        FinalizeUpdate();
    }
}

// Does a frame's three stages in order on the calling thread, with fixed steps and a raycast
// budget of 0.
void ParticleSystem::RunSynchronousUpdate(float seconds, bool procedural)
{
    m_State->inJobUpdate = false;
    PreUpdate(seconds, true);
    Update(*m_Particles, seconds, true, procedural, 0);
    FinalizeUpdate();
}

// Without restart it advances the present particles by the given seconds. With restart it rebuilds
// the effect as it would look that long after its start. Either way the system ends up paused and
// off the update list.
void ParticleSystem::Simulate(float seconds, bool restart)
{
    ParticleSystemPlaybackState& state = *m_State;
    if (!restart)
    {
        state.playing = true;
        RunSynchronousUpdate(seconds, false);
    }
    else
    {
        ResetSeeds();
        state.stopped = true;
        state.stopEmitting = true;
        state.culledTime = 0.0;
        Clear(true, true);
        // False keeps Play from prewarming, which would call back into here.
        Play(false);
        // The delay uses up the requested time first. With a delay of 2, asking for 5 seconds
        // simulates 3, while asking for 1 simulates 0 and leaves a delay of 1.
        if (state.delayRemaining > 0.0f)
        {
            const float delay = state.delayRemaining;
            state.delayRemaining = std::max(0.0f, delay - seconds);
            seconds = std::max(0.0f, seconds - delay);
        }
        float length = 0.0f;
        if (!ComputePrewarmStart(seconds, GetFixedTimestep(), length))
        {
            Stop();
            Clear(true, false);
        }
        else
        {
            RunSynchronousUpdate(length, IsProceduralActive());
        }
    }
    // With stopped false, a later Play continues from this moment instead of restarting the
    // timeline.
    state.playing = false;
    state.stopped = false;
    RemoveFromUpdateList();
    if (m_CollisionModule->m_CollisionMessages)
    {
        m_Particles->SwapCollisionEventBuffers();
        SendCollisionMessages();
    }
}

// Returns the longest sum of maximum lifetimes along a path of sub-emitters, without this system's
// own. If its sub-emitter lives 3 seconds and that one's sub-emitter 2, the result is 5. The
// caller's chain array must hold kMaxChain entries.
float ParticleSystem::GetLongestSubEmitterLifetime(ParticleSystem** chain, int depth) const
{
    // The chain of systems being followed: a system that is already on it is
    // skipped, so systems that emit each other end the walk.
    enum { kMaxChain = 64 };
    float longest = 0.0f;
    if (depth >= kMaxChain || !m_SubModule->GetEnabled())
        return longest;
    chain[depth] = const_cast<ParticleSystem*>(this);
    ParticleSystem* subEmitters[SubModule::kMaxSubEmitters];
    const int count = m_SubModule->GetSubEmitters(subEmitters);
    for (int i = 0; i < count; ++i)
    {
        ParticleSystem* sub = subEmitters[i];
        // The search covers this system too, since it was just stored at chain[depth].
        if (sub == nullptr || std::find(chain, chain + depth + 1, sub) != chain + depth + 1)
            continue;
        const float lifetime = sub->GetInitialModule().GetMaxLifetime() + sub->GetLongestSubEmitterLifetime(chain, depth + 1);
        longest = std::max(longest, lifetime);
    }
    return longest;
}

// Only particles born within the last lifetime can still be alive at t, so simulation begins about
// that far back. With prewarm, t 1, h 0.3, lifetime 2 and duration 5, e is 0.1, start is -1.1 and
// length 2.1. Adding one cycle puts the start at 3.9, and 2.1 seconds later the cycle is at 1
// again.
bool ParticleSystem::ComputePrewarmStart(float t, float h, float& outLength)
{
    const ParticleSystemReadOnlySettings& settings = *m_Settings;
    ParticleSystemPlaybackState& state = *m_State;
    float lifetime = m_Particles->initialModule->GetMaxLifetime();
    const float duration = settings.lengthInSec;
    // By then a one-shot system's own particles have all died, so the caller stops and clears it.
    if (!settings.looping && t > lifetime + duration)
        return false;
    if (m_SubModule->GetEnabled())
    {
        ParticleSystem* chain[64];
        lifetime = std::max(lifetime, GetLongestSubEmitterLifetime(chain, 0));
    }
    const float e = std::fmod(t, h);
    float start = t - lifetime - e;
    float length = lifetime + e;
    // Without prewarm nothing exists before time 0. In the example above, start becomes 0 and
    // length 1.
    if (!settings.prewarm)
    {
        start = std::max(start, 0.0f);
        length = std::min(length, t);
    }
    // A start the cycle no longer moves (an infinite lifetime, or one so
    // long that adding the cycle changes nothing) is the precision failure
    // too, instead of a wrap that never ends.
    float wrapped = start;
    bool precise = true;
    while (precise && wrapped < 0.0f)
    {
        const float next = wrapped + duration;
        precise = next > wrapped;
        wrapped = next;
    }
    state.time = std::fmod(wrapped, duration);
    const float s = std::fabs(start) + wrapped;
    const float g = wrapped;
    // A step must still change the float it is added to, or the loop below would never advance.
    // Near 1000000 floats are 0.0625 apart, so adding 0.02 changes nothing.
    if (!precise || !(s + h > s) || !(g + h > g))
    {
        LogString("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too "
                  "large value.",
            0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    // Replays the emission between the wrapped start and s only to learn the fraction of a
    // particle carried over. The counts are dropped and no particles are made.
    float interval = 0.0f;
    float fraction = state.emissionFraction;
    int rateCount = 0;
    const Vector3f still(0.0f, 0.0f, 0.0f);
    for (float x = g; x + h < s - 0.0001f; x += h)
        m_EmissionModule.ComputeEmissionCount(interval, fraction, rateCount, m_EmissionModule.GetRandom(),
            std::fmod(x, duration), std::fmod(x + h, duration), h, still, duration);
    state.emissionFraction = 0.0001f + (start < 0.0f ? 1.0f - fraction : fraction);
    outLength = length;
    return true;
}

void ParticleSystem::Emit(int count)
{
    // A count below one emits nothing: a negative one must not shrink the arrays.
    if (count < 1)
        return;
    ParticleSystemPlaybackState& state = *m_State;
    state.playing = true;
    state.stopEmitting = true;
    AddToUpdateList();
    if (GetParticleCount() == 0)
        EnsureOptionalArrays();
    // Emission needs the transform as it is now, but the state must keep the space it had before,
    // so it is put back at the end.
    const SavedEmitterSpace saved(state);
    UpdateEmitterMatrices();
    CaptureRendererSettings();
    // Mesh data the shape already holds is left with it; only data acquired here is released here.
    const bool borrowed = !m_ShapeModule.HoldsMeshData();
    if (borrowed)
        m_ShapeModule.AcquireMeshData();
    EmitParticles(*m_Particles, count, 0.0f, state.time, 0, 0.0f);
    if (borrowed)
        m_ShapeModule.ReleaseMeshData();
    saved.RestoreTo(state);
}

// Emits at a given position, facing along the velocity, then ages the new particles by the elapsed
// time. The pending arrays can be the target instead of the live ones.
void ParticleSystem::EmitWithParameters(const ParticleSystemEmitParameters& parameters, bool intoPending)
{
    if (parameters.count <= 0)
        return;
    ParticleSystemPlaybackState& state = *m_State;
    const ParticleSystemReadOnlySettings& settings = *m_Settings;
    Matrix4x4f orientation;
    orientation.SetIdentity();
    const float speed = Magnitude(parameters.velocity);
    // A velocity this small has no usable direction, so the orientation stays the identity, as it
    // does when no look rotation can be built.
    if (speed > 0.00001f)
    {
        Matrix3x3f look;
        if (LookRotationToMatrix(parameters.velocity / speed, Vector3f(0.0f, 1.0f, 0.0f), look))
            orientation = Matrix4x4f(look);
    }
    orientation.SetPosition(parameters.position);
    // Particles that move with the transform are stored in the emitter's space, so the world-space
    // placement is converted.
    if (settings.moveWithTransform)
        orientation = state.worldToLocal * orientation;
    ParticleArrays& target = intoPending ? m_PendingParticles : *m_Particles;
    // Asks about the live arrays even when the target is the pending ones, and must be read before
    // emitting.
    const bool wasEmpty = GetParticleCount() == 0;
    float t = state.time;
    if (settings.looping)
        t = std::fmod(t, settings.lengthInSec);
    // Remembers where the new particles begin, so the ageing below leaves the older ones alone.
    const size_t first = target.array_size();
    ParticleSystemUpdater::EmitWithMatrix(*this, target, orientation, parameters.count, t);
    if (wasEmpty)
    {
        state.playing = true;
        state.stopEmitting = true;
        AddToUpdateList();
    }
    const float h = GetFixedTimestep();
    float elapsed = parameters.elapsed;
    // Only whole steps are applied: 0.05 elapsed with a step of 0.02 gives two updates and drops
    // the remaining 0.01. A step of 0 skips the loop, which would otherwise never end.
    while (h > 0.0f && elapsed >= h)
    {
        ParticleSystemUpdater::UpdateParticles(*this, target, first, h);
        elapsed -= h;
    }
}

// Notes when the pause began, so OnBecameVisible can work out the missed time. Outside play mode
// nothing is paused.
void ParticleSystem::CullingPause()
{
    if (!IsWorldPlaying())
        return;
    m_State->culled = true;
    m_State->culledTime = GetEngineClock();
    RemoveFromUpdateList();
}

void ParticleSystem::OnBecameInvisible()
{
    // Renderers join no culling scene yet: having one is what counts.
    ParticleSystemRenderer* renderer = GetRenderer();
    // Refreshed before the procedural check, which reads the captured render mode. Systems that
    // are not procedural keep updating while invisible.
    CaptureRendererSettings();
    if (renderer == nullptr || m_State->culled || !IsProceduralActive())
        return;
    CullingPause();
}

void ParticleSystem::OnBecameVisible()
{
    ParticleSystemPlaybackState& state = *m_State;
    if (!state.culled)
        return;
    state.culled = false;
    // The culled mark is already gone here, so a system that was not playing simply stays as it
    // is.
    if (!state.playing || !IsWorldPlaying())
        return;
    double elapsed = GetEngineClock() - state.culledTime;
    // Whole cycles are skipped: with a length of 5, being hidden for 12 seconds simulates only 2.
    if (m_Settings->looping)
    {
        elapsed = std::fmod(elapsed, (double)m_Settings->lengthInSec);
    }
    else if (elapsed + state.time > m_Settings->lengthInSec + m_Particles->initialModule->GetLifeTimeCurve().GetScalar())
    {
        // The effect would have ended while hidden, so it is stopped and emptied instead of
        // simulated.
        state.stopped = true;
        state.stopEmitting = true;
        state.culledTime = 0.0;
        Clear(true, true);
        return;
    }
    // Simulate leaves the system paused but not stopped, so the Play after it resumes from the
    // caught-up time.
    Simulate((float)elapsed, false);
    Play(true);
}

void ParticleSystem::OnTransformChangedHandler(void* receiver, int, MessageData& data)
{
    static_cast<ParticleSystem*>(receiver)->OnTransformChanged((int)data.data);
}

namespace
{
// Visits the whole subtree. Objects without a particle system are passed through, and their
// children still receive the value.
void CopyPlayOnAwakeDown(Transform& transform, bool playOnAwake)
{
    if (ParticleSystem* system = transform.GetGameObject().QueryComponent<ParticleSystem>())
        system->GetSettings().playOnAwake = playOnAwake;
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CopyPlayOnAwakeDown(transform.GetChild(i), playOnAwake);
}
}

void ParticleSystem::OnTransformChanged(int mask)
{
    // Acts only when bit 0x20 is set and bit 0x100 is clear: 0x20 passes, 0x120 does not.
    if ((mask & 0x120) == 0x20)
    {
        // Climbs while the parent also has a particle system, so the topmost system of the
        // unbroken chain decides play-on-awake for everything below it.
        Transform* root = GetGameObject().GetTransformComponent();
        while (root != nullptr && root->GetParent() != nullptr &&
               root->GetParent()->GetGameObject().QueryComponent<ParticleSystem>() != nullptr)
            root = root->GetParent();
        if (root != nullptr)
        {
            ParticleSystem* rootSystem = root->GetGameObject().QueryComponent<ParticleSystem>();
            CopyPlayOnAwakeDown(*root, rootSystem != nullptr ? rootSystem->GetSettings().playOnAwake : m_Settings->playOnAwake);
        }
    }
    // A culled system is off the update list, so its renderer's box is moved here when the
    // transform changes.
    if (!m_State->culled)
        return;
    ParticleSystemPlaybackState& state = *m_State;
    const SavedEmitterSpace saved(state);
    UpdateEmitterMatrices();
    CaptureRendererSettings();
    UpdateBounds();
    if (ParticleSystemRenderer* renderer = GetRenderer())
        renderer->SetWorldAABB(GetRendererBounds());
    // The current transform served only to compute the box; the state gets its earlier space back.
    saved.RestoreTo(state);
}
