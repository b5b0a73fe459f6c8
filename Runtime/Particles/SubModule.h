#pragma once

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModule.h"

// Sub-emitters: up to two systems per kind that emit at this system's
// particles while they live, when they collide and when they die. The
// references resolve on every question, so a destroyed sub system drops out
// and the later ones move down.
class SubModule : public ParticleSystemModule
{
public:
    enum { kPerKind = 2, kMaxSubEmitters = kPerKind * kSubEmitterKindCount };

    SubModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "SubModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_SubEmitters[0], "subEmitterBirth");
        transfer.Transfer(m_SubEmitters[1], "subEmitterBirth1");
        transfer.Transfer(m_SubEmitters[2], "subEmitterCollision");
        transfer.Transfer(m_SubEmitters[3], "subEmitterCollision1");
        transfer.Transfer(m_SubEmitters[4], "subEmitterDeath");
        transfer.Transfer(m_SubEmitters[5], "subEmitterDeath1");
    }
    void CheckConsistency() {}

    // The live systems in the order birth, birth 1, collision, collision 1,
    // death, death 1; answers how many it stored.
    int GetSubEmitters(ParticleSystem* out[kMaxSubEmitters]) const;
    // The live systems of one kind, first reference first (0, 1 or 2).
    int GetSubEmitters(SubEmitterKind kind, ParticleSystem* out[kPerKind]) const;
    int GetBirthSubEmitters(ParticleSystem* out[kPerKind]) const { return GetSubEmitters(kSubEmitterBirth, out); }
    int GetCollisionSubEmitters(ParticleSystem* out[kPerKind]) const { return GetSubEmitters(kSubEmitterCollision, out); }
    int GetDeathSubEmitters(ParticleSystem* out[kPerKind]) const { return GetSubEmitters(kSubEmitterDeath, out); }
    // 0 for a kind outside 0..2.
    int GetSubEmitterCount(int kind) const;

    // The birth sub systems' emissions of one step at particles [fromIndex,
    // toIndex): a parent particle's age past the sub system's start delay is
    // the sub system's clock while it stays within the sub system's cycle.
    void Update(ParticleSystem& system, ParticleArrays& particles, size_t fromIndex, size_t toIndex, float dt) const;

    // Indexed kind × 2 + (0 or 1), the stored order.
    PPtr<ParticleSystem> m_SubEmitters[kMaxSubEmitters];
};
