#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/UIAtlas.h"

struct UISprite;

// A flip-book: cycles the sprite on its object through the atlas sprites
// whose names begin with `namePrefix`, in name order, at most one frame per
// update. A non-looping run stops on its last frame.
struct UISpriteAnimation : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UISpriteAnimation";

    int32_t framesPerSecond;
    covane::String* namePrefix;
    bool loop;
    // Not stored.
    KemraEngine::Ref<UISprite> sprite;
    float delta;
    int32_t index;
    bool active;
    UIAtlas::NameList* spriteNames;

    void Construct();
    int32_t GetFrames() { return spriteNames->_size; }
    int32_t GetFramesPerSecond() { return framesPerSecond; }
    void SetFramesPerSecond(int32_t value) { framesPerSecond = value; }
    covane::String* GetNamePrefix() { return namePrefix; }
    void SetNamePrefix(covane::String* value);
    bool GetLoop() { return loop; }
    void SetLoop(bool value) { loop = value; }
    bool GetIsPlaying() { return active; }

    void Start() { RebuildSpriteList(); }
    void Update();
    void RebuildSpriteList();
    void Reset();

    covane::String* NameAt(int32_t i);
};
