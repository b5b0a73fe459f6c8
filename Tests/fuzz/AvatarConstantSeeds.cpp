// Writes the seeds of the avatar-constant fuzz target from the humanoid test
// fixture's constant (and a variant without neck and chest), plain and
// byte-swapped, so no binary seeds are kept in the repository:
//   seeds_avatarconstantseeds avatar_constant <folder>
#include <string>

#include "Tests/Runtime/Animator/kinetra/TestHuman.h"
#include "Tests/fuzz/AvatarConstantFuzzSupport.h"

using namespace avatarfuzz;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    GetMemoryManager().ThreadInitialize();
    const std::string folder = argv[2];
    bool ok = true;
    for (int variant = 0; variant < 2; ++variant)
    {
        kinetra::fixture::TestHumanOptions options;
        options.withNeck = options.withChest = variant == 0;
        kinetra::fixture::TestHuman fixture(options);
        const std::vector<uint8_t> bytes = Write(fixture.Avatar());
        const std::string base = folder + "/" + (variant == 0 ? "human" : "human_no_neck_chest");
        ok = WriteSeed(base, 0, bytes) && ok;
    }
    return ok ? 0 : 1;
}
