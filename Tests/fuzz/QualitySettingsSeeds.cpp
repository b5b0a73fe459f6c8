// Writes the seeds of the quality settings fuzz target from the class's own
// writer, the first byte picking each stored version, so no binary seeds are
// kept in the repository:
//   seeds_qualitysettingsseeds quality_settings_read <folder>
#include <string>

#include "Runtime/Graphics/QualitySettings.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

using namespace objectfuzz;

namespace
{
bool WriteSeeds(const std::string& folder)
{
    QualitySettings builtin(kMemBaseObject);
    builtin.Reset();
    QualitySettings changed(kMemBaseObject);
    changed.SetLevelNames({"Low", "High"});
    std::vector<QualitySetting> levels = changed.GetLevels();
    levels[1].antiAliasing = 6;
    levels[1].shadowCascades = 3;
    changed.SetLevels(levels);
    bool ok = true;
    for (QualitySettings* quality : {&builtin, &changed})
    {
        const std::vector<uint8_t> bytes = Write(*quality);
        const std::string base = folder + (quality == &builtin ? "/builtin" : "/changed");
        for (uint8_t version = 0; version < 5; ++version)
            ok = WriteSeed(base + "_v" + std::to_string(version + 1), version, bytes) && ok;
    }
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "quality_settings_read", WriteSeeds);
}
