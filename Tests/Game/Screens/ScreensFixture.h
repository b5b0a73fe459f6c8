#pragma once

#include <memory>

#include "Tests/Support/PublisherEventQueue.h"

#include <string>

#include "Game/UIKit/UIWidget.h"

struct AudioController;
struct AudioHelper;
struct PlayerCharacter;
struct RunController;
struct UiHelper;
struct UITable;
#include "ScriptAPI/core/GameObject.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"

// The game's screens in player frames: the script-loop world over
// "Game.dll" with the plug-in bridges registered, the screen size answered
// by the test, and the engine's random generator seeded per test. Every test
// starts after the fixture's 0.02 s frame, so that its frames are 1/64 s
// each and 0.5 s, 0.75 s and 1.0 s fall on frame 32, 48 and 64.
namespace screens
{
constexpr int kScreenWidth = 1136;
constexpr int kScreenHeight = 640;

class ScreensTest : public scriptloop::ScriptPlayerLoopFixture
{
public:
    void SetUp() override;
    void TearDown() override;

    // The publisher's service of the test: events stay queued in the client,
    // which SetUp makes with the fixture's key.
    std::unique_ptr<PublisherServiceSandbox> m_Publisher;

    // A new active game object made as script code makes one, under
    // `parent` when given; destroyed at tear-down.
    KemraEngine::GameObject* MakeObject(const char* name, KemraEngine::GameObject* parent = nullptr);
    // A component added as script code adds one (awoken at once on an active object).
    template<class T>
    T* Add(KemraEngine::GameObject* target)
    {
        T* added = target->AddComponent<T>();
        EXPECT_NE(nullptr, added) << T::kScriptTypeName;
        return added;
    }
    // What the engine answers for the screen's size until the next test.
    static void SetScreenSize(int32_t width, int32_t height);
    // A dialog with its button prefab and button table (returned in `table`).
    UiHelper* MakeDialog(UITable*& table);
    // An object under `parent` with one component of T.
    template<class T>
    T* MakeWith(const char* name, KemraEngine::GameObject* parent = nullptr)
    {
        return Add<T>(MakeObject(name, parent));
    }
};

covane::String* Text(const char* text);
std::string UTF8(covane::String* text);
KemraEngine::Transform* TransformOf(KemraEngine::Component* component);
KemraEngine::Transform* TransformOf(KemraEngine::GameObject* object);
bool IsActive(KemraEngine::GameObject* object);
}

namespace screens
{
// A screen test over a run whose loop stays off: the run controller with its
// player and audio controller, and the audio helper.
class RunScreensTest : public ScreensTest
{
public:
    void SetUp() override;

    AudioHelper* m_Audio = nullptr;
    AudioController* m_Sound = nullptr;
    RunController* m_Run = nullptr;
    PlayerCharacter* m_Player = nullptr;
};
}

// Colours and vectors compare component by component in the tests' messages.
#define EXPECT_COLOR_NEAR(expected, actual, tolerance)              \
    do                                                              \
    {                                                               \
        const KemraEngine::Color e_ = (expected);                   \
        const KemraEngine::Color a_ = (actual);                     \
        EXPECT_NEAR(e_.r, a_.r, tolerance);                         \
        EXPECT_NEAR(e_.g, a_.g, tolerance);                         \
        EXPECT_NEAR(e_.b, a_.b, tolerance);                         \
        EXPECT_NEAR(e_.a, a_.a, tolerance);                         \
    } while (false)
#define EXPECT_VECTOR_NEAR(expected, actual, tolerance)             \
    do                                                              \
    {                                                               \
        const KemraEngine::Vector3 e_ = (expected);                 \
        const KemraEngine::Vector3 a_ = (actual);                   \
        EXPECT_NEAR(e_.x, a_.x, tolerance);                         \
        EXPECT_NEAR(e_.y, a_.y, tolerance);                         \
        EXPECT_NEAR(e_.z, a_.z, tolerance);                         \
    } while (false)
