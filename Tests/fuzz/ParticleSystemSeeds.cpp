// Writes the seeds of the particle-system fuzz target from the class's own
// writer, so no binary seeds are kept in the repository:
//   seeds_particlesystemseeds particle_system_read <folder>
#include <string>

#include "Runtime/Objects/DestroyObject.h"
#include "Tests/fuzz/ParticleSystemFuzzSupport.h"

using namespace particlefuzz;

namespace
{
bool WriteBytesSeed(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return fuzzseeds::WriteSeed(path, bytes.data(), bytes.size());
}

bool WriteSeeds(const std::string& folder)
{
    StartEngine();
    bool ok = true;
    ParticleSystem* plain = Make();
    ok = WriteBytesSeed(folder + "/default", Write(*plain)) && ok;
    ParticleSystem* busy = Make();
    busy->GetSettings().lengthInSec = 0.5f;
    busy->GetSettings().looping = false;
    busy->GetSettings().prewarm = true;
    busy->GetEmissionModule().GetRate().SetConstant(200.0f);
    busy->GetEmissionModule().SetBurst(0, 0.1f, 5, 50);
    busy->GetEmissionModule().SetBurstCount(1);
    busy->GetInitialModule().SetGravityModifier(1.0f);
    busy->GetInitialModule().SetRotation3D(true);
    ok = WriteBytesSeed(folder + "/busy", Write(*busy)) && ok;
    Destroy(busy);
    Destroy(plain);
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "particle_system_read", WriteSeeds);
}
