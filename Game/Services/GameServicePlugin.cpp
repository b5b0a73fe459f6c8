/*
 * Carries requests from game code to the native game service and turns the service's answers into
 * events. A request fetches its native function by name through a slot; those that expect a later
 * answer first make sure a receiver object exists and pass its name along. The native side answers
 * by messages to that object, whose On... methods parse the JSON into typed records and raise the
 * matching static event. Because the events are static, subscribers need no receiver and can
 * subscribe before the first request. The tables at the end declare the classes, fields and
 * methods to the script runtime.
 */
#include "Game/Services/GameServicePlugin.h"


#include "Game/GameNative.h"
#include "Game/ScriptCalls.h"
#include "Game/Services/GameCenterController.h"
#include "Game/Services/Json.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"

// Set by Receiver() when it makes the holder, and by Awake. It may still point to a destroyed
// object, so test it with Game::IsLive rather than against null.
GameServicePlugin* GameServicePlugin::s_Receiver = nullptr;
// An event field is null while it has no subscriber; Raise then does nothing and the answer is
// dropped, not kept for a later subscriber.
GameServiceHandler* GameServicePlugin::playerAuthenticated = nullptr;
GameServiceListHandler* GameServicePlugin::achievementsLoaded = nullptr;
GameServiceTextHandler* GameServicePlugin::achievementsFailed = nullptr;
GameServiceListHandler* GameServicePlugin::categoryTitlesLoaded = nullptr;
GameServiceTextHandler* GameServicePlugin::categoryTitlesFailed = nullptr;
GameServiceListHandler* GameServicePlugin::scoresLoaded = nullptr;
GameServiceTextHandler* GameServicePlugin::scoresFailed = nullptr;

namespace
{
// Each slot's type is the signature its native function is called with, so the two must agree in
// argument order and width. Yes/no answers travel as int32_t and are compared with 0 by the
// callers.
Game::NativeSlot<int32_t()> s_IsAvailable;
Game::NativeSlot<void(const char*)> s_Authenticate;
Game::NativeSlot<int32_t()> s_IsAuthenticated;
Game::NativeSlot<char*()> s_LocalPlayerId;
Game::NativeSlot<void(const char*)> s_LoadCategoryTitles;
Game::NativeSlot<void(const char*, const char*)> s_LoadScores;
Game::NativeSlot<void(const char*)> s_LoadAchievements;
Game::NativeSlot<void(const char*, int64_t)> s_ReportScore;
Game::NativeSlot<void(const char*, float)> s_ReportAchievement;
Game::NativeSlot<void(int32_t)> s_ShowLeaderboard;

// Every answer goes to the one receiver, made before the first request that
// is answered and kept across scene loads.
const char* Receiver()
{
    // A liveness test, not a null test: if the holder was destroyed, the static pointer is still
    // set and a new holder has to be made, or the answers would have no object to arrive at.
    if (!Game::IsLive(GameServicePlugin::s_Receiver))
    {
        // The holder must carry exactly the name returned below, since that text is all the native
        // side gets to address its messages.
        KemraEngine::GameObject* holder = KemraEngine::GameObject::New(covane::StringNew(GameServicePlugin::kReceiverName));
        KemraEngine::Object::DontDestroyOnLoad(holder);
        GameServicePlugin::s_Receiver = KemraEngine::ScriptCast<GameServicePlugin>(
            holder->AddComponent(KemraEngine::TypeOf<GameServicePlugin>()));
    }
    return GameServicePlugin::kReceiverName;
}

// Calls the event's handlers with one object argument or none. argCount has to match the handler
// kind: 0 for GameServiceHandler, 1 for the list and text kinds.
void Raise(covane::Delegate* handlers, covane::Object* argument, int32_t argCount)
{
    if (handlers == nullptr)
        return;
    // The slot holds the object reference itself, not the address of a variable holding it. With
    // argCount 0 this array is not passed at all.
    void* args[] = {argument};
    covane::Object* exception = nullptr;
    covane::DelegateInvoke(handlers, argCount > 0 ? args : nullptr, argCount, &exception);
    // An exception from a handler comes back through the out parameter; raising it again here
    // passes it on to whoever delivered the message instead of losing it.
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
}

// Combining yields a delegate that has to be stored back into the field. Event and handler share
// the type H, which is what makes the downcast hold.
template<class H>
void Add(H*& event, H* handler)
{
    event = static_cast<H*>(covane::DelegateCombine(event, handler));
}

// Once the last handler is removed the result is null, which Raise reads as no subscribers.
template<class H>
void Remove(H*& event, H* handler)
{
    event = static_cast<H*>(covane::DelegateRemove(event, handler));
}

// Looks up one key of a parsed JSON object. Null stands for three cases alike: the record is no
// JSON object, the key is missing, or its value is null.
covane::Object* Member(covane::Object* record, const char* key)
{
    static covane::Class* dictionaryClass =
        covane::ClassFromFullName("System.Collections.Generic.Dictionary`2<System.String,System.Object>");
    // An exact class match, which the cast below depends on. List entries can be plain numbers or
    // texts, and those end here.
    if (record == nullptr || record->m_Class != dictionaryClass)
        return nullptr;
    auto* dictionary = static_cast<covane::DictionaryObject*>(record);
    covane::String* name = covane::StringNew(key);
    // The find takes the address of the key reference and gives the entry's index, negative when
    // the key is absent; the same index then reads the values array.
    const int32_t index = covane::DictionaryFind(dictionary, &name);
    return index >= 0 ? covane::ArrayGetObject(dictionary->_values, static_cast<size_t>(index)) : nullptr;
}

// Only a real text is returned, with no conversion: a record with "identifier": 5 gives null, not
// "5".
covane::String* TextMember(covane::Object* record, const char* key)
{
    static covane::Class* stringClass = covane::ClassFromFullName("System.String");
    covane::Object* value = Member(record, key);
    return value != nullptr && value->m_Class == stringClass ? static_cast<covane::String*>(value) : nullptr;
}

// A JSON number: System.Int64 or System.Double; 0 for anything else.
double NumberMember(covane::Object* record, const char* key, int64_t* exact = nullptr)
{
    // The returned double suits percentages; a caller that needs every digit of a whole number
    // passes `exact` and reads that instead.
    static covane::Class* longClass = covane::ClassFromFullName("System.Int64");
    static covane::Class* doubleClass = covane::ClassFromFullName("System.Double");
    covane::Object* value = Member(record, key);
    // Whole numbers reach `exact` without passing through double, which holds integers exactly
    // only up to 2^53: 9007199254740993 stays intact in `exact`, while the returned double becomes
    // 9007199254740992.
    if (value != nullptr && value->m_Class == longClass)
    {
        const int64_t number = *static_cast<int64_t*>(covane::UnboxValue(value));
        if (exact != nullptr)
            *exact = number;
        return static_cast<double>(number);
    }
    // A fractional number is cut toward zero for `exact`, so 12.7 gives 12. A missing or
    // non-numeric member gives 0 in both results, which callers can't tell from a real 0.
    const double number = value != nullptr && value->m_Class == doubleClass ? *static_cast<double*>(covane::UnboxValue(value)) : 0.0;
    if (exact != nullptr)
        *exact = static_cast<int64_t>(number);
    return number;
}

// The answer's records as a typed list, or null when the answer is no JSON
// list (the reader logged why).
template<class Convert>
covane::ListObject* Records(covane::String* json, const char* listClass, Convert convert)
{
    // `listClass` must name the list of the very record type that `convert` makes, because
    // handlers receive the result as that typed list.
    static covane::Class* objectListClass = covane::ClassFromFullName("System.Collections.Generic.List`1<System.Object>");
    covane::Object* parsed = Json::Deserialize(json);
    // A JSON object at the top level, such as {"identifier": "a"}, is refused here just like
    // unreadable text. An empty list passes and gives an empty, non-null result.
    if (parsed == nullptr || parsed->m_Class != objectListClass)
        return nullptr;
    auto* entries = static_cast<covane::ListObject*>(parsed);
    covane::ListObject* records = covane::ListNew(covane::ClassFromFullName(listClass));
    // Every entry yields one record, in the answer's order, even when it is malformed: for
    // [{"identifier": "a", "percentComplete": 50}, 7] the second achievement has a null identifier
    // and 0 percent. Handlers therefore have to expect null texts.
    for (int32_t i = 0; i < entries->_size; ++i)
    {
        covane::Object* record = convert(*static_cast<covane::Object**>(covane::ListElementAddress(entries, i)));
        covane::ListAdd(records, &record);
    }
    return records;
}

// A loaded list raises its event; an answer that is no list raises the
// failure event instead, so the caller retries rather than waiting forever.
void RaiseLoaded(covane::ListObject* records, covane::Delegate* loaded, covane::Delegate* failed)
{
    // Null alone means failure. An empty list counts as loaded, so a player without any scores or
    // achievements does not set off the failure event.
    if (records == nullptr)
        Raise(failed, covane::StringNew(GameServicePlugin::kMalformedAnswer), 1);
    else
        Raise(loaded, records, 1);
}
}

// Either text may be null, as OnCategoryTitlesLoaded passes on whatever TextMember found.
CategoryTitle* CategoryTitle::New(covane::String* identifier, covane::String* title)
{
    auto* record = static_cast<CategoryTitle*>(covane::NewObject(covane::ClassFromFullName(kScriptTypeName)));
    record->identifier = identifier;
    record->title = title;
    return record;
}

// Makes the component the current receiver however it came to exist; if several wake, the last one
// is kept.
void GameServicePlugin::Awake()
{
    s_Receiver = this;
}

// Answered by the return value at once, so no receiver is needed.
bool GameServicePlugin::IsAvailable()
{
    return s_IsAvailable.Get("__Internal::_GameServiceIsAvailable")() != 0;
}

// Receiver() is evaluated as an argument, hence before the native call starts, so the object
// exists even if the answer comes right away.
void GameServicePlugin::Authenticate()
{
    s_Authenticate.Get("__Internal::_GameServiceAuthenticate")(Receiver());
}

// Asks the native side on each call; nothing is remembered here from the PlayerAuthenticated
// event.
bool GameServicePlugin::IsAuthenticated()
{
    return s_IsAuthenticated.Get("__Internal::_GameServiceIsAuthenticated")() != 0;
}

// An empty id is turned into null, leaving callers a single test for having no player. The null
// test has to come before the length is read.
covane::String* GameServicePlugin::GetLocalPlayerId()
{
    covane::String* id = Game::TakeNativeText(s_LocalPlayerId.Get("__Internal::_GameServiceGetLocalPlayerId")());
    return id != nullptr && covane::StringLength(id) > 0 ? id : nullptr;
}

void GameServicePlugin::LoadCategoryTitles()
{
    s_LoadCategoryTitles.Get("__Internal::_GameServiceLoadCategoryTitles")(Receiver());
}

// The native text is held in a local so that the pointer from Get() stays good until the call
// returns.
void GameServicePlugin::LoadScores(covane::String* category)
{
    const Game::NativeText name(category);
    s_LoadScores.Get("__Internal::_GameServiceLoadScores")(Receiver(), name.Get());
}

void GameServicePlugin::LoadAchievements()
{
    s_LoadAchievements.Get("__Internal::_GameServiceLoadAchievements")(Receiver());
}

// Passes no receiver name, so the result of sending a score does not come back as an event. The
// value stays 64 bits wide all the way.
void GameServicePlugin::ReportScore(covane::String* category, int64_t value)
{
    const Game::NativeText name(category);
    s_ReportScore.Get("__Internal::_GameServiceReportScore")(name.Get(), value);
}

// The percent is handed over as given, without clamping, and as with ReportScore no event tells
// the outcome.
void GameServicePlugin::ReportAchievement(covane::String* identifier, float percent)
{
    const Game::NativeText name(identifier);
    s_ReportAchievement.Get("__Internal::_GameServiceReportAchievement")(name.Get(), percent);
}

void GameServicePlugin::ShowLeaderboard(int32_t timeScope)
{
    s_ShowLeaderboard.Get("__Internal::_GameServiceShowLeaderboard")(timeScope);
}

// The event fields outlive any single subscriber, so an object that goes away must remove its
// handler, or the next answer still calls it.
void GameServicePlugin::add_PlayerAuthenticated(GameServiceHandler* handler) { Add(playerAuthenticated, handler); }
void GameServicePlugin::remove_PlayerAuthenticated(GameServiceHandler* handler) { Remove(playerAuthenticated, handler); }
void GameServicePlugin::add_AchievementsLoaded(GameServiceListHandler* handler) { Add(achievementsLoaded, handler); }
void GameServicePlugin::remove_AchievementsLoaded(GameServiceListHandler* handler) { Remove(achievementsLoaded, handler); }
void GameServicePlugin::add_AchievementsFailed(GameServiceTextHandler* handler) { Add(achievementsFailed, handler); }
void GameServicePlugin::remove_AchievementsFailed(GameServiceTextHandler* handler) { Remove(achievementsFailed, handler); }
void GameServicePlugin::add_CategoryTitlesLoaded(GameServiceListHandler* handler) { Add(categoryTitlesLoaded, handler); }
void GameServicePlugin::remove_CategoryTitlesLoaded(GameServiceListHandler* handler) { Remove(categoryTitlesLoaded, handler); }
void GameServicePlugin::add_CategoryTitlesFailed(GameServiceTextHandler* handler) { Add(categoryTitlesFailed, handler); }
void GameServicePlugin::remove_CategoryTitlesFailed(GameServiceTextHandler* handler) { Remove(categoryTitlesFailed, handler); }
void GameServicePlugin::add_ScoresLoaded(GameServiceListHandler* handler) { Add(scoresLoaded, handler); }
void GameServicePlugin::remove_ScoresLoaded(GameServiceListHandler* handler) { Remove(scoresLoaded, handler); }
void GameServicePlugin::add_ScoresFailed(GameServiceTextHandler* handler) { Add(scoresFailed, handler); }
void GameServicePlugin::remove_ScoresFailed(GameServiceTextHandler* handler) { Remove(scoresFailed, handler); }

// The message brings a text that is ignored; handlers of this event take no argument, hence the
// count of 0.
void GameServicePlugin::OnPlayerAuthenticated(covane::String*)
{
    Raise(playerAuthenticated, nullptr, 0);
}

// The percent is read as double and narrowed to float, so both 50 and 37.5 in the JSON are
// accepted. A missing percent becomes 0.
void GameServicePlugin::OnAchievementsLoaded(covane::String* json)
{
    covane::ListObject* records = Records(json, "System.Collections.Generic.List`1<LoadedAchievement>", [](covane::Object* entry) {
        return static_cast<covane::Object*>(LoadedAchievement::New(
            TextMember(entry, "identifier"), static_cast<float>(NumberMember(entry, "percentComplete"))));
    });
    RaiseLoaded(records, achievementsLoaded, achievementsFailed);
}

// Subscribers get the service's own error text here, but kMalformedAnswer when RaiseLoaded raises
// the same event for an unreadable list.
void GameServicePlugin::OnAchievementsFailed(covane::String* error)
{
    Raise(achievementsFailed, error, 1);
}

void GameServicePlugin::OnCategoryTitlesLoaded(covane::String* json)
{
    covane::ListObject* records = Records(json, "System.Collections.Generic.List`1<CategoryTitle>", [](covane::Object* entry) {
        return static_cast<covane::Object*>(CategoryTitle::New(TextMember(entry, "identifier"), TextMember(entry, "title")));
    });
    RaiseLoaded(records, categoryTitlesLoaded, categoryTitlesFailed);
}

void GameServicePlugin::OnCategoryTitlesFailed(covane::String* error)
{
    Raise(categoryTitlesFailed, error, 1);
}

// The score is taken from the `exact` out parameter and the returned double is ignored, so large
// scores keep all their digits. A record without a value scores 0.
void GameServicePlugin::OnScoresLoaded(covane::String* json)
{
    covane::ListObject* records = Records(json, "System.Collections.Generic.List`1<LoadedScore>", [](covane::Object* entry) {
        int64_t value = 0;
        NumberMember(entry, "value", &value);
        return static_cast<covane::Object*>(LoadedScore::New(TextMember(entry, "leaderboardId"), value));
    });
    RaiseLoaded(records, scoresLoaded, scoresFailed);
}

void GameServicePlugin::OnScoresFailed(covane::String* error)
{
    Raise(scoresFailed, error, 1);
}

// Finds the method by name and parameter count alone, so it must be declared to the script runtime
// under that name. The count has to fit the handler class: 0 for GameServiceHandler, 1 for the
// other two. The result is the base type, which the caller casts to the kind the add_ method
// takes.
covane::Delegate* GameServicePlugin::NewHandler(const char* handlerClass, covane::Object* target, const char* method,
    int32_t parameters)
{
    const covane::Method* called = covane::ClassGetMethod(target->m_Class, method, parameters);
    return covane::DelegateNew(covane::ClassFromFullName(handlerClass), target, called);
}

namespace
{
using namespace covane;

// Fields are declared by their C++ names, so renaming a member means changing its row too.
constexpr FieldDef kTitleFields[] = {
    COVANE_FIELD(CategoryTitle, identifier, kFieldPublic),
    COVANE_FIELD(CategoryTitle, title, kFieldPublic),
};
KEMRA_GAME_CLASS(CategoryTitleClass, WithFields(Game::DeclareGameClass("CategoryTitle", "System.Object",
    kTypePublic | kTypeSealed, sizeof(CategoryTitle)), kTitleFields))

KEMRA_GAME_CLASS(GameServiceHandlerClass, Game::DeclareGameClass("GameServiceHandler", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(GameServiceHandler)))
KEMRA_GAME_CLASS(GameServiceListHandlerClass, Game::DeclareGameClass("GameServiceListHandler",
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(GameServiceListHandler)))
KEMRA_GAME_CLASS(GameServiceTextHandlerClass, Game::DeclareGameClass("GameServiceTextHandler",
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(GameServiceTextHandler)))

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(GameServicePlugin, s_Receiver, kFieldPrivate),
    COVANE_STATIC_FIELD(GameServicePlugin, playerAuthenticated, kFieldPrivate),
    COVANE_STATIC_FIELD(GameServicePlugin, achievementsLoaded, kFieldPrivate),
    COVANE_STATIC_FIELD(GameServicePlugin, achievementsFailed, kFieldPrivate),
    COVANE_STATIC_FIELD(GameServicePlugin, categoryTitlesLoaded, kFieldPrivate),
    COVANE_STATIC_FIELD(GameServicePlugin, categoryTitlesFailed, kFieldPrivate),
    COVANE_STATIC_FIELD(GameServicePlugin, scoresLoaded, kFieldPrivate),
    COVANE_STATIC_FIELD(GameServicePlugin, scoresFailed, kFieldPrivate),
};
// The requests and event accessors are static, while the On... answers and Awake are instance
// methods because they are called on the receiver component. A new bridge answer needs a row here
// as well as its method, or the runtime can't find it by name.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(GameServicePlugin, Awake, kMethodPrivate),
    COVANE_METHOD(GameServicePlugin, IsAvailable, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, Authenticate, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, IsAuthenticated, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, GetLocalPlayerId, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, LoadCategoryTitles, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, LoadScores, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, LoadAchievements, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, ReportScore, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, ReportAchievement, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, ShowLeaderboard, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, add_PlayerAuthenticated, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, remove_PlayerAuthenticated, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, add_AchievementsLoaded, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, remove_AchievementsLoaded, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, add_AchievementsFailed, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, remove_AchievementsFailed, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, add_CategoryTitlesLoaded, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, remove_CategoryTitlesLoaded, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, add_CategoryTitlesFailed, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, remove_CategoryTitlesFailed, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, add_ScoresLoaded, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, remove_ScoresLoaded, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, add_ScoresFailed, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, remove_ScoresFailed, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameServicePlugin, OnPlayerAuthenticated, kMethodPublic),
    COVANE_METHOD(GameServicePlugin, OnAchievementsLoaded, kMethodPublic),
    COVANE_METHOD(GameServicePlugin, OnAchievementsFailed, kMethodPublic),
    COVANE_METHOD(GameServicePlugin, OnCategoryTitlesLoaded, kMethodPublic),
    COVANE_METHOD(GameServicePlugin, OnCategoryTitlesFailed, kMethodPublic),
    COVANE_METHOD(GameServicePlugin, OnScoresLoaded, kMethodPublic),
    COVANE_METHOD(GameServicePlugin, OnScoresFailed, kMethodPublic),
};
// The MonoBehaviour base is what lets Receiver() add this class to its holder as a component.
KEMRA_GAME_CLASS(GameServicePluginClass, With(Game::DeclareGameClass("GameServicePlugin", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(GameServicePlugin)), kFields, kMethods))
}
