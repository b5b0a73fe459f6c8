// Writes the seeds of the audio-objects fuzz target from the classes' own
// writers, for the plain and type-tree readers and each older source version,
// so no binary seeds are kept in the repository:
//   seeds_audioobjectsseeds audioobjects <folder>
#include <string>

#include "Tests/fuzz/AudioObjectsFuzzSupport.h"

using namespace audiofuzz;

namespace
{
bool WriteSeeds(const std::string& folder)
{
    bool ok = true;
    const char* const names[kKindCount] = {"clip", "source"};
    for (uint8_t kind = 0; kind < kKindCount; ++kind)
    {
        Object* object = Make((Kind)kind);
        object->Reset();
        const std::vector<uint8_t> bytes = Write(*object);
        const std::string base = folder + "/" + names[kind];
        ok = WriteSeed(base, kind, bytes) && ok;
        ok = WriteSeed(base + "_typetree", kind | kTypeTree, bytes) && ok;
        if (kind == kSourceKind)
            for (uint8_t version = 1; version <= 3; ++version)
                ok = WriteSeed(base + "_v" + std::to_string(version),
                         kind | kTypeTree | uint8_t(version << kVersionShift), bytes) && ok;
        delete object;
    }
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "audioobjects", WriteSeeds);
}
