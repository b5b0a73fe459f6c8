#pragma once

#include "Game/GameAssembly.h"

// An animated object of the run (its parts shown and played, or hidden).
// This form keeps whether it plays; the parts come with the run gameplay.
struct AnimatedObjectController : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AnimatedObjectController";

    bool playing;
    int32_t resets;
    // Playback speed; 0 holds the animation.
    float speed;

    void Construct() { speed = 1.0f; }
    void Reset();
    void Play() { playing = true; }
};
