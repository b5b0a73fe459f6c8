#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"

// Animates the particles of the legacy emitter on its game object (class
// 12): ages them and removes the dead, colours them through five keys from
// birth to death, damps them, pushes them with a constant and a random
// force, turns their velocity about an axis and grows them. Armed for
// autodestruction it destroys its game object once every particle is gone.
// Thread safety: main thread only.
class ParticleAnimator : public Kemra::Component
{
public:
    static constexpr int kClassID = 12;
    static constexpr bool kIsAbstract = false;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return "ParticleAnimator"; }
    static constexpr int kColorKeys = 5;

    // 0 off; 1 armed; 2 armed and particles have been seen.
    enum AutodestructState
    {
        kAutodestructOff = 0,
        kAutodestructArmed = 1,
        kAutodestructSeenParticles = 2,
    };

    explicit ParticleAnimator(MemoryLabel label);
    ~ParticleAnimator() override {}
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()
    static void InitializeClass() {}
    static void CleanupClass() {}

    // Damping into [0, 1].
    void CheckConsistency() override;

    void Update(LegacyParticleArray& particles, LegacyParticleInfo& info, float dt);
    // Whether the next update that finds no particles destroys the game object.
    bool WillAutodestruct(const LegacyParticleInfo& info) const;
    // The script form: 1 arms, 0 disarms.
    void SetAutodestruct(bool autodestruct) { m_Autodestruct = autodestruct ? kAutodestructArmed : kAutodestructOff; }
    int GetAutodestructState() const { return m_Autodestruct; }

    Vector3f m_WorldRotationAxis;
    Vector3f m_LocalRotationAxis;
    Vector3f m_RndForce;
    Vector3f m_Force;
    float m_Damping;
    float m_SizeGrow;
    ColorRGBA32 m_ColorAnimation[kColorKeys];
    int m_Autodestruct;
    bool m_DoesAnimateColor;
    bool m_StopSimulation;

private:
    void UpdateParticles(LegacyParticleArray& particles, LegacyParticleInfo& info, float dt) const;
    ColorRGBA32 ColorAt(float energy, float startEnergy) const;
};

template<class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    static const char* const kColorNames[kColorKeys] = {"colorAnimation[0]", "colorAnimation[1]",
        "colorAnimation[2]", "colorAnimation[3]", "colorAnimation[4]"};
    Super::Transfer(transfer);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Align();
    for (int i = 0; i < kColorKeys; ++i)
        transfer.Transfer(m_ColorAnimation[i], kColorNames[i]);
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis");
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis");
    transfer.Transfer(m_SizeGrow, "sizeGrow");
    transfer.Transfer(m_RndForce, "rndForce");
    transfer.Transfer(m_Force, "force");
    transfer.Transfer(m_Damping, "damping");
    transfer.Transfer(m_StopSimulation, "stopSimulation");
    // Stored as a bool: reading true keeps a state that has seen particles.
    bool autodestruct = m_Autodestruct != kAutodestructOff;
    transfer.Transfer(autodestruct, "autodestruct");
    if constexpr (TransferFunction::kIsReading)
    {
        if (!autodestruct)
            m_Autodestruct = kAutodestructOff;
        else if (m_Autodestruct == kAutodestructOff)
            m_Autodestruct = kAutodestructArmed;
    }
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        CheckConsistency();
}
