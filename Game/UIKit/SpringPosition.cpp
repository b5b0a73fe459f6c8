/*
 * Moves a transform towards a target by one spring step per frame and switches itself off on
 * arrival. Begin hands over to StartSpringOn, and the first Update after that measures the
 * distance. Space and clock are read on each Update, so a caller can still set them right after
 * Begin.
 */
#include "Game/UIKit/SpringPosition.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/SpringStart.h"
#include "Game/UIKit/UiMath.h"
#include "ScriptAPI/core/Time.h"

using KemraEngine::Transform;
using KemraEngine::Vector3;

void SpringPosition::Start()
{
    trans = static_cast<Transform*>(get_transform());
}

void SpringPosition::Update()
{
    const float delta = useRealTime ? TickRealTime() : KemraEngine::Time::get_deltaTime();
    if (!trans)
        trans = static_cast<Transform*>(get_transform());
    Transform* t = trans.Get();
    // The target is taken to be in the same space as this position, and the result is written back
    // in that space.
    Vector3 p = useWorldSpace ? t->get_position() : t->get_localPosition();
    // Zero stands for not yet measured: a way of 500 units gives a threshold of 0.5.
    if (threshold == 0.0f)
        threshold = Vector3::Magnitude(targetPosition - p) * 0.001f;
    p = UiMath::SpringStepVector(p, targetPosition, springStrength, delta);
    // Decided before the transform is written, so the last frame writes the exact target once
    // instead of a near miss and then a correction.
    const bool arrived = threshold >= Vector3::Magnitude(targetPosition - p);
    if (arrived)
        p = targetPosition;
    if (useWorldSpace)
        t->set_position(p);
    else
        t->set_localPosition(p);
    if (arrived)
        set_enabled(false);
}

SpringPosition* SpringPosition::Begin(KemraEngine::GameObject* go, Vector3 position, float strength)
{
    return StartSpringOn<SpringPosition>(go, position, strength);
}

// The object stays where the spring had brought it. A dead object or one without a spring is
// ignored, and a later Begin measures its threshold anew.
void SpringPosition::Stop(KemraEngine::GameObject* go)
{
    if (!Game::IsLive(go))
        return;
    SpringPosition* spring = go->GetComponent<SpringPosition>();
    if (Game::IsLive(spring))
        spring->set_enabled(false);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(SpringPosition, targetPosition, kFieldPublic),
    COVANE_FIELD(SpringPosition, springStrength, kFieldPublic),
    COVANE_FIELD(SpringPosition, useWorldSpace, kFieldPublic),
    COVANE_FIELD(SpringPosition, useRealTime, kFieldPublic),
    COVANE_FIELD(SpringPosition, trans, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(SpringPosition, threshold, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &SpringPosition::Construct, kMethodPublic),
    COVANE_METHOD(SpringPosition, Start, kMethodPrivate),
    COVANE_METHOD(SpringPosition, Update, kMethodPrivate),
    COVANE_METHOD(SpringPosition, Begin, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(SpringPositionClass, With(Game::DeclareGameClass("SpringPosition", "IgnoreTimeScale",
    kTypePublic | kTypeSerializable, sizeof(SpringPosition)), kFields, kMethods))
}
