#pragma once

#include <cstdint>

// The player's run state: 0 running, 2 paused (also while the engine shuts
// down). Initially 0.
enum PlayerRunState : uint32_t
{
    kPlayerRunning = 0,
    kPlayerPaused = 2,
};

// The engine version text at or below which data gets no focus messages: a
// build constant below the version the build settings write.
constexpr const char* kFocusMessageVersion = "1.0.0";

uint32_t PlayerGetPauseState();
// Stores the state as it is (the shutdown's paused state).
void PlayerSetRunState(uint32_t state);
// Pauses (2) or resumes (0) the player: audio, the time manager's pause
// flag, the cursor on a pause, then the pause-state list when
// `sendCallbacks`. Answers the state now in force; nothing changes (and 0 is
// answered) before the build settings are loaded.
uint32_t PlayerSetPauseState(uint32_t state, bool sendCallbacks);
// Audio pauses for any state but 0, through IAudio when registered.
void PauseAudioForPlayerState(uint32_t state);
// OnApplicationFocus to every game object, unless the data was built by an
// engine version at or below kFocusMessageVersion.
void NotifyApplicationFocus(bool focused);
// Forgets the computed gate, so the next notification looks at the build
// settings again (a player started on other data).
void ResetFocusMessageGate();

// Asks the player to quit: without loaded player settings answers true at
// once; otherwise sets the input manager's quit request, sends
// OnApplicationQuit to every game object, stops the audio sources, lets the
// network managers quit, resets the cursor, finishes the queued loads and
// stops the loading thread, and answers true.
// Thread safety: main thread only.
bool PlayerAskQuit(bool force);
