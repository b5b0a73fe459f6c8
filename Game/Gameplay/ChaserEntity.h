#pragma once

#include "Game/Gameplay/GameEntity.h"
#include "ScriptAPI/animation/Animation.h"

// A world entity that follows the player. The run controller writes its
// ground, jump speed, angles and position each frame, plays or stops its
// animation and resets it when a run starts; this form keeps what it is
// given (the following itself comes with the chasers' work).
struct ChaserEntity : GameEntity
{
    static constexpr const char* kScriptTypeName = "ChaserEntity";

    float groundHeight;
    bool groundFollowing;
    float jumpSpeed;
    KemraEngine::Vector3 angles;
    KemraEngine::Ref<KemraEngine::Animation> chaserAnimation;
    int32_t resets;
    int32_t defaultPlays;

    void Start() { jumpSpeed = 100.0f; }
    void ResetChaser() { ++resets; }
    // Plays the default clip when the chaser has an animation.
    void PlayDefaultAnimation();
};
