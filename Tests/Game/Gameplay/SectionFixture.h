#pragma once

#include <vector>

#include "Game/Gameplay/SectionGenerator.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"

// Sections on their own: the run world's fixture (its controller off) with
// the kind table built, the pieces registered and the generation parameters
// at their load values; sections are made through the section pool.
namespace gameplay
{
class SectionTest : public RunWorldTest
{
public:
    void SetUp() override;

    // A section of that kind and theme at (x, 0, z), its footprint updated.
    SectionGenerator* Make(int32_t kind, int32_t theme, float x = 0.0f, float z = 0.0f);
    // The run start's tree: kind 47 at the origin, built 6 then 8 deep from side 3.
    SectionGenerator* StartTree();
    // Every section of the tree below `root` (root first, then by side order).
    static std::vector<SectionGenerator*> Walk(SectionGenerator* root);
    // Gives the whole tree back to the pools.
    static void ReleaseTree(SectionGenerator* root);
    static void Seed(uint32_t seed);
};
}
