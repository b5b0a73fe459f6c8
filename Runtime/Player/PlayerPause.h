#pragma once

#include <cstdint>

// The player's run state: 0 running, 2 paused (also while the engine shuts
// down). Initially 0.
enum PlayerRunState : uint32_t
{
    kPlayerRunning = 0,
    kPlayerPaused = 2,
};

uint32_t PlayerGetPauseState();
// Stores the state as it is; the pause path with its notifications comes
// with the frame loop.
void PlayerSetRunState(uint32_t state);

// Asks the player to quit: without loaded player settings answers true at
// once; otherwise sets the input manager's quit request, sends
// OnApplicationQuit to every game object, stops the audio sources, lets the
// network managers quit, resets the cursor, finishes the queued loads and
// answers true.
// Thread safety: main thread only.
bool PlayerAskQuit(bool force);
