#pragma once

#include "Game/GameAssembly.h"

struct UISprite;

// Steps the sprite on its object through numbered sprite names
// (prefix, number, suffix) at a frame rate, looping or up and back down.
struct UISpriteCycler : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UISpriteCycler";

    covane::String* prefix;
    covane::String* suffix;
    int32_t firstFrame;
    int32_t frameCount;
    float framesPerSecond;
    bool hideWhenDone;
    bool pingPong;
    int32_t currentFrame;
    KemraEngine::Ref<UISprite> sprite;
    float timer;
    int32_t step;

    void Construct() { step = 1; }
    void Start();
    void Update();
};

// Watches `value` (driven by an animation) and, when it changes, asks the
// nearest table at or above its object to reposition.
struct UIParentFinder : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIParentFinder";

    float value;
    float lastValue;

    void Update();
    void Find(KemraEngine::GameObject* start);
};
