/*
 * Scales an object between two local scales and, when asked, keeps the table above it arranged
 * meanwhile. Begin takes the current scale as the start; ApplyFactor writes the blend, then only
 * raises a flag on the table. The table is looked up at the first sample that needs it and kept.
 */
#include "Game/UIKit/TweenScale.h"

#include "Game/UIKit/UITable.h"
#include "Game/UIKit/UiTools.h"

void TweenScale::Construct()
{
    UITweener::Construct();
    // Both ends start at scale 1, so a tween whose ends are left unset does not shrink the object
    // to nothing.
    from = KemraEngine::Vector3(1.0f, 1.0f, 1.0f);
    to = from;
}

void TweenScale::ApplyFactor(float at, bool)
{
    Target()->set_localScale(Blend(from, to, at));
    if (!updateTable)
        return;
    if (!table)
    {
        table = UiTools::FindInParents<UITable>(get_gameObject());
        if (!table)
        {
            // With no table above the object the option is switched off, so later samples do not
            // search the parents again.
            updateTable = false;
            return;
        }
    }
    table->repositionNow = true;
}

TweenScale* TweenScale::Begin(KemraEngine::GameObject* target, float seconds, KemraEngine::Vector3 scale)
{
    TweenScale* tween = Prepare<TweenScale>(target, seconds);
    tween->from = tween->Target()->get_localScale();
    tween->to = scale;
    tween->JumpIfInstant();
    return tween;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(TweenScale, from, kFieldPublic),
    COVANE_FIELD(TweenScale, to, kFieldPublic),
    COVANE_FIELD(TweenScale, updateTable, kFieldPublic),
    COVANE_FIELD(TweenScale, cachedTransform, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TweenScale, table, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(TweenScale, ApplyFactor, kMethodPublic | kMethodVirtual),
    COVANE_METHOD_NAMED(".ctor", &TweenScale::Construct, kMethodPublic),
    COVANE_METHOD(TweenScale, Begin, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(TweenScaleClass, With(Game::DeclareGameClass("TweenScale", "UITweener",
    kTypePublic | kTypeSerializable, sizeof(TweenScale)), kFields, kMethods))
}
