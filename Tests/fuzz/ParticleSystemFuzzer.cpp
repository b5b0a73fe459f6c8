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
    Read<StreamedReader>(*system, data, size);
    system->CheckConsistency();
    // Bound the work an input can ask for: the limit is the system's own.
    if (system->GetInitialModule().GetMaxNumParticles() > 5000)
        system->GetInitialModule().SetMaxNumParticles(5000);
    system->Play(true);
    for (int i = 0; i < 3; ++i)
        system->Simulate(0.1f, false);
    Destroy(system);
    return 0;
}
