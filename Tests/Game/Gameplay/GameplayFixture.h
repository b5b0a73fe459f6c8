#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Game/Gameplay/ProfileStore.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"

class InputManager;

// The run gameplay in player frames: the script-loop world over "Game.dll"
// with the application's root in a fresh folder, so the persistent data path
// and every profile file are the test's own.
namespace gameplay
{
using Bytes = std::vector<uint8_t>;

class GameplayTest : public scriptloop::ScriptPlayerLoopFixture
{
public:
    void SetUp() override;
    void TearDown() override;

    // A store component on a new object, awoken; Start not yet run.
    ProfileStore* NewStore();
    // A store that has run its Start (reading the file when there is one).
    ProfileStore* StartedStore();

    std::string ProfilePath() const { return m_Root + "/Documents/profile.dat"; }
    std::string Documents() const { return m_Root + "/Documents"; }

private:
    std::string m_Root;
};

// The frames' input manager: the context's, or one made for the scope and
// removed with it, so that a test can press keys and buttons.
class ScopedInputManager
{
public:
    ScopedInputManager();
    ~ScopedInputManager();
    ScopedInputManager(const ScopedInputManager&) = delete;
    ScopedInputManager& operator=(const ScopedInputManager&) = delete;
    ::InputManager& Get() { return *m_Input; }

private:
    ::InputManager* m_Input = nullptr;
    ::InputManager* m_Made = nullptr;
};

Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& bytes);
bool Exists(const std::string& path);
}
