/*
 * Turns elapsed time into steps through a sorted list of sprite names and hands the current name
 * to a UISprite. RebuildSpriteList fills the list from the sprite's atlas, at Start and when the
 * prefix changes; Update adds time to `delta` and moves `index` along the list. `active` ties the
 * end of a run to Reset: a run without looping clears it, and Update then stays idle until Reset
 * sets it again.
 */
#include "Game/UIKit/UISpriteAnimation.h"

#include <algorithm>
#include <vector>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UISprite.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Time.h"

namespace
{
// The prefix test names are filtered with: the leading units of `name`
// compared with `prefix` as the invariant culture compares texts.
bool StartsWithPrefix(covane::String* name, covane::String* prefix)
{
    const int32_t length = covane::StringLength(prefix);
    // A shorter name cannot match, and leaving here keeps the copy below from taking more units
    // than the name has.
    if (covane::StringLength(name) < length)
        return false;
    covane::String* head = covane::StringNewUTF16(covane::StringChars(name), static_cast<size_t>(length));
    return covane::StringCompareInvariant(head, prefix) == 0;
}
}

void UISpriteAnimation::Construct()
{
    framesPerSecond = 30;
    // Empty means that RebuildSpriteList takes every name in the atlas.
    namePrefix = covane::StringNew("");
    loop = true;
    active = true;
    // GetFrames reads the size straight from this list, so it has to exist before the first
    // Update.
    spriteNames =
        static_cast<UIAtlas::NameList*>(covane::ListNew(covane::ClassFromFullName(UIAtlas::NameList::kScriptTypeName)));
}

void UISpriteAnimation::SetNamePrefix(covane::String* value)
{
    if (covane::StringEquals(namePrefix, value))
        return;
    namePrefix = value;
    // `index` is left alone. If the new list is shorter, say 3 names with `index` at 7, the next
    // step makes it 8, which is past the end and wraps to 0.
    RebuildSpriteList();
}

covane::String* UISpriteAnimation::NameAt(int32_t i)
{
    return *static_cast<covane::String**>(covane::ListElementAddress(spriteNames, i));
}

void UISpriteAnimation::RebuildSpriteList()
{
    if (!Game::IsLive(sprite))
        sprite = GetComponent<UISprite>();
    // Clearing before the checks leaves an empty list when there is no live sprite or atlas, and
    // Update does nothing with fewer than two names.
    covane::ListClear(spriteNames);
    if (!Game::IsLive(sprite) || !Game::IsLive(sprite->GetAtlas()))
        return;
    UIAtlas* atlas = sprite->GetAtlas();
    const bool everyName = covane::StringLength(namePrefix) == 0;
    std::vector<covane::String*> names;
    for (int32_t i = 0; i < atlas->SpriteCount(); ++i)
    {
        covane::String* name = atlas->SpriteAt(i)->name;
        if (everyName || StartsWithPrefix(name, namePrefix))
            names.push_back(name);
    }
    // The stable sort leaves names that compare equal in the atlas's order.
    std::stable_sort(names.begin(), names.end(),
        [](covane::String* a, covane::String* b) { return covane::StringCompareInvariant(a, b) < 0; });
    for (covane::String* name : names)
        covane::ListAdd(spriteNames, &name);
}

void UISpriteAnimation::Update()
{
    if (!active || GetFrames() < 2 || !KemraEngine::Application::get_isPlaying() || framesPerSecond <= 0)
        return;
    delta += KemraEngine::Time::get_deltaTime();
    const float rate = 1.0f / static_cast<float>(framesPerSecond);
    if (!(rate < delta))
        return;
    // The remainder is carried over: at 30 frames per second a `delta` of 0.05 steps once and
    // leaves about 0.017. The surplus of a long frame is worked off one step per update.
    delta = rate > 0.0f ? delta - rate : 0.0f;
    if (++index >= GetFrames())
    {
        index = 0;
        // Without looping this turns false and the block below is skipped, so the last frame stays
        // visible although `index` is already 0.
        active = loop;
    }
    if (active && Game::IsLive(sprite))
    {
        sprite->SetSpriteName(NameAt(index));
        // Has to follow the new name, so that the size is taken from the new image's record.
        sprite->MakePixelPerfect();
    }
}

void UISpriteAnimation::Reset()
{
    // `delta` and the shown sprite are not touched; the next step in Update moves to index 1.
    active = true;
    index = 0;
}

namespace
{
using namespace covane;

// Only the rate, the prefix and the loop flag are stored; the rest is run state.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UISpriteAnimation, framesPerSecond, kFieldPrivate),
    COVANE_FIELD(UISpriteAnimation, namePrefix, kFieldPrivate),
    COVANE_FIELD(UISpriteAnimation, loop, kFieldPrivate),
    COVANE_FIELD(UISpriteAnimation, sprite, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISpriteAnimation, delta, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISpriteAnimation, index, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISpriteAnimation, active, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISpriteAnimation, spriteNames, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UISpriteAnimation::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_frames", &UISpriteAnimation::GetFrames, kMethodPublic),
    COVANE_METHOD_NAMED("get_framesPerSecond", &UISpriteAnimation::GetFramesPerSecond, kMethodPublic),
    COVANE_METHOD_NAMED("set_framesPerSecond", &UISpriteAnimation::SetFramesPerSecond, kMethodPublic),
    COVANE_METHOD_NAMED("get_namePrefix", &UISpriteAnimation::GetNamePrefix, kMethodPublic),
    COVANE_METHOD_NAMED("set_namePrefix", &UISpriteAnimation::SetNamePrefix, kMethodPublic),
    COVANE_METHOD_NAMED("get_loop", &UISpriteAnimation::GetLoop, kMethodPublic),
    COVANE_METHOD_NAMED("set_loop", &UISpriteAnimation::SetLoop, kMethodPublic),
    COVANE_METHOD_NAMED("get_isPlaying", &UISpriteAnimation::GetIsPlaying, kMethodPublic),
    COVANE_METHOD(UISpriteAnimation, Start, kMethodPrivate),
    COVANE_METHOD(UISpriteAnimation, Update, kMethodPrivate),
    COVANE_METHOD(UISpriteAnimation, RebuildSpriteList, kMethodPrivate),
    COVANE_METHOD(UISpriteAnimation, Reset, kMethodPublic),
};
KEMRA_GAME_CLASS(UISpriteAnimationClass, With(Game::DeclareGameClass("UISpriteAnimation", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UISpriteAnimation)), kFields, kMethods))
}
