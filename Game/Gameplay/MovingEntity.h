#pragma once

#include "Game/Gameplay/GameEntity.h"

struct SectionGenerator;

// A follower that wanders from section to section along the run's grid of
// pieces, taking a random exit at each one but never turning back. Its
// velocity is the movement of its last frame over that frame's time.
struct MovingEntity : FollowerEntity
{
    static constexpr const char* kScriptTypeName = "MovingEntity";
    static constexpr int32_t kExitDraws = 200;

    KemraEngine::Ref<SectionGenerator> currentPiece;
    // The exit towards nextPiece, 1 to 4.
    int32_t direction;
    float segmentTime;
    float elapsed;
    // Degrees: the yaw taken on arrival.
    float heading;
    KemraEngine::Ref<SectionGenerator> nextPiece;
    float speed;

    void Construct();
    void Update();
    // From the run's current section and heading.
    void Init();
    void PickNextPiece();
    // 1 -> 0, 2 -> 90, 3 -> 180, 4 -> 270 degrees; any other leaves it.
    void SetHeadingFromDirection();
};
