#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ShapeModule.h"
#include "Runtime/Particles/ParticleSystemState.h"

class ClampVelocityModule;
class CollisionModule;
class ColorBySpeedModule;
class ColorModule;
class ExternalForcesModule;
class ForceModule;
class InheritVelocityModule;
class ParticleSystemRenderer;
class RotationBySpeedModule;
class RotationModule;
class SizeBySpeedModule;
class SizeModule;
class SubModule;
class UVModule;
class VelocityModule;

// The main particle arrays with the modules the renderer's geometry jobs
// evaluate: a render job holding a reference keeps both alive, and the last
// release frees them together.
struct ParticleSystemParticles : public ParticleArrays
{
    ParticleSystemParticles();
    ~ParticleSystemParticles();

    InitialModule* initialModule = nullptr;
    SizeModule* sizeModule = nullptr;
    RotationModule* rotationModule = nullptr;
    ColorModule* colorModule = nullptr;
    UVModule* uvModule = nullptr;
    SizeBySpeedModule* sizeBySpeedModule = nullptr;
    RotationBySpeedModule* rotationBySpeedModule = nullptr;
    ColorBySpeedModule* colorBySpeedModule = nullptr;
};
// Drops one reference; the last frees the arrays and the render-time modules.
void ReleaseParticleSystemParticles(ParticleSystemParticles* particles);

// The particle system component (class 198): one effect's particles, its
// playback settings and run state, and its seventeen modules. Played,
// stopped and emitted on the main thread; advanced once per frame by its
// update job (ParticleSystemUpdate.cpp).
// Thread safety: main thread, except the update job, which touches only this
// system's own data between StartFrameUpdate and the finalisation. Every
// main-thread access to particle data first calls WaitForUpdateJobs.
class ParticleSystem : public Kemra::Component
{
public:
    static constexpr int kClassID = 198;
    static constexpr bool kIsAbstract = false;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return "ParticleSystem"; }

    explicit ParticleSystem(MemoryLabel label);
    ~ParticleSystem() override;
    int GetClassID() const override { return kClassID; }

    // The update list, message handlers, player-loop hooks and the callbacks
    // of the unload and renderer lists; the cleanup undoes them.
    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SecondResetHook() override;
    void Deactivate(int deactivateMode) override;

    // Stored form, version 2: the settings inline, then one node per module.
    DECLARE_OBJECT_SERIALIZE()

    void Play(bool restartWithPrewarm = true);
    void Stop();
    void Clear(bool updateNow = true, bool keepPlaying = false);
    void Simulate(float seconds, bool restart);
    void Emit(int count);
    void EmitWithParameters(const ParticleSystemEmitParameters& parameters, bool intoPending);
    // The renderer's visibility callbacks.
    void OnBecameInvisible();
    void OnBecameVisible();

    bool IsProceduralActive() const;
    bool ComputeSupportsProcedural() const;

    // The one synchronisation point for main-thread access to particle data:
    // waits for the update jobs and finalises every system they ran.
    static void WaitForUpdateJobs();
    // The player loop's two particle hooks.
    static void StartFrameUpdate();
    static void FinishFrameUpdate();
    // The CPU fence of last frame's particle geometry, handed over by the renderer.
    static void SetGeometryFence(uint64_t fence);
    static int GetUpdateListCount();
    static ParticleSystem* GetUpdateListEntry(int index);

    void AddToUpdateList();
    void RemoveFromUpdateList();
    int GetUpdateIndex() const { return m_UpdateIndex; }

    size_t GetParticleCount() const { return m_Particles->array_size(); }
    ParticleSystemParticles* GetParticles() { return m_Particles; }
    ParticleArrays& GetPendingParticles() { return m_PendingParticles; }
    ParticleSystemReadOnlySettings& GetSettings() { return *m_Settings; }
    const ParticleSystemReadOnlySettings& GetSettings() const { return *m_Settings; }
    ParticleSystemPlaybackState& GetState() { return *m_State; }
    const ParticleSystemPlaybackState& GetState() const { return *m_State; }
    float GetDeltaTime() const { return m_DeltaTime; }
    int GetRaycastBudget() const { return m_RaycastBudget; }

    InitialModule& GetInitialModule() { return *m_Particles->initialModule; }
    const InitialModule& GetInitialModule() const { return *m_Particles->initialModule; }
    ShapeModule& GetShapeModule() { return m_ShapeModule; }
    EmissionModule& GetEmissionModule() { return m_EmissionModule; }
    const EmissionModule& GetEmissionModule() const { return m_EmissionModule; }
    SizeModule& GetSizeModule() { return *m_Particles->sizeModule; }
    RotationModule& GetRotationModule() { return *m_Particles->rotationModule; }
    ColorModule& GetColorModule() { return *m_Particles->colorModule; }
    UVModule& GetUVModule() { return *m_Particles->uvModule; }
    VelocityModule& GetVelocityModule() { return *m_VelocityModule; }
    InheritVelocityModule& GetInheritVelocityModule() { return *m_InheritVelocityModule; }
    ForceModule& GetForceModule() { return *m_ForceModule; }
    ExternalForcesModule& GetExternalForcesModule() { return *m_ExternalForcesModule; }
    ClampVelocityModule& GetClampVelocityModule() { return *m_ClampVelocityModule; }
    SizeBySpeedModule& GetSizeBySpeedModule() { return *m_Particles->sizeBySpeedModule; }
    RotationBySpeedModule& GetRotationBySpeedModule() { return *m_Particles->rotationBySpeedModule; }
    ColorBySpeedModule& GetColorBySpeedModule() { return *m_Particles->colorBySpeedModule; }
    CollisionModule& GetCollisionModule() { return *m_CollisionModule; }
    const CollisionModule& GetCollisionModule() const { return *m_CollisionModule; }
    SubModule& GetSubModule() { return *m_SubModule; }
    const SubModule& GetSubModule() const { return *m_SubModule; }

    // The renderer on the same game object, or null (main thread).
    ParticleSystemRenderer* GetRenderer() const;
    // Copies what the update reads of the renderer into the run state.
    void CaptureRendererSettings();
    // The bounds as centre and extents, in world space.
    AABB GetRendererBounds() const;
    // The frame's job work; public for the update jobs and the tests that
    // drive one system directly.
    void Update(ParticleArrays& particles, float dt, bool fixedStep, bool procedural, int raycastBudget);
    void PreUpdate(float dt, bool fixedStep);
    void FinalizeUpdate();
    void UpdateBounds();
    // The system's own transform, or for an enabled mesh-renderer shape
    // source the transform its mesh is drawn with (a skinned source's root bone).
    Transform* GetEmitterTransform() const;
    // Hands back the sub-emitters' mesh data the snapshots borrowed.
    void ReleaseSnapshotMeshData();
    void UpdateEmitterMatrices();
    // Sends the finished frame's collision messages, one pair per body.
    void SendCollisionMessages();
    // The draw-time colours, sizes and sheet frames of particles [first, end)
    // for the renderer's geometry jobs: the start values, then colour over
    // lifetime, colour by speed, size over lifetime, size by speed and the
    // texture sheet, each when enabled (frames are 0 without the sheet).
    static void EvaluateRenderModules(const ParticleSystemParticles& particles, ColorRGBA32* colors, float* sizes,
        float* frameIndices, size_t first, size_t end);

    // Seeds the Initial, Emission, Shape and Collision modules.
    void ResetSeeds();
    // In procedural mode: one emission kept as a record, within the limit.
    void AddEmissionRecord(float time, int count, int rateCount, float step);

private:
    friend struct ParticleSystemUpdater;
    friend void DestroyParticleSystemUpdateList();

    void ConstructModules();
    void DestroyModules();
    template<class TransferFunction>
    void TransferModules(TransferFunction& transfer);
    void AfterRead(int scalingModeBefore);
    void EnsureOptionalArrays();
    void MergePendingParticles();
    void EmitParticles(ParticleArrays& particles, int count, float h, float t1, int rateCount, float remaining);
    // The start of a prewarm or catch-up simulation of t seconds: false (and
    // nothing changed but the time) when it cannot run.
    bool ComputePrewarmStart(float t, float h, float& outLength);
    float GetLongestSubEmitterLifetime(ParticleSystem** chain, int depth) const;
    void RunSynchronousUpdate(float seconds, bool procedural);
    void CullingPause();
    static void OnTransformChangedHandler(void* receiver, int messageID, MessageData& data);
    void OnTransformChanged(int mask);

    ParticleSystemParticles* m_Particles;
    ParticleArrays m_PendingParticles;
    ParticleSystemReadOnlySettings* m_Settings;
    ParticleSystemPlaybackState* m_State;
    ShapeModule m_ShapeModule;
    EmissionModule m_EmissionModule;
    VelocityModule* m_VelocityModule;
    InheritVelocityModule* m_InheritVelocityModule;
    ForceModule* m_ForceModule;
    ExternalForcesModule* m_ExternalForcesModule;
    ClampVelocityModule* m_ClampVelocityModule;
    CollisionModule* m_CollisionModule;
    SubModule* m_SubModule;
    float m_DeltaTime;
    int m_CollisionQualityCache;
    int m_CollisionRefreshInterval;
    int m_CollisionRefreshCountdown;
    int m_RaycastBudget;
    int m_UpdateIndex;
};

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    const int scalingModeBefore = m_Settings->scalingMode;
    ParticleSystemReadOnlySettings& settings = *m_Settings;
    transfer.Transfer(settings.lengthInSec, "lengthInSec");
    // Version 1 stored the start delay as a plain float and had no scaling
    // mode: such data scale by shape.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        float startDelay = 0.0f;
        transfer.Transfer(startDelay, "startDelay");
        settings.startDelay.SetConstant(startDelay);
    }
    else
    {
        transfer.Transfer(settings.startDelay, "startDelay");
    }
    transfer.Transfer(settings.speed, "speed");
    transfer.Transfer(settings.randomSeed, "randomSeed");
    transfer.Transfer(settings.looping, "looping");
    transfer.Transfer(settings.prewarm, "prewarm");
    transfer.Transfer(settings.playOnAwake, "playOnAwake");
    transfer.Transfer(settings.moveWithTransform, "moveWithTransform");
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(1))
        settings.scalingMode = kScalingModeShape;
    else
        transfer.Transfer(settings.scalingMode, "scalingMode");
    TransferModules(transfer);
    if constexpr (TransferFunction::kIsReading)
        AfterRead(scalingModeBefore);
}
