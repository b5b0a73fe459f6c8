// Writes the seeds of the animator-assets fuzz target from the classes' own
// writers, for each reader: a default Animator and one with every field
// changed, and an avatar holding the humanoid test fixture's constant, so no
// binary seeds are kept in the repository:
//   seeds_animatorassetsseeds animator_assets <folder>
#include <string>

#include "Tests/Runtime/Animator/kinetra/TestHuman.h"
#include "Tests/fuzz/AnimatorAssetsFuzzSupport.h"
#include "Tests/fuzz/AvatarConstantFuzzSupport.h"

using namespace animatorfuzz;

namespace
{
bool WriteSeeds(const std::string& folder)
{
    bool ok = true;
    Animator plain(kMemBaseObject);
    ok = WriteReaderSeeds(folder + "/animator", kAnimatorKind, Write(plain)) && ok;
    ok = WriteSeed(folder + "/animator_version2", uint8_t(kAnimatorKind | kTypeTree | kOldVersion), Write(plain)) && ok;
    Animator changed(kMemBaseObject);
    changed.SetCullingMode(2);
    changed.SetUpdateMode(1);
    ok = WriteReaderSeeds(folder + "/animator_changed", kAnimatorKind, Write(changed)) && ok;

    kinetra::fixture::TestHuman fixture;
    const std::vector<uint8_t> constantBytes = avatarfuzz::Write(fixture.Avatar());
    Avatar avatar(kMemBaseObject);
    kinetra::AvatarConstant* constant = avatarfuzz::NewConstant(avatar.GetConstantAllocator());
    avatarfuzz::Read<StreamedReader>(*constant, avatar.GetConstantAllocator(), constantBytes.data(), constantBytes.size());
    avatar.AdoptAvatarConstant(constant);
    ok = WriteReaderSeeds(folder + "/avatar_human", kAvatarKind, Write(avatar)) && ok;
    Avatar empty(kMemBaseObject);
    ok = WriteReaderSeeds(folder + "/avatar_empty", kAvatarKind, Write(empty)) && ok;
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "animator_assets", WriteSeeds);
}
