#pragma once

#include <cstddef>

// Results of the game service (authentication, scores, achievements) come
// back on the service's own threads; they wait here and the player loop hands
// one per frame to the main thread, so script callbacks never run elsewhere.
// Thread safety: queueing from any thread; dispatch on the main thread. A
// mutex guards the queue, which is never held while a result runs.

typedef void (*GameCenterResultCallback)(void* userData);

void GameCenterQueuePendingCallback(GameCenterResultCallback callback, void* userData);
// Runs the oldest pending result, if any. Answers whether one ran.
bool GameCenterDispatchPendingCallback();
size_t GameCenterPendingCallbackCount();
