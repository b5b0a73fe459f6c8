#pragma once

#include <cstddef>
#include <cstdint>

// Results of the game service that scripts receive a frame later: entries
// {static method of "GameCenterPlatform", value} wait here and the player
// loop delivers one per frame, near the frame's end, in the order queued.
// The value kGameCenterNoArgument calls the method without argument; any
// other is its one integer or Boolean argument.
// Thread safety: queueing from any thread; delivery on the main thread. A
// mutex guards the queue; an entry is taken out under it and its script
// method runs outside it, so a service thread never waits on a script.

constexpr int32_t kGameCenterNoArgument = -1000;

// `method` must be a constant string; null is ignored.
void GameCenterQueuePendingCallback(const char* method, int32_t value = kGameCenterNoArgument);
// Delivers the oldest entry, if any. Answers whether one was delivered.
bool GameCenterDispatchPendingCallback();
size_t GameCenterPendingCallbackCount();
// Drops every entry without delivering it (tests, clean-up).
void GameCenterClearPendingCallbacks();
