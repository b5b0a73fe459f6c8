#pragma once

#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"

typedef dynamic_array<LegacyParticle> LegacyParticleArray;

// The legacy emitter (abstract, class 88): creates particles, continuously at
// a random rate or on request, and owns them. The animator on the same game
// object ages and moves them; without one they live for ever where they were
// born. Every active emitter is in one process-wide list, which the legacy
// module's frame hook walks earliest-linked first.
// Thread safety: main thread only.
class ParticleEmitter : public Kemra::Component
{
public:
    static constexpr int kClassID = 88;
    static constexpr bool kIsAbstract = true;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return "ParticleEmitter"; }
    static constexpr int kVersion = 2;
    // The most live particles an emitter holds.
    static constexpr int kMaxParticles = 16250;

    explicit ParticleEmitter(MemoryLabel label);
    ~ParticleEmitter() override;
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()
    static void InitializeClass() {}
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateMode) override;

    // One frame of the emitter: emission, then its animator (see the class comment).
    void UpdateEmitter(float dt);
    static void UpdateAllEmitters(float dt);
    static size_t GetActiveEmitterCount();

    // Switching emission on resets the emitter positions, so the first burst
    // does not streak from where the emitter stood long ago.
    void SetEmit(bool emit);
    bool IsEmitting() const { return m_Emit; }
    // `count` particles now; `invDt` scales the emitter's own velocity (0 ignores it).
    void Emit(int count, float invDt);
    // The script form: positions reset, then `count` particles with no emitter motion.
    void EmitNow(int count);
    void ClearParticles();
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool GetEnabled() const { return m_Enabled; }

    int GetParticleCount() const { return (int)m_Particles.size(); }
    LegacyParticleArray& GetParticles() { return m_Particles; }
    const LegacyParticleInfo& GetInfo() const { return m_Info; }
    bool IsInEmitterList() const { return m_ListNode.IsInList(); }

    // The room this frame's emission reserves (ceiling of maxEmission ×
    // maxEnergy, or the one-shot burst), clamped to the particle caps.
    int ComputeRoom() const;

    float m_EmissionAccumulator;
    float m_MinSize, m_MaxSize;
    float m_MinEnergy, m_MaxEnergy;
    float m_MinEmission, m_MaxEmission;
    float m_EmitterVelocityScale;
    Vector3f m_WorldVelocity;
    Vector3f m_LocalVelocity;
    Vector3f m_TangentVelocity;
    Vector3f m_RndVelocity;
    bool m_UseWorldSpace;
    bool m_RndRotation;
    float m_RndAngularVelocity;
    float m_AngularVelocity;
    bool m_Enabled;
    bool m_Emit;
    bool m_OneShot;

protected:
    // Initialises particles [first, size) in index order, growing the bounds.
    virtual void SetupParticles(LegacyParticleArray& particles, const Vector3f& baseVelocity,
        const Matrix3x3f& rotation, int first) = 0;

    Vector3f m_EmitterPosition;
    Vector3f m_PreviousEmitterPosition;
    LegacyParticleInfo m_Info;

private:
    void SetActiveInList(bool active);
    void ResetEmitterPosition();
    void EmitParticles(float dt);

    LegacyParticleArray m_Particles;
    bool m_FirstEmitPending;
    ListNode<ParticleEmitter> m_ListNode;
};

// The emitter that places new particles inside an ellipsoid (class 15),
// between minEmitterRange (a fraction of the radii) and its surface.
class EllipsoidParticleEmitter : public ParticleEmitter
{
public:
    static constexpr int kClassID = 15;
    static constexpr bool kIsAbstract = false;
    typedef ParticleEmitter Super;
    static const char* GetClassStringStatic() { return "EllipsoidParticleEmitter"; }

    explicit EllipsoidParticleEmitter(MemoryLabel label);
    ~EllipsoidParticleEmitter() override {}
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()
    static void InitializeClass() {}
    static void CleanupClass() {}

    Vector3f m_Ellipsoid;
    float m_MinEmitterRange;

protected:
    void SetupParticles(LegacyParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& rotation,
        int first) override;

private:
    void SetupParticle(LegacyParticle& particle, const Vector3f& baseVelocity, const Matrix3x3f& rotation, float dt);
};

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_Emit, "m_Emit");
    transfer.Align();
    transfer.Transfer(m_MinSize, "minSize");
    transfer.Transfer(m_MaxSize, "maxSize");
    transfer.Transfer(m_MinEnergy, "minEnergy");
    transfer.Transfer(m_MaxEnergy, "maxEnergy");
    transfer.Transfer(m_MinEmission, "minEmission");
    transfer.Transfer(m_MaxEmission, "maxEmission");
    transfer.Transfer(m_WorldVelocity, "worldVelocity");
    transfer.Transfer(m_LocalVelocity, "localVelocity");
    transfer.Transfer(m_RndVelocity, "rndVelocity");
    transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    transfer.Transfer(m_TangentVelocity, "tangentVelocity");
    transfer.Transfer(m_AngularVelocity, "angularVelocity");
    transfer.Transfer(m_RndAngularVelocity, "rndAngularVelocity");
    transfer.Transfer(m_RndRotation, "rndRotation");
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
    transfer.Align();
}

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid");
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}
