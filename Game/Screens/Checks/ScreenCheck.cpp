#include "Game/Screens/Checks/ScreenCheck.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/ScriptCalls.h"

void ScreenCheck::Awake()
{
    const size_t count = covane::ArrayLength(screenPrefabs);
    screens = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.GameObject"), count);
    for (size_t i = 0; i < count; ++i)
    {
        auto* prefab = static_cast<KemraEngine::GameObject*>(covane::ArrayGetObject(screenPrefabs, i));
        if (!Game::IsLive(prefab))
            continue;
        auto* made = KemraEngine::Object::Instantiate<KemraEngine::GameObject>(prefab);
        made->set_name(prefab->get_name());
        covane::ArraySetObject(screens, i, made);
        auto* transform = static_cast<KemraEngine::Transform*>(made->get_transform());
        const KemraEngine::Vector3 position = transform->get_localPosition();
        const KemraEngine::Vector3 scale = transform->get_localScale();
        transform->set_parent(uiRoot.Get());
        transform->set_localPosition(position);
        transform->set_localScale(scale);
    }
}

void ScreenCheck::Prepare()
{
    const int32_t profileId = ProfileSelection::GetCurrentProfileId();
    if (Game::IsLive(ProfileStore::Instance))
    {
        ProfileStore::Instance->GetOrCreateProfile(profileId);
        ProfileStore::Instance->SetCoins(profileId, coins);
        if (watchedItem >= 0 && watchedItem < 34)
            ProfileStore::Instance->SetItemCount(profileId, watchedItem, watchedCount);
    }
    if (Game::IsLive(PlayerCharacter::Instance))
    {
        PlayerCharacter::Instance->statScore = runScore;
        PlayerCharacter::Instance->runValueB = runCoins;
    }
}

void ScreenCheck::RunOpening(const std::string& line)
{
    std::istringstream words(line);
    int32_t at = 0;
    std::string object, method, argument;
    words >> at >> object >> method >> argument;
    KemraEngine::GameObject* target = nullptr;
    for (size_t i = 0; i < covane::ArrayLength(screens); ++i)
    {
        auto* screen = static_cast<KemraEngine::GameObject*>(covane::ArrayGetObject(screens, i));
        if (Game::IsLive(screen) && covane::StringToUTF8(screen->get_name()) == object)
            target = screen;
    }
    if (target == nullptr)
    {
        Game::LogDebug(("ScreenCheck: no screen object " + object).c_str());
        return;
    }
    // Called directly: a hidden screen is inactive, and messages skip inactive objects.
    bool flag = argument == "true";
    void* args[] = {&flag};
    const int32_t paramCount = argument.empty() ? 0 : 1;
    covane::Array* behaviours = target->GetComponents<KemraEngine::MonoBehaviour>();
    for (size_t i = 0; i < covane::ArrayLength(behaviours); ++i)
    {
        covane::Object* behaviour = covane::ArrayGetObject(behaviours, i);
        if (const covane::Method* found = covane::ClassGetMethod(behaviour->m_Class, method.c_str(), paramCount))
        {
            Game::CallVirtual(behaviour, found, paramCount == 0 ? nullptr : args);
            return;
        }
    }
    Game::LogDebug(("ScreenCheck: no " + method + " on " + object).c_str());
}

void ScreenCheck::Update()
{
    // The profile store reads its file at its start: the check's values go
    // in on the first frame, after every start.
    if (frame == 1)
        Prepare();
    while (nextOpening < static_cast<int32_t>(covane::ArrayLength(openings)))
    {
        const std::string line =
            covane::StringToUTF8(static_cast<covane::String*>(covane::ArrayGetObject(openings, size_t(nextOpening))));
        if (std::atoi(line.c_str()) > frame)
            break;
        ++nextOpening;
        RunOpening(line);
    }
    if (frame % kLogEveryFrames == 0 && Game::IsLive(ProfileStore::Instance))
    {
        const int32_t profileId = ProfileSelection::GetCurrentProfileId();
        char text[160];
        std::snprintf(text, sizeof text, kLogFormat, frame, ProfileStore::Instance->GetCoins(profileId), watchedItem,
            watchedItem >= 0 && watchedItem < 34 ? ProfileStore::Instance->GetItemCount(profileId, watchedItem) : 0);
        Game::LogDebug(text);
    }
    ++frame;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(ScreenCheck, uiRoot, kFieldPublic),
    COVANE_FIELD_TYPED(ScreenCheck, screenPrefabs, "KemraEngine.GameObject[]", kFieldPublic),
    COVANE_FIELD(ScreenCheck, coins, kFieldPublic),
    COVANE_FIELD(ScreenCheck, runScore, kFieldPublic),
    COVANE_FIELD(ScreenCheck, runCoins, kFieldPublic),
    COVANE_FIELD(ScreenCheck, watchedItem, kFieldPublic),
    COVANE_FIELD(ScreenCheck, watchedCount, kFieldPublic),
    COVANE_FIELD_TYPED(ScreenCheck, openings, "System.String[]", kFieldPublic),
    COVANE_FIELD_TYPED(ScreenCheck, screens, "KemraEngine.GameObject[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ScreenCheck, frame, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ScreenCheck, nextOpening, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(ScreenCheck, Awake, kMethodPrivate),
    COVANE_METHOD(ScreenCheck, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(ScreenCheckClass, With(Game::DeclareGameClass("ScreenCheck", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ScreenCheck)), kFields, kMethods))
}
