#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/Rand.h"

struct ParticleArrays;
struct ParticleSystemPlaybackState;
struct ParticleSystemReadOnlySettings;

// One emission batch for InitialModule::Start: the system time t at the
// emission, the base age (seconds since it, at the end of the step), the
// count, the spacing between successive rate particles, the offset of the
// first and how many of the batch are spaced.
struct ParticleEmissionBatch
{
    float time = 0.0f;
    float baseAge = 0.0f;
    int count = 0;
    float spacing = 0.0f;
    float offset = 0.0f;
    int spacedCount = 0;
};

// The start values of new particles (lifetime, speed, colour, size,
// rotation), the gravity modifier and the particle limit. Always on.
// Thread safety: Start, StartWithMatrix and Update run in the owning system's
// job and advance only this module's random stream.
class InitialModule : public ParticleSystemModule
{
public:
    DECLARE_SERIALIZE(InitialModule)

    static constexpr uint32_t kRotationSignSalt = 4281053604u;
    static constexpr uint32_t kStartSpeedSalt = 2527743459u;

    InitialModule();

    void CheckConsistency();
    void ResetSeed(const ParticleSystemReadOnlySettings& settings);
    Rand& GetRandom() { return m_Random; }

    // Gravity times the modifier, in simulation space; zero (and nothing
    // asked of physics) for a modifier of 0.
    Vector3f GetGravity(const ParticleSystemReadOnlySettings& settings,
        const ParticleSystemPlaybackState& state) const;
    void Update(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
        ParticleArrays& particles, size_t fromIndex, size_t toIndex, float dt, bool rotationModulesOn) const;
    // Appends the batch's particles that are still alive at its end; with
    // `outAgeOffsets`, each appended particle's offset after the batch's base age.
    void Start(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
        ParticleArrays& particles, const Matrix4x4f& emitMatrix, const ParticleEmissionBatch& batch,
        dynamic_array<float>* outAgeOffsets = nullptr);
    // Fills [fromIndex, count), which the caller appended, at system time t.
    void StartWithMatrix(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
        ParticleArrays& particles, const Matrix4x4f& emitMatrix, size_t fromIndex, float t);

    MinMaxCurve& GetLifeTimeCurve() { return m_Lifetime; }
    const MinMaxCurve& GetLifeTimeCurve() const { return m_Lifetime; }
    MinMaxCurve& GetSpeedCurve() { return m_Speed; }
    const MinMaxCurve& GetSpeedCurve() const { return m_Speed; }
    MinMaxGradient& GetColor() { return m_Color; }
    const MinMaxGradient& GetColor() const { return m_Color; }
    MinMaxCurve& GetSizeCurve() { return m_Size; }
    const MinMaxCurve& GetSizeCurve() const { return m_Size; }
    MinMaxCurve& GetRotationCurve() { return m_Rotation; }
    float GetRandomizeRotationDirection() const { return m_RandomizeRotationDirection; }
    void SetRandomizeRotationDirection(float value) { m_RandomizeRotationDirection = value; }
    float GetGravityModifier() const { return m_GravityModifier; }
    void SetGravityModifier(float value) { m_GravityModifier = value; }
    int GetMaxNumParticles() const { return m_MaxNumParticles; }
    void SetMaxNumParticles(int count) { m_MaxNumParticles = count; }
    bool GetRotation3D() const { return m_Rotation3D; }
    void SetRotation3D(bool value) { m_Rotation3D = value; }
    // The "inheritVelocity" of version-1 data, for the inherit velocity
    // module; taking it leaves 0, so a later read of newer data keeps it out.
    float GetLegacyInheritVelocity() const { return m_InheritVelocity; }
    float TakeLegacyInheritVelocity()
    {
        const float value = m_InheritVelocity;
        m_InheritVelocity = 0.0f;
        return value;
    }

    // The largest start lifetime (at least 0) and start size over the cycle.
    float GetMaxLifetime() const;
    float GetMaxSize() const;

private:
    ColorRGBA32 EvaluateStartColor(float t, uint32_t randomByte) const;
    // The values every new particle p gets past its seed, lifetime and age.
    void WriteStartValues(ParticleArrays& particles, size_t p, const ParticleSystemPlaybackState& state,
        float normalizedTime, const Vector3f& origin, const Vector3f& direction, float size, ColorRGBA32 color,
        uint32_t rotationWord) const;

    MinMaxCurve m_Lifetime;
    MinMaxCurve m_Speed;
    MinMaxGradient m_Color;
    MinMaxCurve m_Size;
    MinMaxCurve m_RotationX;
    MinMaxCurve m_RotationY;
    MinMaxCurve m_Rotation;
    float m_RandomizeRotationDirection;
    float m_GravityModifier;
    int m_MaxNumParticles;
    bool m_Rotation3D;
    float m_InheritVelocity;
    Rand m_Random;
};

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // Always on: data cannot switch the start values off.
    m_Enabled = true;
    TransferEnabled(transfer);
    m_Enabled = true;
    transfer.Transfer(m_Lifetime, "startLifetime");
    transfer.Transfer(m_Speed, "startSpeed");
    transfer.Transfer(m_Color, "startColor");
    transfer.Transfer(m_Size, "startSize");
    transfer.Transfer(m_RotationX, "startRotationX");
    transfer.Transfer(m_RotationY, "startRotationY");
    transfer.Transfer(m_Rotation, "startRotation");
    transfer.Transfer(m_RandomizeRotationDirection, "randomizeRotationDirection");
    transfer.Transfer(m_GravityModifier, "gravityModifier");
    transfer.Transfer(m_MaxNumParticles, "maxNumParticles");
    transfer.Transfer(m_Rotation3D, "rotation3D");
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(1))
        transfer.Transfer(m_InheritVelocity, "inheritVelocity");
}
