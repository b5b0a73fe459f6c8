// The physics drop scene that the player-level physics tests run in this
// process: a ground box, a trigger gate and a falling crate with a rigid
// body and the drop probe script, on a test clock, headless.
#pragma once

#include <fstream>
#include <string>

#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace physicsdropscene
{
inline const char* const kSceneDescription = R"({"gameObjects": [
    {"name": "Ground", "components": [{"class": "Transform", "m_LocalPosition": [0, -0.5, 0]},
        {"class": "BoxCollider", "m_Size": [20, 1, 20]}]},
    {"name": "Gate", "components": [{"class": "Transform", "m_LocalPosition": [0, 3, 0]},
        {"class": "BoxCollider", "m_IsTrigger": true, "m_Size": [4, 1, 4]}]},
    {"name": "Crate", "components": [{"class": "Transform", "m_LocalPosition": [0, 6, 0]},
        {"class": "BoxCollider"}, {"class": "Rigidbody"},
        {"class": "MonoBehaviour", "script": "KemraTests.PhysicsDropProbe"}]}]})";

inline double s_Now = 50.0;
inline double TestClock()
{
    return s_Now;
}

// Builds the scene's player data into `data` and starts the engine on it with
// its first level loaded; `program` is the command line's first word.
inline void Start(const TemporaryFolder& data, const char* program)
{
    const std::string scene = data.Path() + "/scene.json";
    std::ofstream(scene) << kSceneDescription;
    BuildPlayerDataFixture(data.Path(), "--scene '" + scene + "'");

    SetPlatformTimeFunction(&TestClock);
    const char* argv[] = {program, "-batchmode"};
    KemraSetupCommandLine(2, argv);
    KemraInitEngineNoGraphics(data.Path().c_str());
    KemraInitEngineGraphics();
    KemraLoadFirstLevel();
}

// One player frame, 1/60 s later on the test clock; false when it quit.
inline bool RunFrame()
{
    s_Now += 1.0 / 60.0;
    return !RunPlayerLoopAndHandleQuit();
}

inline void Stop()
{
    KemraCleanupEngine();
    SetPlatformTimeFunction(nullptr);
}
}
