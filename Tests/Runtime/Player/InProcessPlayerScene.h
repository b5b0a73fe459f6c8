#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

// One described scene built by a player-data builder into a temporary folder
// and started in this process as the player starts it (headless), on a test
// clock that only Frame() advances, 1/64 s a frame.
class InProcessPlayerScene : public testing::Environment
{
public:
    static constexpr double kFrameSeconds = 1.0 / 64.0;

    InProcessPlayerScene(const char* builder, const char* dataFolder, const char* scene, const char* programName)
        : m_Builder(builder), m_DataFolder(dataFolder), m_Scene(scene), m_ProgramName(programName)
    {
    }

    void SetUp() override
    {
        SetPlatformTimeFunction(&Clock);
        const ProcessResult built = RunProgram(m_Builder + " '" + Data().Path() + "' --data '" + m_DataFolder +
            "' --scene '" + m_Scene + "'");
        ASSERT_EQ(0, built.exitCode) << built.output;
        const char* argv[] = {m_ProgramName.c_str(), "-batchmode"};
        KemraSetupCommandLine(2, argv);
        KemraInitEngineNoGraphics(Data().Path().c_str());
        KemraInitEngineGraphics();
        KemraLoadFirstLevel();
    }

    void TearDown() override
    {
        KemraCleanupEngine();
        SetPlatformTimeFunction(nullptr);
    }

    // One whole player frame, the clock first.
    static void Frame()
    {
        Now() += kFrameSeconds;
        PlayerLoop(true, true, nullptr);
    }

    // The legacy animation component on the scene's game object of that name:
    // player data built from Data/ also carries the run's resources, whose
    // costume has an animation of its own.
    static Animation* FindAnimation(const char* gameObjectName)
    {
        InstanceIDArray ids;
        Object::FindInstanceIDsOfClass(Animation::kClassID, ids, true);
        for (int32_t id : ids)
        {
            Animation* animation = static_cast<Animation*>(Object::IDToPointer(id));
            if (animation != nullptr && animation->GetGameObjectPtr() != nullptr &&
                std::strcmp(animation->GetGameObject().GetName(), gameObjectName) == 0)
                return animation;
        }
        return nullptr;
    }

private:
    static double& Now()
    {
        static double now = 100.0;
        return now;
    }
    static double Clock() { return Now(); }
    static TemporaryFolder& Data()
    {
        static TemporaryFolder folder;
        return folder;
    }

    std::string m_Builder;
    std::string m_DataFolder;
    std::string m_Scene;
    std::string m_ProgramName;
};
