#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"

// The systems of timeline.json, described through their own transfer, run
// for its steps through the player loop's particle hooks and the jobs on the
// replaced clock. Each step prints its frame delta (as float bits) and the
// systems' particle counts; particle_timeline.py replays the same steps from
// the description and must find the same counts.
namespace
{
class ParticleTimeline : public particletests::ParticleFixture
{
};

nlohmann::json LoadTimeline()
{
    std::ifstream file("timeline.json");
    return nlohmann::json::parse(file);
}
}

TEST_F(ParticleTimeline, StepsThroughTheHooksPrintTheirCounts)
{
    const nlohmann::json timeline = LoadTimeline();
    std::vector<ParticleSystem*> systems;
    for (const nlohmann::json& description : timeline["systems"])
    {
        ParticleSystem* system = MakeSystem(description["name"].get<std::string>().c_str());
        JsonFieldError error;
        const JsonReferenceResolver none = [](const nlohmann::json&, const std::string&, int32_t&, std::string& message) {
            message = "no references here";
            return false;
        };
        ASSERT_TRUE(ReadObjectFieldsFromJson(*system, description["fields"], none, error)) << error.key << ": " << error.message;
        system->Play(true);
        systems.push_back(system);
    }
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    ASSERT_NE(nullptr, hooks.entries[PlayerLoopHooks::kParticleSystemStartFrame]);
    ASSERT_NE(nullptr, hooks.entries[PlayerLoopHooks::kParticleSystemFinishFrame]);
    const int steps = timeline["steps"].get<int>();
    const double frame = timeline["frameSeconds"].get<double>();
    int emitted = 0;
    for (int step = 1; step <= steps; ++step)
    {
        s_Now += frame;
        time->Update();
        hooks.entries[PlayerLoopHooks::kParticleSystemStartFrame]();
        hooks.entries[PlayerLoopHooks::kParticleSystemFinishFrame]();
        const float dt = time->GetDeltaTime();
        uint32_t bits;
        std::memcpy(&bits, &dt, sizeof(bits));
        std::printf("timeline step %d dt %08x counts", step, bits);
        for (ParticleSystem* system : systems)
        {
            std::printf(" %zu", system->GetParticleCount());
            emitted += (int)system->GetParticleCount();
        }
        std::printf("\n");
    }
    EXPECT_GT(emitted, 0);
}
