#pragma once

// INTERIM: stand-ins for the stored-form modules until their own headers land.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/ShapeModule.h"

class ParticleSystem;
struct ParticleArrays;
struct ParticleSystemPlaybackState;
struct ParticleSystemReadOnlySettings;

#define KEMRA_INTERIM_MODULE(Name, enabledByDefault)                              \
    class Name : public ParticleSystemModule                                        \
    {                                                                               \
    public:                                                                         \
        DECLARE_SERIALIZE(Name)                                                     \
        Name() : ParticleSystemModule(enabledByDefault) {}                         \
        void CheckConsistency() {}                                                  \
        bool IsPolynomialCompatible() const { return true; }                        \
        bool GetSeparateAxes() const { return false; }                              \
        float GetMaxValue() const { return 1.0f; }                                  \
    };                                                                              \
    template<class TransferFunction>                                                \
    void Name::Transfer(TransferFunction& transfer)                                 \
    {                                                                               \
        TransferEnabled(transfer);                                                  \
    }

KEMRA_INTERIM_MODULE(SizeModule, false)
KEMRA_INTERIM_MODULE(RotationModule, false)
KEMRA_INTERIM_MODULE(ColorModule, false)
KEMRA_INTERIM_MODULE(UVModule, false)
KEMRA_INTERIM_MODULE(VelocityModule, false)
KEMRA_INTERIM_MODULE(ExternalForcesModule, false)
KEMRA_INTERIM_MODULE(ClampVelocityModule, false)
KEMRA_INTERIM_MODULE(SizeBySpeedModule, false)
KEMRA_INTERIM_MODULE(RotationBySpeedModule, false)
KEMRA_INTERIM_MODULE(ColorBySpeedModule, false)
#undef KEMRA_INTERIM_MODULE

class ForceModule : public ParticleSystemModule
{
public:
    DECLARE_SERIALIZE(ForceModule)
    ForceModule() : ParticleSystemModule(false) {}
    bool IsPolynomialCompatible() const { return true; }
    bool GetRandomizePerFrame() const { return false; }
};
template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
}

class InheritVelocityModule : public ParticleSystemModule
{
public:
    DECLARE_SERIALIZE(InheritVelocityModule)
    InheritVelocityModule() : ParticleSystemModule(false) {}
    void MigrateFromInitialModule(float) {}
    int GetMode() const { return 0; }
    bool UsesCurvePerParticle() const { return false; }
};
template<class TransferFunction>
void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
}

class CollisionModule : public ParticleSystemModule
{
public:
    DECLARE_SERIALIZE(CollisionModule)
    explicit CollisionModule(MemoryLabel label) : ParticleSystemModule(false), m_Type(0), m_Quality(0), m_Send(false) { (void)label; }
    void CheckConsistency() {}
    void ResetSeed(uint32_t systemSeed) { ResetModuleRandSeed(m_Random, systemSeed); }
    int GetType() const { return m_Type; }
    int GetQuality() const { return m_Quality; }
    bool GetSendCollisionMessages() const { return m_Send; }
    void SetType(int type) { m_Type = type; }
    void SetQuality(int quality) { m_Quality = quality; }
    void SetSendCollisionMessages(bool send) { m_Send = send; }

private:
    int m_Type;
    int m_Quality;
    bool m_Send;
    Rand m_Random;
};
template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
}

class SubModule : public ParticleSystemModule
{
public:
    DECLARE_SERIALIZE(SubModule)
    enum { kMaxSubEmitters = 6 };
    SubModule() : ParticleSystemModule(false) { for (auto& s : m_Systems) s = nullptr; }
    int GetSubEmitterCount(int kind) const { return GetSubEmitters(kind, nullptr); }
    int GetSubEmitters(int kind, ParticleSystem** out) const
    {
        int n = 0;
        for (int i = 0; i < 2; ++i)
            if (m_Systems[kind * 2 + i] != nullptr)
            {
                if (out) out[n] = m_Systems[kind * 2 + i];
                ++n;
            }
        return n;
    }
    int GetAllSubEmitters(ParticleSystem** out) const
    {
        int n = 0;
        for (int kind = 0; kind < 3; ++kind)
            n += GetSubEmitters(kind, out + n);
        return n;
    }
    void SetSubEmitter(int slot, ParticleSystem* system) { m_Systems[slot] = system; }

private:
    ParticleSystem* m_Systems[kMaxSubEmitters];
};
template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
}
