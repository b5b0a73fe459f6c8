#pragma once

#include "Game/GameAssembly.h"

// Whether the application's audio is interrupted by an outside event (a call,
// an alarm): screens and services wait while it is. It also remembers which
// music track the audio controller started last, so the end of an
// interruption resumes that one. The engine reaches the interruption entries
// by name.
struct AudioHelper : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AudioHelper";

    bool interrupted;
    bool menuMusicOn;
    bool secondMusicOn;
    bool runMusicOn;

    static AudioHelper* Instance;

    void Awake();
    void OnInterruptionBegan();
    void OnInterruptionEnded();
    // The same entries under the names the platform's audio session uses.
    void OnAudioInterruptionBegan() { OnInterruptionBegan(); }
    void OnAudioInterruptionEnded() { OnInterruptionEnded(); }
};
