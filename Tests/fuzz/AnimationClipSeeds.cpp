// Writes the seeds of the animation-clip fuzz target from the clip's own
// writer, for the plain and the type-tree reader, so no binary seeds are kept
// in the repository:
//   seeds_animationclipseeds animationclip <folder>
#include <string>

#include "Tests/fuzz/AnimationClipFuzzSupport.h"

using namespace clipfuzz;

namespace
{
void FillCurves(AnimationClip& clip)
{
    QuaternionCurve rotation;
    rotation.path = "Body/Arm";
    const KeyframeTpl<Quaternionf> rotationKeys[2] = {KeyframeTpl<Quaternionf>(0.0f, Quaternionf::identity()),
        KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f))};
    rotation.curve.Assign(rotationKeys, rotationKeys + 2);
    clip.GetRotationCurves().push_back(rotation);
    FloatCurve alpha;
    alpha.attribute = "m_Alpha";
    alpha.classID = 114;
    const Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(0.75f, 1.0f)};
    alpha.curve.Assign(keys, keys + 2);
    clip.GetFloatCurves().push_back(alpha);
    AnimationEvent hit;
    hit.time = 0.5f;
    hit.functionName = "Hit";
    clip.GetEvents().push_back(hit);
}

bool WriteSeeds(const std::string& folder)
{
    bool ok = true;
    const char* const names[3] = {"default", "curves", "compressed"};
    for (int variant = 0; variant < 3; ++variant)
    {
        AnimationClip* clip = new AnimationClip(kMemBaseObject);
        if (variant > 0)
            FillCurves(*clip);
        if (variant == 2)
            clip->SetCompressed(true);
        const std::vector<uint8_t> bytes = Write(*clip);
        const std::string base = folder + "/" + names[variant];
        ok = WriteSeed(base, 0, bytes) && ok;
        ok = WriteSeed(base + "_typetree", kTypeTree, bytes) && ok;
        delete clip;
    }
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "animationclip", WriteSeeds);
}
