/*
 * Slides a panel's transform towards a target while shifting its clip window the other way, so the
 * window stays still on screen as the contents move. Begin sets target and strength through
 * StartSpringOn, and Update then runs each frame until the rest of the way falls within the
 * threshold, snaps to the target and disables the component. A threshold of zero means the
 * distance has not been measured yet.
 */
#include "Game/UIKit/SpringPanel.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/SpringStart.h"
#include "Game/UIKit/UIDraggablePanel.h"
#include "Game/UIKit/UIPanel.h"
#include "Game/UIKit/UiMath.h"

using KemraEngine::Transform;
using KemraEngine::Vector3;
using KemraEngine::Vector4;

void SpringPanel::Start()
{
    panel = GetComponent<UIPanel>();
    draggable = GetComponent<UIDraggablePanel>();
    trans = static_cast<Transform*>(get_transform());
}

void SpringPanel::Update()
{
    const float delta = TickRealTime();
    // Covers an Update that runs before Start has filled the references.
    if (!trans)
        Start();
    Transform* t = trans.Get();
    // Measured once per run: 200 units to go give a threshold of 1. StartSpringOn sets it back to
    // zero only for a stopped spring.
    if (threshold == 0.0f)
        threshold = Vector3::Magnitude(targetPosition - t->get_localPosition()) * 0.005f;
    const Vector3 before = t->get_localPosition();
    const Vector3 after = Vector3::Lerp(before, targetPosition, UiMath::SpringFactor(springStrength, delta));
    t->set_localPosition(after);
    if (!panel)
        Game::RaiseNullReference();
    MoveClip(after - before);
    // The draggable panel is optional, whereas a missing UIPanel raises above.
    if (draggable)
        draggable->SyncBars(false);
    if (threshold >= Vector3::Magnitude(targetPosition - t->get_localPosition()))
    {
        // The last step to the target moves the clip window back as well,
        // so that the view stays where the spring put it.
        MoveClip(targetPosition - after);
        t->set_localPosition(targetPosition);
        // Being disabled also marks the spring as stopped, so the next Begin measures a new
        // threshold.
        set_enabled(false);
    }
}

// Contents moved by +10 in x take the clip centre from 50 to 40. The z and w parts stay as they
// are.
void SpringPanel::MoveClip(Vector3 moved)
{
    Vector4 clip = panel->GetClipRange();
    clip.x -= moved.x;
    clip.y -= moved.y;
    panel->SetClipRange(clip);
}

SpringPanel* SpringPanel::Begin(KemraEngine::GameObject* go, Vector3 position, float strength)
{
    return StartSpringOn<SpringPanel>(go, position, strength);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(SpringPanel, targetPosition, kFieldPublic),
    COVANE_FIELD(SpringPanel, springStrength, kFieldPublic),
    COVANE_FIELD(SpringPanel, panel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(SpringPanel, trans, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(SpringPanel, threshold, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(SpringPanel, draggable, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &SpringPanel::Construct, kMethodPublic),
    COVANE_METHOD(SpringPanel, Start, kMethodPrivate),
    COVANE_METHOD(SpringPanel, Update, kMethodPrivate),
    COVANE_METHOD(SpringPanel, Begin, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(SpringPanelClass, With(Game::DeclareGameClass("SpringPanel", "IgnoreTimeScale",
    kTypePublic | kTypeSerializable, sizeof(SpringPanel)), kFields, kMethods))
}
