/*
 * Shifts its object's world position along x by the same amount on each update.
 */
#include "Game/Gameplay/TrailCheckMover.h"

#include "ScriptAPI/core/Transform.h"

void TrailCheckMover::Update()
{
    KemraEngine::Transform* transform = static_cast<KemraEngine::Transform*>(get_transform());
    // The step is not scaled by frame time: 0.5 puts successive positions 0.5 apart at whatever
    // frame rate.
    transform->set_position(transform->get_position() + KemraEngine::Vector3(step, 0.0f, 0.0f));
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(TrailCheckMover, step, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(TrailCheckMover, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(TrailCheckMoverClass, With(Game::DeclareGameClass("TrailCheckMover", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(TrailCheckMover)), kFields, kMethods))
}
