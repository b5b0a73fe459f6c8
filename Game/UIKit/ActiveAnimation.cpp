/*
 * Plays the states of an Animation component by moving their times by hand, with the component
 * itself switched off. PlayWith finds or adds the player on the animation's object and calls Play,
 * which signs the speed of the chosen states and moves a finished one back to its starting end.
 * Update then advances and samples the states until none has time left to run, reports the end and
 * disables the player. Play stores the direction in lastDirection, which a later toggle, Reset and
 * the deactivation test in Update depend on.
 */
#include "Game/UIKit/ActiveAnimation.h"

#include <cmath>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"

using KemraEngine::AnimationState;
using KemraEngine::AnimationStateMembers;

// There is one player per object: a second call reuses it and replaces its animation and
// disableDirection, while finishReceiver and finishMessage stay as they were.
ActiveAnimation* ActiveAnimation::PlayWith(KemraEngine::Animation* anim, covane::String* clipName, int32_t direction,
    int32_t enableBeforePlay, int32_t disableCondition)
{
    if (!Game::IsLive(anim))
        Game::RaiseNullReference();
    KemraEngine::GameObject* go = anim->get_gameObject();
    if (!go->get_active())
    {
        if (enableBeforePlay != kEnableThenPlay)
            return nullptr;
        UiTools::SetActive(go, true);
    }
    ActiveAnimation* player = go->GetComponent<ActiveAnimation>();
    // A player that has finished disabled itself in Update, so it must be enabled again to be
    // updated.
    if (Game::IsLive(player))
        player->set_enabled(true);
    else
        player = go->AddComponent<ActiveAnimation>();
    // Must be set before Play, which returns at once without an animation.
    player->animation = anim;
    player->disableDirection = disableCondition;
    player->Play(clipName, direction);
    return player;
}

void ActiveAnimation::Play(covane::String* clipName, int32_t direction)
{
    if (!animation)
        return;
    KemraEngine::Animation* anim = animation.Get();
    // Keeps the component from advancing the states itself; Update alone moves them.
    anim->set_enabled(false);
    // A toggle goes in reverse only after a forward play; any other last value, 0 included, gives
    // forward.
    if (direction == 0)
        direction = lastDirection == 1 ? -1 : 1;
    const bool named = covane::StringLength(clipName) > 0;
    if (!named)
    {
        if (!anim->get_isPlaying())
            anim->Play();
    }
    else if (!anim->IsPlaying(clipName))
        anim->Play(clipName);
    const int32_t count = anim->GetStateCount();
    for (int32_t i = 0; i < count; ++i)
    {
        AnimationState* state = anim->GetStateAtIndex(i);
        if (named && !covane::StringEquals(AnimationStateMembers::get_name(state), clipName))
            continue;
        // The absolute value removes the sign of an earlier play: speed -2 played forward becomes
        // 2, and played in reverse stays -2.
        AnimationStateMembers::set_speed(
            state, std::fabs(AnimationStateMembers::get_speed(state)) * static_cast<float>(direction));
        const float time = AnimationStateMembers::get_time(state);
        const float length = AnimationStateMembers::get_length(state);
        // The exact comparison works because Update clamps to precisely 0 or the length. A state
        // of length 0.5 that ended forward restarts from 0, while one stopped midway goes on from
        // its current time.
        if (direction == 1 && time == length)
            AnimationStateMembers::set_time(state, 0.0f);
        else if (direction == -1 && time == 0.0f)
            AnimationStateMembers::set_time(state, length);
    }
    lastDirection = direction;
    notify = true;
}

// Rewinds every state to the end where the last direction starts. Only times change here; the pose
// follows when Update next samples.
void ActiveAnimation::Reset()
{
    if (!animation || lastDirection == 0)
        return;
    KemraEngine::Animation* anim = animation.Get();
    const int32_t count = anim->GetStateCount();
    for (int32_t i = 0; i < count; ++i)
    {
        AnimationState* state = anim->GetStateAtIndex(i);
        AnimationStateMembers::set_time(state, lastDirection == -1 ? AnimationStateMembers::get_length(state) : 0.0f);
    }
}

void ActiveAnimation::Update()
{
    const float delta = TickRealTime();
    // A zero movement would take the forward branch below, where a reverse state still standing at
    // its length would count as finished.
    if (delta == 0.0f)
        return;
    if (!animation)
    {
        set_enabled(false);
        return;
    }
    KemraEngine::Animation* anim = animation.Get();
    bool playing = false;
    const int32_t count = anim->GetStateCount();
    // All states move, also those a named Play skipped, so the finish waits for the last of them.
    for (int32_t i = 0; i < count; ++i)
    {
        AnimationState* state = anim->GetStateAtIndex(i);
        const float movement = AnimationStateMembers::get_speed(state) * delta;
        float time = AnimationStateMembers::get_time(state) + movement;
        const float length = AnimationStateMembers::get_length(state);
        // A forward state of length 1 at 0.9 that moves by 0.2 is held at 1 and no longer counts
        // as playing; a reverse one is held at 0.
        if (movement < 0.0f)
        {
            if (time > 0.0f)
                playing = true;
            else
                time = 0.0f;
        }
        else if (time < length)
            playing = true;
        else
            time = length;
        AnimationStateMembers::set_time(state, time);
    }
    // Enabled only around the sampling, so that the component does not run between updates.
    anim->set_enabled(true);
    anim->Sample();
    anim->set_enabled(false);
    if (playing)
        return;
    if (notify)
    {
        // Cleared before the message goes out, so one Play reports its end once.
        notify = false;
        if (finishReceiver && covane::StringLength(finishMessage) > 0)
            finishReceiver->SendMessage(finishMessage, this, KemraEngine::SendMessageOptions::ReceiverOptional);
        // With disableDirection -1 the object is deactivated after a reverse play and left alone
        // after a forward one.
        if (disableDirection != 0 && disableDirection == lastDirection)
            UiTools::SetActive(get_gameObject(), false);
    }
    // PlayWith enables the player again; calling the instance Play directly does not.
    set_enabled(false);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(ActiveAnimation, finishReceiver, kFieldPublic),
    COVANE_FIELD(ActiveAnimation, finishMessage, kFieldPublic),
    COVANE_FIELD(ActiveAnimation, animation, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ActiveAnimation, lastDirection, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ActiveAnimation, disableDirection, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ActiveAnimation, notify, kFieldPrivate | kFieldNotSerialized),
};
// The three static overloads and the instance method share the script name Play and differ by
// their parameters.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED("Play", &ActiveAnimation::PlayWith, kMethodPublic | kMethodStatic),
    COVANE_METHOD_NAMED("Play", &ActiveAnimation::PlayClip, kMethodPublic | kMethodStatic),
    COVANE_METHOD_NAMED("Play", &ActiveAnimation::PlayAll, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ActiveAnimation, Play, kMethodPublic),
    COVANE_METHOD(ActiveAnimation, Reset, kMethodPublic),
    COVANE_METHOD(ActiveAnimation, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(ActiveAnimationClass, With(Game::DeclareGameClass("ActiveAnimation", "IgnoreTimeScale",
    kTypePublic | kTypeSerializable, sizeof(ActiveAnimation)), kFields, kMethods))
}
