#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Game/Gameplay/ProfileStore.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"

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

Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& bytes);
bool Exists(const std::string& path);
}
