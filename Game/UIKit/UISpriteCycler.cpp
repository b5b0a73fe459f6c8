/*
 * Holds two independent behaviours that poll in Update. The cycler counts a timer down, builds a
 * sprite name from the current number, shows it and only then moves the number on, so
 * `currentFrame` is the frame to show next. The finder compares a value with the one it saw last
 * and, on a change, climbs the transform parents to flag a UITable, which does the layout itself
 * later.
 */
#include "Game/UIKit/UISpriteCycler.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UITable.h"
#include "ScriptAPI/core/Time.h"

void UISpriteCycler::Start()
{
    // The frame number is not stored with the scene, so each run begins from `firstFrame` here.
    currentFrame = firstFrame;
    sprite = GetComponent<UISprite>();
}

void UISpriteCycler::Update()
{
    if (!Game::IsLive(sprite) || framesPerSecond <= 0.0f || !sprite->get_enabled())
        return;
    timer -= KemraEngine::Time::get_smoothDeltaTime();
    if (timer > 0.0f)
        return;
    // Adding the period instead of assigning it carries the overshoot over: at 10 frames per
    // second the period is 0.1, so a timer at -0.02 becomes 0.08.
    timer += (60.0f / framesPerSecond) / 60.0f;
    // Without frames to cycle (possible in scene data) the wrap below is
    // never met: the first frame stays.
    if (frameCount <= 0)
        currentFrame = firstFrame;
    // The number is written without leading zeros: prefix "run_", frame 3 and suffix "_a" give
    // "run_3_a".
    const std::string name =
        covane::StringToUTF8(prefix) + std::to_string(currentFrame) + covane::StringToUTF8(suffix);
    sprite->SetSpriteName(covane::StringNew(name.c_str()));
    sprite->MakePixelPerfect();
    if (frameCount <= 0)
        return;
    currentFrame += step;
    // With `firstFrame` 1 and `frameCount` 4, a plain loop shows 1 to 4, reaches 5 here and goes
    // back to 1. The equality test relies on `step` being 1 or -1.
    if (currentFrame == firstFrame + frameCount)
    {
        if (pingPong)
            step = -1;
        else
        {
            currentFrame = firstFrame;
            // A disabled sprite stops Update at its first check. The number is already back at the
            // start, so enabling the sprite again replays the run from there.
            if (hideWhenDone)
                sprite->set_enabled(false);
        }
    }
    if (currentFrame == firstFrame)
        step = 1;
}

void UIParentFinder::Update()
{
    if (value == lastValue)
        return;
    // Stored before the search, so one change makes one request, whether or not a table is found.
    lastValue = value;
    Find(get_gameObject());
}

void UIParentFinder::Find(KemraEngine::GameObject* start)
{
    for (auto* t = Game::IsLive(start) ? static_cast<KemraEngine::Transform*>(start->get_transform()) : nullptr;
         Game::IsLive(t); t = t->get_parent())
    {
        auto* table = t->get_gameObject()->GetComponent<UITable>();
        if (Game::IsLive(table))
        {
            // Only a flag is set, so several requests before the table's next check end in a
            // single layout.
            table->repositionNow = true;
            return;
        }
    }
}

namespace
{
using namespace covane;

constexpr FieldDef kCyclerFields[] = {
    COVANE_FIELD(UISpriteCycler, prefix, kFieldPublic),
    COVANE_FIELD(UISpriteCycler, suffix, kFieldPublic),
    COVANE_FIELD(UISpriteCycler, firstFrame, kFieldPublic),
    COVANE_FIELD(UISpriteCycler, frameCount, kFieldPublic),
    COVANE_FIELD(UISpriteCycler, framesPerSecond, kFieldPublic),
    COVANE_FIELD(UISpriteCycler, hideWhenDone, kFieldPublic),
    COVANE_FIELD(UISpriteCycler, pingPong, kFieldPublic),
    COVANE_FIELD(UISpriteCycler, currentFrame, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISpriteCycler, sprite, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISpriteCycler, timer, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISpriteCycler, step, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kCyclerMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UISpriteCycler::Construct, kMethodPublic),
    COVANE_METHOD(UISpriteCycler, Start, kMethodPrivate),
    COVANE_METHOD(UISpriteCycler, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(UISpriteCyclerClass, With(Game::DeclareGameClass("UISpriteCycler", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UISpriteCycler)), kCyclerFields, kCyclerMethods))

constexpr FieldDef kFinderFields[] = {
    COVANE_FIELD(UIParentFinder, value, kFieldPublic),
    COVANE_FIELD(UIParentFinder, lastValue, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kFinderMethods[] = {
    COVANE_METHOD(UIParentFinder, Update, kMethodPrivate),
    COVANE_METHOD(UIParentFinder, Find, kMethodPublic),
};
KEMRA_GAME_CLASS(UIParentFinderClass, With(Game::DeclareGameClass("UIParentFinder", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIParentFinder)), kFinderFields, kFinderMethods))
}
