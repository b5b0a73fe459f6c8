#pragma once

#include "Game/UIKit/IgnoreTimeScale.h"
#include "ScriptAPI/animation/Animation.h"
#include "ScriptAPI/core/GameObject.h"

// Plays a legacy animation on real time, so that interface animations run
// while the game's time scale is 0: the animation component stays disabled,
// this component advances its states' times by the real-time delta and
// samples them once a frame. It plays forward, in reverse or toggled, can
// activate an inactive object first, can deactivate it after a play in a
// given direction, and reports the end by a named message.
struct ActiveAnimation : IgnoreTimeScale
{
    static constexpr const char* kScriptTypeName = "ActiveAnimation";

    // What Play does with an inactive object.
    enum EnableCondition : int32_t
    {
        kDoNothing = 0,
        kEnableThenPlay = 1,
    };
    // Compared with the direction of the finished play.
    enum DisableCondition : int32_t
    {
        kDisableAfterReverse = -1,
        kDoNotDisable = 0,
        kDisableAfterForward = 1,
    };

    KemraEngine::Ref<KemraEngine::GameObject> finishReceiver;
    covane::String* finishMessage;
    KemraEngine::Ref<KemraEngine::Animation> animation;
    int32_t lastDirection;
    int32_t disableDirection;
    bool notify;

    // Plays `clipName` (all states without one) of `anim` in `direction`
    // (-1, 0 toggle, 1); none when its object is inactive and may not be
    // activated.
    static ActiveAnimation* PlayWith(KemraEngine::Animation* anim, covane::String* clipName, int32_t direction,
        int32_t enableBeforePlay, int32_t disableCondition);
    static ActiveAnimation* PlayClip(KemraEngine::Animation* anim, covane::String* clipName, int32_t direction)
    {
        return PlayWith(anim, clipName, direction, kDoNothing, kDoNotDisable);
    }
    static ActiveAnimation* PlayAll(KemraEngine::Animation* anim, int32_t direction)
    {
        return PlayWith(anim, nullptr, direction, kDoNothing, kDoNotDisable);
    }

    void Play(covane::String* clipName, int32_t direction);
    void Reset();
    void Update();
};
