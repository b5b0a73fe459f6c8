// Reads arbitrary bytes as a stored particle system with the streamed
// reader, then checks it, plays it and simulates three tenths of a second:
// whatever the bytes held, the clamps must leave a system that steps safely.
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/fuzz/ParticleSystemFuzzSupport.h"

using namespace particlefuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartEngine();
    ParticleSystem* system = Make();
    Kemra::GameObject& owner = system->GetGameObject();
    Read<StreamedReader>(*system, data, size);
    // The owner link is the loader's, not the stored bytes': the system stays
    // on its game object so that Play runs.
    system->SetGameObjectInternal(&owner);
    system->CheckConsistency();
    // Bound the work an input can ask for (the particle limit, and the
    // lifetime a prewarm replays), not what the reader left.
    if (system->GetInitialModule().GetMaxNumParticles() > 5000)
        system->GetInitialModule().SetMaxNumParticles(5000);
    // A stored speed multiplies the time a step consumes: the catch-up
    // steps then run for its multiple of the simulated time.
    if (!(system->GetSettings().speed <= 100.0f))
        system->GetSettings().speed = 100.0f;
    if (!(system->GetInitialModule().GetMaxLifetime() <= 10.0f))
    {
        system->GetInitialModule().GetLifeTimeCurve() = MinMaxCurve();
        system->GetInitialModule().GetLifeTimeCurve().SetConstant(10.0f);
    }
    system->Play(true);
    for (int i = 0; i < 3; ++i)
        system->Simulate(0.1f, false);
    DestroyObjectImmediate(&owner, false);
    return 0;
}
