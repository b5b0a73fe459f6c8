/*
 * Walks an entity from the position of one track piece to the next, choosing a random exit at each
 * arrival. The first Update calls Init to take the piece and heading from the run; after that,
 * elapsed against segmentTime gives the place between currentPiece and nextPiece. Velocity and
 * speed are measured from the distance actually moved in the frame.
 */
#include "Game/Gameplay/MovingEntity.h"

#include <string>

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/math/Mathf.h"

using KemraEngine::Vector3;

namespace
{
Vector3 PositionOf(SectionGenerator* piece)
{
    return static_cast<KemraEngine::Transform*>(piece->get_transform())->get_position();
}
}

void MovingEntity::Construct()
{
    GameEntity::Construct();
    // Sides are numbered 1 to 4 and 3 means a yaw of 180 degrees; Init replaces this with the
    // run's heading.
    direction = 3;
    segmentTime = 0.5f;
}

void MovingEntity::Init()
{
    RunController* run = RunController::Instance;
    if (!Game::IsLive(run))
        Game::RaiseNullReference();
    currentPiece = run->currentSection ? run->currentSection.Get() : nullptr;
    direction = run->heading;
    PickNextPiece();
    elapsed = 0.0f;
}

// Draws sides at random until one has a neighbour and does not lead back. If none is found,
// nextPiece and direction keep their values; after an arrival nextPiece is then the current piece,
// so the entity waits there and tries again each segment.
void MovingEntity::PickNextPiece()
{
    SectionGenerator* piece = currentPiece ? currentPiece.Get() : nullptr;
    if (piece == nullptr)
        Game::RaiseNullReference();
    bool anyExit = false;
    for (int32_t side = 1; side <= 4; ++side)
        anyExit = anyExit || piece->GetNeighbour(side) != nullptr;
    if (!anyExit)
        return;
    // Read from the transform, which still shows the direction of the segment just travelled.
    // Update must therefore turn the entity only after this call, or the wrong side would count as
    // the way back.
    const int32_t present = QuadrantOfYaw(OwnTransform()->get_localEulerAngles().y);
    for (int32_t draw = 0; draw < kExitDraws; ++draw)
    {
        const int32_t side = KemraEngine::Random::Range(0, 4) + 1;
        SectionGenerator* exit = piece->GetNeighbour(side);
        if (exit == nullptr || side == SectionGenerator::OppositeSide(present))
            continue;
        nextPiece = exit;
        direction = side;
        return;
    }
#ifndef NDEBUG
    const std::string text = std::to_string(kExitDraws) + " draws found no exit of this piece heading " +
        std::to_string(present) + " that does not turn back";
    KemraEngine::Debug::LogWithContext(covane::StringNew(text.c_str()), piece);
#endif
}

// Side 1 gives 0 degrees and side 4 gives 270; any other value leaves the heading alone.
void MovingEntity::SetHeadingFromDirection()
{
    if (direction >= 1 && direction <= 4)
        heading = 90.0f * static_cast<float>(direction - 1);
}

void MovingEntity::Update()
{
    KemraEngine::Transform* own = OwnTransform();
    const Vector3 before = own->get_position();
    if (!currentPiece)
        Init();
    const float dt = FrameTime::Delta(true);
    if (currentPiece && nextPiece)
    {
        elapsed += dt;
        const float f = elapsed / segmentTime;
        // Both positions are read anew each frame, so the path stays right if the pieces
        // themselves move.
        const Vector3 from = PositionOf(currentPiece.Get());
        const Vector3 to = PositionOf(nextPiece.Get());
        if (f < 1.0f)
            own->set_position(Vector3::Lerp(from, to, f));
        else
        {
            own->set_position(to);
            currentPiece = nextPiece.Get();
            PickNextPiece();
            SetHeadingFromDirection();
            own->set_localEulerAngles(Vector3(0.0f, heading, 0.0f));
            // Carries the surplus over instead of resetting to zero: arriving at 0.52 s with 0.5 s
            // segments starts the next one at 0.02 s, so no time is lost.
            elapsed -= segmentTime;
        }
    }
    // A frozen frame has no time to divide by: the entity stands still.
    const Vector3 moved = own->get_position() - before;
    velocity = dt > 0.0f ? moved / dt : Vector3(0.0f, 0.0f, 0.0f);
    speed = dt > 0.0f ? moved.get_magnitude() / dt : 0.0f;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(MovingEntity, currentPiece, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(MovingEntity, direction, kFieldPublic),
    COVANE_FIELD(MovingEntity, segmentTime, kFieldPublic),
    COVANE_FIELD(MovingEntity, elapsed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(MovingEntity, heading, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(MovingEntity, nextPiece, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(MovingEntity, speed, kFieldPublic | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &MovingEntity::Construct, kMethodPublic),
    COVANE_METHOD(MovingEntity, Update, kMethodPrivate),
    COVANE_METHOD(MovingEntity, Init, kMethodPublic),
    COVANE_METHOD(MovingEntity, PickNextPiece, kMethodPublic),
    COVANE_METHOD(MovingEntity, SetHeadingFromDirection, kMethodPublic),
};
KEMRA_GAME_CLASS(MovingEntityClass, With(Game::DeclareGameClass("MovingEntity", "FollowerEntity",
    kTypePublic | kTypeSerializable, sizeof(MovingEntity)), kFields, kMethods))
}
