/*
 * Sets off the tweens of one object together from a single message.
 */
#include "Game/UIKit/TweenTrigger.h"

#include "Game/UIKit/UITweener.h"

void TweenTrigger::Trigger()
{
    // Only components on this very object are collected, so tweens on its children are left alone
    // and an empty array does nothing.
    covane::Array* tweens = GetComponents<UITweener>();
    for (size_t i = 0; i < covane::ArrayLength(tweens); ++i)
    {
        auto* tween = static_cast<UITweener*>(covane::ArrayGetObject(tweens, i));
        tween->Reset();
        tween->Play(true);
    }
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {
    COVANE_METHOD(TweenTrigger, Trigger, kMethodPrivate),
};
KEMRA_GAME_CLASS(TweenTriggerClass, WithMethods(Game::DeclareGameClass("TweenTrigger", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(TweenTrigger)), kMethods))
}
