#include "Game/Screens/Checks/ScreenCheck.h"

#include <cstdio>
#include <string>

#include "Game/Gameplay/ProfileStore.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"

namespace
{
constexpr int32_t kProfile = 1;
constexpr float kMetProgress = 100.0f;
constexpr const char* kItemClass = "ObjectiveListItem";

std::string UTF8(covane::String* text)
{
    return text != nullptr ? covane::StringToUTF8(text) : std::string();
}
}

void ScreenCheck::Construct()
{
    logEvery = 30;
}

void ScreenCheck::Awake()
{
    if (!uiRoot)
    {
        Game::LogDebug("ScreenCheck: no UI root");
        return;
    }
    for (size_t i = 0; i < covane::ArrayLength(screens); ++i)
    {
        auto* prefab = static_cast<KemraEngine::GameObject*>(covane::ArrayGetObject(screens, i));
        if (Game::IsLive(prefab))
            UiTools::AddChildOf(uiRoot.Get(), prefab);
    }
}

void ScreenCheck::SetupProfile()
{
    ProfileStore* store = ProfileStore::Instance;
    if (!Game::IsLive(store))
        return;
    store->AddCoins(kProfile, coins - store->GetCoins(kProfile));
    const auto* ids = reinterpret_cast<const int32_t*>(covane::ArrayElements(completedIds));
    for (size_t i = 0; i < covane::ArrayLength(completedIds); ++i)
        store->SetObjectiveProgress(kProfile, ids[i], kMetProgress, true);
}

void ScreenCheck::Update()
{
    ++frames;
    // The profile has read its file by the first frame's end.
    if (frames == kSetupFrame)
        SetupProfile();
    if (frames == kOpeningFrame)
        Open();
    if (logEvery > 0 && frames % logEvery == 0)
        LogState();
}

void ScreenCheck::Open()
{
    const std::string className = UTF8(openClass);
    if (className.empty())
        return;
    covane::Object* screen = Game::InstanceOfClass(className.c_str());
    if (screen == nullptr)
    {
        Game::LogDebug(("ScreenCheck: no " + className + " to open").c_str());
        return;
    }
    const covane::Method* method = Game::FindScriptMethod(className.c_str(), UTF8(openMethod).c_str(), 0);
    Game::CallVirtual(screen, method, nullptr);
}

void ScreenCheck::LogState()
{
    const int32_t balance = Game::IsLive(ProfileStore::Instance) ? ProfileStore::Instance->GetCoins(kProfile) : 0;
    int32_t items = 0;
    if (covane::ClassFromFullName(kItemClass) != nullptr && uiRoot)
        items = static_cast<int32_t>(covane::ArrayLength(
            uiRoot->GetComponentsInChildren(KemraEngine::TypeOfName(kItemClass), false)));
    char line[128];
    std::snprintf(line, sizeof(line), "ScreenCheck: frame %d coins %d items %d", frames, balance, items);
    Game::LogDebug(line);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(ScreenCheck, uiRoot, kFieldPublic),
    COVANE_FIELD_TYPED(ScreenCheck, screens, "KemraEngine.GameObject[]", kFieldPublic),
    COVANE_FIELD(ScreenCheck, openClass, kFieldPublic),
    COVANE_FIELD(ScreenCheck, openMethod, kFieldPublic),
    COVANE_FIELD_TYPED(ScreenCheck, completedIds, "System.Int32[]", kFieldPublic),
    COVANE_FIELD(ScreenCheck, coins, kFieldPublic),
    COVANE_FIELD(ScreenCheck, logEvery, kFieldPublic),
    COVANE_FIELD(ScreenCheck, frames, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ScreenCheck::Construct, kMethodPublic),
    COVANE_METHOD(ScreenCheck, Awake, kMethodPrivate),
    COVANE_METHOD(ScreenCheck, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(ScreenCheckClass, With(Game::DeclareGameClass("ScreenCheck", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ScreenCheck)), kFields, kMethods))
}
