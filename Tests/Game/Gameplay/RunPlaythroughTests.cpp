/*
 * Plays one run for 320 frames and checks its world and its speed on the way. Each frame compares
 * the controller's current section with a fresh search from the root, and sorts the speed gain
 * into a fast phase or the slow one that follows it.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "Tests/Game/Gameplay/RunFixture.h"

namespace gameplay
{
namespace
{
// Follows neighbour 1 only, so it lists a single line of sections and no side branches. A null
// root gives an empty string.
std::string TreeKinds(SectionGenerator* root)
{
    std::string kinds;
    for (SectionGenerator* s = root; s != nullptr; s = s->GetNeighbour(1))
        kinds += (kinds.empty() ? "" : " ") + std::to_string(s->kind);
    return kinds;
}
}

// A run started in code with the player steering 6 units to the left of the
// centre line: it plays until the player nears the end of the tree built at
// the start.
TEST_F(RunTest, RunPlaythrough)
{
    m_Run->StartRun();
    m_Player->lateralTargetSpeed = 6.0f;
    ASSERT_NE(nullptr, Root());
    const std::string kinds = TreeKinds(Root());
    std::printf("tree: %s\n", kinds.c_str());
    // rfind from position 0 tests for a prefix, and the closing space keeps a kind such as 10 from
    // passing as 1.
    EXPECT_EQ(0u, kinds.rfind("47 1 1 ", 0)) << kinds;

    float lastSpeed = -1.0f;
    float topOfFirstPhase = 0.0f;
    int32_t fastFrames = 0;
    int32_t slowFrames = 0;
    for (int32_t frame = 1; frame <= 320; ++frame)
    {
        RunFrames(1);
        const KemraEngine::Vector3 at = PlayerPosition();
        SectionGenerator* section = m_Run->currentSection.Get();
        const float speed = m_Run->currentSpeed;
        if (frame > 66)
        {
            ASSERT_NE(nullptr, section) << frame;
            EXPECT_EQ(section, Root()->FindSectionAt(at.x, at.z, 3, true, 3)) << frame;
        }
        if (lastSpeed > 0.0f && speed > lastSpeed)
        {
            const float step = speed - lastSpeed;
            // The fast phase gains 10/64 = 0.15625 a frame and the slow one 1.5/64, about 0.0234,
            // so a tolerance of 0.002 cannot confuse them.
            if (std::fabs(step - 10.0f / 64.0f) < 2e-3f)
            {
                ++fastFrames;
                topOfFirstPhase = std::fmax(topOfFirstPhase, speed);
                EXPECT_EQ(0, slowFrames) << "back at 10 per s² at frame " << frame;
            }
            else
            {
                EXPECT_NEAR(1.5f / 64.0f, step, 2e-3f) << frame;
                ++slowFrames;
            }
        }
        if (speed > 0.0f)
            lastSpeed = speed;
        if (frame % 64 == 0)
            std::printf("frame %3d: position (%.3f, %.3f, %.3f) speed %.4f section %s\n", static_cast<int>(frame),
                at.x, at.y, at.z, speed,
                section != nullptr ? covane::StringToUTF8(section->get_gameObject()->get_name()).c_str() : "none");
    }
    EXPECT_NEAR(-6.0f, PlayerPosition().x, 1e-3f);
    EXPECT_GT(fastFrames, 150);
    EXPECT_GT(slowFrames, 50);
    // The switch falls between two frames, so the top speed may miss 124.8 by one fast step.
    EXPECT_NEAR(124.8f, topOfFirstPhase, 10.0f / 64.0f);
    EXPECT_LT(PlayerPosition().z, 8.0f * 60.0f + 30.0f) << "still on the tree built at the start";
}
}
