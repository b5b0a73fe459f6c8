#pragma once

#include "Game/Gameplay/PartsEntity.h"
#include "ScriptAPI/animation/Animation.h"

// A parts entity that follows the player. The run controller writes its
// ground, jump speed, angles and position each frame, plays or stops its
// animation, hands it the player's jumps and resets it when a run starts;
// this form keeps what it is given.
struct ChaserEntity : PartsEntity
{
    static constexpr const char* kScriptTypeName = "ChaserEntity";

    float groundHeight;
    bool groundFollowing;
    float jumpSpeed;
    KemraEngine::Vector3 angles;
    KemraEngine::Ref<KemraEngine::Animation> chaserAnimation;
    int32_t resets;
    int32_t defaultPlays;
    bool jumpNoticed;
    float jumpNoticeDelay;

    void Start() { jumpSpeed = 100.0f; }
    void ResetChaser() { ++resets; }
    // The player jumped: this chaser jumps after `delay` seconds.
    void NoticeJump(float delay)
    {
        jumpNoticed = true;
        jumpNoticeDelay = delay;
    }
    // Plays the default clip when the chaser has an animation.
    void PlayDefaultAnimation();
};
