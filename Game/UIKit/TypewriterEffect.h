#pragma once

#include "Game/GameAssembly.h"

struct UILabel;

// Types the label on its object out one character at a time, pausing four
// times as long after a full stop, question or exclamation mark or line
// break, and removes itself when the whole text shows.
struct TypewriterEffect : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "TypewriterEffect";

    int32_t charsPerSecond;
    // Not stored.
    KemraEngine::Ref<UILabel> label;
    covane::String* fullText;
    int32_t offset;
    float nextChar;

    void Construct() { charsPerSecond = 40; }
    void Update();
};
