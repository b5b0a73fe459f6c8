/*
 * Sets up section tests and gives them helpers to make, walk and release trees of sections. SetUp
 * runs the base fixture first, then builds the kind table and resets the static generation
 * parameters that earlier tests may have changed. Make places a section before updating its
 * footprint.
 */
#include "Tests/Game/Gameplay/SectionFixture.h"

#include "Runtime/Core/RandomState.h"
#include "ScriptAPI/core/Transform.h"

namespace gameplay
{
void SectionTest::SetUp()
{
    RunWorldTest::SetUp();
    SectionData::BuildKindTable();
    SectionGenerator::ResetParameters();
    // Counted frames are 1/64 s from here on.
    RunFrames(1);
}

SectionGenerator* SectionTest::Make(int32_t kind, int32_t theme, float x, float z)
{
    SectionGenerator* section = SectionGenerator::CreateSectionComponent(kind, theme);
    EXPECT_NE(nullptr, section);
    if (section == nullptr)
        return nullptr;
    TransformOf(section)->set_position(KemraEngine::Vector3(x, 0.0f, z));
    section->UpdateFootprint();
    return section;
}

SectionGenerator* SectionTest::StartTree()
{
    SectionGenerator::sectionSerial = 0;
    SectionGenerator* root = Make(47, 1);
    if (root == nullptr)
        return nullptr;
    root->BuildAhead(6, 3);
    root->BuildAhead(8, 3);
    return root;
}

std::vector<SectionGenerator*> SectionTest::Walk(SectionGenerator* root)
{
    std::vector<SectionGenerator*> all;
    if (root == nullptr)
        return all;
    all.push_back(root);
    // Breadth first over a vector that grows during the loop, hence the index and not an iterator.
    // The parent check keeps the walk from going back up a link, so no section is listed twice.
    for (size_t i = 0; i < all.size(); ++i)
        for (int32_t side = 1; side <= 4; ++side)
        {
            SectionGenerator* next = all[i]->GetNeighbour(side);
            if (next != nullptr && next->parent.Get() == all[i])
                all.push_back(next);
        }
    return all;
}

void SectionTest::ReleaseTree(SectionGenerator* root)
{
    if (root == nullptr)
        return;
    root->RemoveBranches(0);
    root->CallRelease();
}

void SectionTest::Seed(uint32_t seed)
{
    GetGlobalRandom()->SetSeed(seed);
}
}
