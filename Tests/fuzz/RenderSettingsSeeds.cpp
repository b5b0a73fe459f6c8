// Writes the seeds of the render-settings fuzz target from the classes' own
// writers, one per class and reader, so no binary seeds are kept:
//   seeds_rendersettingsseeds render_settings_read <folder>
#include <string>

#include "Runtime/Objects/DestroyObject.h"
#include "Tests/fuzz/RenderSettingsFuzzSupport.h"

using namespace renderfuzz;

namespace
{
// The seed is one selector byte followed by the stored form, which is how the fuzz target splits
// its input: data[0] picks the class and reader, and data + 1 onward goes to the reader. A bare
// kind leaves the reader bits clear, so kAnimatorKind is written as 2 and comes back as 2 % 3 = 2.
bool WriteKindSeed(const std::string& path, uint8_t selector, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> seed;
    seed.push_back(selector);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return WriteSeed(path, seed.data(), seed.size());
}

bool WriteSeeds(const std::string& folder)
{
    StartEngine();
    bool ok = true;
    RenderSettings* settings = MakeSettings();
    // The write stands to the left of && so that it still runs after an earlier seed has failed.
    ok = WriteKindSeed(folder + "/settings_default", kRenderSettingsKind, Write(*settings)) && ok;
    settings->m_Fog = true;
    settings->m_FogMode = 1;
    settings->m_AmbientMode = 1;
    settings->m_LinearFogEnd = 40.0f;
    ok = WriteKindSeed(folder + "/settings_linear_fog", kRenderSettingsKind, Write(*settings)) && ok;
    DeleteObject(settings);

    EllipsoidParticleEmitter* emitter = MakeEmitter();
    emitter->m_OneShot = true;
    emitter->m_RndVelocity = Vector3f(1.0f, 2.0f, 3.0f);
    ok = WriteKindSeed(folder + "/emitter_one_shot", kEmitterKind, Write(*emitter)) && ok;
    // The animator comes from the emitter's own game object, so destroying that object below ends
    // both.
    ParticleAnimator* animator = emitter->GetGameObject().QueryComponent<ParticleAnimator>();
    animator->SetAutodestruct(true);
    animator->m_SizeGrow = 0.5f;
    ok = WriteKindSeed(folder + "/animator_armed", kAnimatorKind, Write(*animator)) && ok;
    DestroyObjectImmediate(&emitter->GetGameObject(), false);
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "render_settings_read", WriteSeeds);
}
