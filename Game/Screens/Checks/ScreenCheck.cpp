/*
 * Drives screens through a fixed timetable counted in updates. Awake instantiates the prefabs into
 * `made`; Update then advances the frame counter, prepares the profile, makes the single opening,
 * runs the scheduled lines that are due and finally logs. The order matters within a frame too:
 * openings find the profile prepared, and the log shows the state after them. Screens are
 * addressed in two ways, by class for the single opening and by object name for the scheduled
 * ones.
 */
#include "Game/Screens/Checks/ScreenCheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/ScriptCalls.h"
#include "Game/Services/GameCenterController.h"
#include "Game/UIKit/UiTools.h"

namespace
{
constexpr int32_t kProfile = 1;
constexpr float kMetProgress = 100.0f;
constexpr const char* kItemClass = "ObjectiveListItem";

// A null string reads as empty, so the callers need no null test of their own for fields left
// unset.
std::string UTF8(covane::String* text)
{
    return text != nullptr ? covane::StringToUTF8(text) : std::string();
}
}

void ScreenCheck::Construct()
{
    logEvery = 30;
    // Item type 0 passes IsItem's lower bound, so a zeroed field could not stand for no item.
    watchedItem = kNoItem;
}

namespace
{
bool IsItem(int32_t type)
{
    return type >= 0 && type < ProfileStore::kItemTypeCount;
}
}

void ScreenCheck::Awake()
{
    if (!uiRoot)
    {
        Game::LogDebug("ScreenCheck: no UI root");
        return;
    }
    const size_t count = covane::ArrayLength(screens);
    // `made` has the same length and indices as `screens`. A slot whose prefab is not live is
    // never written, and RunOpening tests each slot before using it.
    made = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.GameObject"), static_cast<int64_t>(count));
    for (size_t i = 0; i < count; ++i)
    {
        auto* prefab = static_cast<KemraEngine::GameObject*>(covane::ArrayGetObject(screens, i));
        if (!Game::IsLive(prefab))
            continue;
        KemraEngine::GameObject* screen = UiTools::AddChildOf(uiRoot.Get(), prefab);
        // RunOpening finds its target by this name, so the instance must carry exactly the
        // prefab's name.
        screen->set_name(prefab->get_name());
        covane::ArraySetObject(made, i, screen);
    }
}

void ScreenCheck::SetupProfile()
{
    ProfileStore* store = ProfileStore::Instance;
    // Returning here also leaves the run statistics below untouched.
    if (!Game::IsLive(store))
        return;
    // Adding the difference brings the balance to `coins`: with 500 wanted and 120 held it adds
    // 380, with 800 held it adds -300.
    store->AddCoins(kProfile, coins - store->GetCoins(kProfile));
    // The elements are read as raw 32-bit integers, which relies on the field's declared type
    // System.Int32[].
    const auto* ids = reinterpret_cast<const int32_t*>(covane::ArrayElements(completedIds));
    for (size_t i = 0; i < covane::ArrayLength(completedIds); ++i)
        store->SetObjectiveProgress(kProfile, ids[i], kMetProgress, true);
    if (IsItem(watchedItem))
        store->SetItemCount(kProfile, watchedItem, watchedCount);
    if (PlayerCharacter* character = PlayerCharacter::Instance; Game::IsLive(character))
    {
        character->statScore = runScore;
        character->runValueB = runCoins;
    }
}

void ScreenCheck::Update()
{
    // Counting comes first, so the first update is frame 1 and matches kSetupFrame.
    ++frames;
    // The profile has read its file by the first frame's end.
    if (frames == kSetupFrame)
        SetupProfile();
    if (frames == kOpeningFrame)
        Open();
    RunDueOpenings();
    // The test for a positive value also keeps the remainder from dividing by zero; 0 or less
    // turns logging off. With 30, lines come at frames 30, 60 and 90.
    if (logEvery > 0 && frames % logEvery == 0)
        LogState();
}

void ScreenCheck::Open()
{
    const std::string className = UTF8(openClass);
    // An empty class name means that no single opening is wanted, so nothing is logged.
    if (className.empty())
        return;
    covane::Object* screen = Game::InstanceOfClass(className.c_str());
    if (screen == nullptr)
    {
        Game::LogDebug(("ScreenCheck: no " + className + " to open").c_str());
        return;
    }
    // The 0 asks for the method without parameters, which fits the null argument list of the call
    // below.
    const covane::Method* method = Game::FindScriptMethod(className.c_str(), UTF8(openMethod).c_str(), 0);
    Game::CallVirtual(screen, method, nullptr);
}

void ScreenCheck::RunDueOpenings()
{
    // Several lines can run in one update. The loop stops at the first line that is not due, so
    // with frames 10 and then 5 the second line waits until frame 10.
    while (nextOpening < static_cast<int32_t>(covane::ArrayLength(openings)))
    {
        const std::string line = UTF8(static_cast<covane::String*>(covane::ArrayGetObject(openings, size_t(nextOpening))));
        // Only the leading number is read here. A line that starts with no number gives 0 and is
        // due at once.
        if (std::atoi(line.c_str()) > frames)
            return;
        // The index moves on before the call, so a line is tried once, even if its screen or
        // method is not found.
        ++nextOpening;
        RunOpening(line);
    }
}

void ScreenCheck::RunOpening(const std::string& line)
{
    std::istringstream words(line);
    int32_t at = 0;
    std::string object, method, argument;
    // "40 Shop Show true" gives frame 40, object Shop, method Show and argument true. Words split
    // at white space, so an object name in a line cannot contain any. A missing fourth word leaves
    // `argument` empty.
    words >> at >> object >> method >> argument;
    KemraEngine::GameObject* target = nullptr;
    for (size_t i = 0; i < covane::ArrayLength(made); ++i)
    {
        // The loop does not stop at a match, so of several live screens with the same name the
        // last is used.
        auto* screen = static_cast<KemraEngine::GameObject*>(covane::ArrayGetObject(made, i));
        if (Game::IsLive(screen) && UTF8(screen->get_name()) == object)
            target = screen;
    }
    if (target == nullptr)
    {
        Game::LogDebug(("ScreenCheck: no screen object " + object).c_str());
        return;
    }
    // Any word other than "true" passes false; it still counts as one argument.
    bool flag = argument == "true";
    // A boolean is a value type, so the argument array holds its address; `flag` must outlive the
    // call.
    void* args[] = {&flag};
    const int32_t paramCount = argument.empty() ? 0 : 1;
    covane::Array* behaviours = target->GetComponents<KemraEngine::MonoBehaviour>();
    for (size_t i = 0; i < covane::ArrayLength(behaviours); ++i)
    {
        covane::Object* behaviour = covane::ArrayGetObject(behaviours, i);
        // The first behaviour on the object with this method name and parameter count takes the
        // call, and the search ends there. The parameter's type is not compared.
        if (const covane::Method* found = covane::ClassGetMethod(behaviour->m_Class, method.c_str(), paramCount))
        {
            Game::CallVirtual(behaviour, found, paramCount == 0 ? nullptr : args);
            return;
        }
    }
    Game::LogDebug(("ScreenCheck: no " + method + " on " + object).c_str());
}

void ScreenCheck::LogState()
{
    const int32_t balance = Game::IsLive(ProfileStore::Instance) ? ProfileStore::Instance->GetCoins(kProfile) : 0;
    int32_t items = 0;
    // The count stays 0 when the list item class is not registered or there is no UI root.
    if (covane::ClassFromFullName(kItemClass) != nullptr && uiRoot)
        items = static_cast<int32_t>(covane::ArrayLength(
            uiRoot->GetComponentsInChildren(KemraEngine::TypeOfName(kItemClass), false)));
    char line[160];
    // The returned length is where the next part starts, over the terminator: "ScreenCheck: frame
    // 30 coins 500 items 8" has 39 characters, so the item text is written from index 39.
    int written = std::snprintf(line, sizeof(line), "ScreenCheck: frame %d coins %d items %d", frames, balance, items);
    if (IsItem(watchedItem) && Game::IsLive(ProfileStore::Instance))
        std::snprintf(line + written, sizeof(line) - static_cast<size_t>(written), " item %d count %d", watchedItem,
            ProfileStore::Instance->GetItemCount(kProfile, watchedItem));
    // Where the scene holds the game-service controller, its synchronisation
    // is followed by its states (4: applied).
    if (GameCenterController::HasInstance())
    {
        // The length is measured again because the optional item text may have moved the end since
        // `written` was set.
        written = static_cast<int>(std::strlen(line));
        const GameCenterController* service = GameCenterController::instance;
        std::snprintf(line + written, sizeof(line) - static_cast<size_t>(written),
            " game-service achievements %d titles %d scores %d", service->achievementState, service->titlesState,
            service->scoreState);
    }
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
    COVANE_FIELD(ScreenCheck, runScore, kFieldPublic),
    COVANE_FIELD(ScreenCheck, runCoins, kFieldPublic),
    COVANE_FIELD(ScreenCheck, watchedItem, kFieldPublic),
    COVANE_FIELD(ScreenCheck, watchedCount, kFieldPublic),
    COVANE_FIELD_TYPED(ScreenCheck, openings, "System.String[]", kFieldPublic),
    COVANE_FIELD(ScreenCheck, logEvery, kFieldPublic),
    COVANE_FIELD(ScreenCheck, frames, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(ScreenCheck, made, "KemraEngine.GameObject[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ScreenCheck, nextOpening, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ScreenCheck::Construct, kMethodPublic),
    COVANE_METHOD(ScreenCheck, Awake, kMethodPrivate),
    COVANE_METHOD(ScreenCheck, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(ScreenCheckClass, With(Game::DeclareGameClass("ScreenCheck", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ScreenCheck)), kFields, kMethods))
}
