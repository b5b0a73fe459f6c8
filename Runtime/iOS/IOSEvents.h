#pragma once

// Application events the platform side queues between frames and the player
// loop delivers at a fixed point of the next one. Resigning active and
// becoming active each leave a flag; the frame sends OnApplicationPause to
// every game object, true for a resign and then false for a return when both
// happened since the last frame. Advertising events join the queue with the
// advertising layer.
// Thread safety: the queue calls may come from any thread (the flags are
// atomics); DispatchPendingIOSEvents runs on the main thread.

// The application stopped being active (a call, the home button).
void QueueApplicationWillResignActive();
// The application is active again.
void QueueApplicationDidBecomeActive();
// Sends the pause notifications queued since the last call.
void DispatchPendingIOSEvents();
