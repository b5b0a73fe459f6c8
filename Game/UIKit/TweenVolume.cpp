/*
 * Fades an audio source between two volumes and switches the source off while it is nearly silent.
 * Awake, Begin and ApplyFactor all reach the source through FindSource, which keeps the one it
 * finds for later calls. When it finds none, Begin and ApplyFactor raise a null reference error.
 */
#include "Game/UIKit/TweenVolume.h"

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"

void TweenVolume::Construct()
{
    UITweener::Construct();
    from = 0.0f;
    to = 1.0f;
}

KemraEngine::AudioSource* TweenVolume::FindSource()
{
    if (source)
        return source.Get();
    KemraEngine::AudioSource* found = GetComponent<KemraEngine::AudioSource>();
    // The object's own source wins. The children are searched next, and inactive ones are included
    // only in the last try.
    if (!Game::IsLive(found))
        found = GetComponentInChildren<KemraEngine::AudioSource>(false);
    if (!Game::IsLive(found))
        found = GetComponentInChildren<KemraEngine::AudioSource>(true);
    if (!Game::IsLive(found))
    {
        KemraEngine::Debug::LogErrorWithContext(
            covane::StringNew("TweenVolume needs an AudioSource on its object or its children"), this);
        set_enabled(false);
        return nullptr;
    }
    source = found;
    return found;
}

void TweenVolume::ApplyFactor(float at, bool)
{
    KemraEngine::AudioSource* audio = FindSource();
    if (audio == nullptr)
        Game::RaiseNullReference();
    // A linear blend: from 0.2 to 1 at 0.25 gives 0.2 * 0.75 + 1 * 0.25 = 0.4.
    audio->set_volume(from * (1.0f - at) + to * at);
    // The test reads the volume back from the source. A source disabled at 0.01 or below is
    // enabled again by a later, louder sample.
    audio->set_enabled(audio->get_volume() > 0.01f);
}

TweenVolume* TweenVolume::Begin(KemraEngine::GameObject* target, float seconds, float volume)
{
    TweenVolume* tween = Prepare<TweenVolume>(target, seconds);
    KemraEngine::AudioSource* audio = tween->FindSource();
    if (audio == nullptr)
        Game::RaiseNullReference();
    // Starting from the current volume avoids a jump in loudness.
    tween->from = audio->get_volume();
    tween->to = volume;
    tween->JumpIfInstant();
    return tween;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(TweenVolume, from, kFieldPublic),
    COVANE_FIELD(TweenVolume, to, kFieldPublic),
    COVANE_FIELD(TweenVolume, source, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TweenVolume::Construct, kMethodPublic),
    COVANE_METHOD(TweenVolume, Awake, kMethodPrivate),
    COVANE_METHOD(TweenVolume, ApplyFactor, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(TweenVolume, FindSource, kMethodPublic),
    COVANE_METHOD(TweenVolume, Begin, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(TweenVolumeClass, With(Game::DeclareGameClass("TweenVolume", "UITweener",
    kTypePublic | kTypeSerializable, sizeof(TweenVolume)), kFields, kMethods))
}
