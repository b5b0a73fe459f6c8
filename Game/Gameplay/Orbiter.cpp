/*
 * Start stores the object's position as a fixed centre, and Update adds the frame's time to the
 * phase and places the object on the circle from it.
 */
#include "Game/Gameplay/Orbiter.h"

#include <cmath>

#include "Game/Gameplay/FrameTime.h"
#include "ScriptAPI/core/Transform.h"

void Orbiter::Start()
{
    center = static_cast<KemraEngine::Transform*>(get_transform())->get_position();
}

void Orbiter::Update()
{
    phase += FrameTime::Delta(true);
    // The phase counts turns: at 0.25 the angle is about 1.57 radians and the offset from the
    // centre (0, 0, 5).
    const float angle = 6.28318531f * phase;
    static_cast<KemraEngine::Transform*>(get_transform())
        ->set_position(center + KemraEngine::Vector3(kRadius * std::cos(angle), 0.0f, kRadius * std::sin(angle)));
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(Orbiter, center, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(Orbiter, phase, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(Orbiter, Start, kMethodPrivate),
    COVANE_METHOD(Orbiter, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(OrbiterClass, With(Game::DeclareGameClass("Orbiter", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(Orbiter)), kFields, kMethods))
}
