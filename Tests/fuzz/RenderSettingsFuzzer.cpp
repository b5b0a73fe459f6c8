// Reads arbitrary bytes as stored render settings, a legacy emitter or a
// legacy animator with the reader the first byte picks, then checks the
// object, applies the settings or runs three emitter updates: whatever the
// bytes held, the clamps must leave objects that apply and step safely.
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/fuzz/RenderSettingsFuzzSupport.h"

using namespace renderfuzz;

namespace
{
// Bounds the work an input may ask for: the particle cap stays, but the
// emitter may not spend a whole run filling it.
void BoundWork(ParticleEmitter& emitter)
{
    if (!(emitter.m_MaxEmission <= 1000.0f))
        emitter.m_MaxEmission = 1000.0f;
    if (!(emitter.m_MinEmission <= 1000.0f))
        emitter.m_MinEmission = 1000.0f;
}

void RunEmitter(EllipsoidParticleEmitter& emitter)
{
    BoundWork(emitter);
    for (int i = 0; i < 3; ++i)
        emitter.UpdateEmitter(0.1f);
    if (emitter.GetParticleCount() > ParticleEmitter::kMaxParticles)
        __builtin_trap();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartEngine();
    if (size == 0)
        return 0;
    const Kind kind = (Kind)(data[0] % kKindCount);
    const uint8_t selector = data[0] & (kSwapped | kTypeTree);
    if (kind == kRenderSettingsKind)
    {
        RenderSettings* settings = MakeSettings();
        ReadSelected(*settings, selector, data + 1, size - 1);
        settings->CheckConsistency();
        if (!(settings->m_ReflectionBounces >= 1 && settings->m_ReflectionBounces <= 5))
            __builtin_trap();
        settings->ApplyRenderSettings();
        settings->SetupAmbient();
        DeleteObject(settings);
        return 0;
    }
    EllipsoidParticleEmitter* emitter = MakeEmitter();
    Kemra::GameObject& owner = emitter->GetGameObject();
    Object& target = kind == kEmitterKind ? static_cast<Object&>(*emitter)
                                          : static_cast<Object&>(*owner.QueryComponent<ParticleAnimator>());
    ReadSelected(target, selector, data + 1, size - 1);
    // The owner link is the loader's, not the stored bytes'.
    static_cast<Component&>(target).SetGameObjectInternal(&owner);
    target.CheckConsistency();
    RunEmitter(*emitter);
    DestroyObjectImmediate(&owner, false);
    return 0;
}
