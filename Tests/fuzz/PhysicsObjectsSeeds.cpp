// Writes the seeds of the physics-objects fuzz target from the classes' own
// writers, for each reader, so no binary seeds are kept in the repository:
//   seeds_physicsobjectsseeds physics_objects <folder>
#include <algorithm>
#include <string>

#include "Tests/fuzz/PhysicsObjectsFuzzSupport.h"

using namespace physicsfuzz;

namespace
{
// The big-endian form of a stored object whose fields are all 4-byte words
// but for the bytes at `keep` (bools and their padding).
std::vector<uint8_t> Swapped(std::vector<uint8_t> bytes, size_t keep)
{
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        if (i != keep)
            std::reverse(bytes.begin() + i, bytes.begin() + i + 4);
    return bytes;
}

bool WriteSeeds(const std::string& folder)
{
    bool ok = true;
    const char* const names[kKindCount] = {"manager", "material", "box", "sphere", "rigidbody", "springjoint"};
    // Where the bool bytes sit: the manager's two switches, the colliders' trigger and enabled flags,
    // the body's gravity, kinematic and interpolation bytes.
    const size_t boolWords[kKindCount] = {40, 1000, 24, 24, 24, 1000};
    for (uint8_t kind = 0; kind < kKindCount; ++kind)
    {
        Object* object = Make((Kind)kind);
        const std::vector<uint8_t> bytes = Write(*object);
        const std::string base = folder + "/" + names[kind];
        ok = WriteSeed(base, kind, bytes) && ok;
        ok = WriteSeed(base + "_typetree", kind | kTypeTree, bytes) && ok;
        // The material has no byte-swapped reader; the joint's bools sit in two words.
        if (kind != kMaterialKind && kind != kSpringJointKind)
            ok = WriteSeed(base + "_swapped", kind | kSwapped, Swapped(bytes, boolWords[kind])) && ok;
        delete object;
    }
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "physics_objects", WriteSeeds);
}
