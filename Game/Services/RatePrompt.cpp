/*
 * Decides when a rating alert is due, shows it through a native call and records the answer; small
 * components beside it open a store, start a measurement service and relay a completion notice.
 * The rating state lives in the preferences under three keys: launches, date of the last showing
 * and a rated flag. Start counts a launch, ShouldShow weighs the three, Show restarts count and
 * date, and OnRateAnswer rewrites the flag. Native functions are fetched by name from slots at the
 * moment of the call.
 */
#include "Game/Services/RatePrompt.h"

#include <cstdio>
#include <string>

#include "Game/GameNative.h"
#include "Platform/ScriptRuntime/DateTime.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/PlayerPrefs.h"

covane::DictionaryObject* RatePrompt::answerCodes = nullptr;

namespace
{
using KemraEngine::PlayerPrefs;

// Used both to create the map and to declare its field. The value type must stay a 32-bit integer,
// because OnRateAnswer reads the value array as int32_t.
constexpr const char* kAnswerMapClass = "System.Collections.Generic.Dictionary`2<System.String,System.Int32>";

// Only kAnswerRemindMe is told apart when an answer is stored; the other two have the same effect.
enum AnswerCode : int32_t
{
    kAnswerShown = 0,
    kAnswerNo = 1,
    kAnswerRemindMe = 2,
};

Game::NativeSlot<void(const char*, const char*, const char*, const char*, const char*, const char*, const char*,
    const char*)>
    s_ShowRateMyApp;
Game::NativeSlot<void()> s_OpenMoreGames;
Game::NativeSlot<void(const char*, const char*, const char*)> s_StartMeasurementCensus;

// Makes the map on the first call and keeps it in the static field; setting that field to null
// makes the next call build a new one.
covane::DictionaryObject* AnswerCodes()
{
    if (RatePrompt::answerCodes == nullptr)
    {
        RatePrompt::answerCodes = static_cast<covane::DictionaryObject*>(covane::NewObject(covane::ClassFromFullName(kAnswerMapClass)));
        const struct
        {
            const char* text;
            int32_t code;
        } entries[] = {{RatePrompt::kAnswerShownText, kAnswerShown}, {"No", kAnswerNo}, {"RemindMe", kAnswerRemindMe}};
        for (const auto& entry : entries)
        {
            // DictionaryAdd takes addresses: of the reference for the key, of the integer itself
            // for the value.
            covane::String* key = covane::StringNew(entry.text);
            covane::DictionaryAdd(RatePrompt::answerCodes, &key, &entry.code);
        }
    }
    return RatePrompt::answerCodes;
}

// A null text becomes an empty one, so a missing preference reaches the date parser as text that
// can be tested.
std::string UTF8(covane::String* text)
{
    return text != nullptr ? covane::StringToUTF8(text) : std::string();
}
}

// Default rules: due after 5 launches or 7 days, whichever comes first. The preference keys are
// per-instance fields, so a component can be given others.
void RatePrompt::Construct()
{
    useLaunchCount = true;
    useDays = true;
    launchThreshold = 5;
    daysThreshold = 7;
    launchCountKey = covane::StringNew(kLaunchCountKey);
    dateKey = covane::StringNew(kDateKey);
    ratedKey = covane::StringNew(kRatedKey);
}

// A missing count reads as 0, so the first launch stores 1. Show sets it back to 0, which makes
// this the number of starts since the last showing.
void RatePrompt::CountLaunch()
{
    PlayerPrefs::SetInt(launchCountKey, PlayerPrefs::GetInt(launchCountKey, 0) + 1);
}

bool RatePrompt::HasRated()
{
    return PlayerPrefs::GetInt(ratedKey, 0) == 1;
}

// The rated flag overrides both rules; after that either rule alone is enough. With a threshold of
// 5, a count of 4 answers false and 5 answers true, unless the days have already elapsed.
bool RatePrompt::ShouldShow()
{
    if (HasRated())
        return false;
    if (DaysElapsed())
        return true;
    if (!useLaunchCount)
        return false;
    return PlayerPrefs::GetInt(launchCountKey, 0) >= launchThreshold;
}

bool RatePrompt::DaysElapsed()
{
    // The stored date is read only when the day rule is on, and a date that
    // does not parse (an edited file) counts as not elapsed: it must not
    // stop every run's end.
    if (!useDays)
        return false;
    const double now = covane::DateTimeNow();
    const std::string stored = UTF8(PlayerPrefs::GetString(dateKey, covane::StringNew(covane::DateTimeToText(now).c_str())));
    const std::optional<double> shown = covane::DateTimeParse(stored);
    if (!shown)
    {
        // A stored text too long for the buffer is cut off by snprintf, not written past its end.
        char text[256];
        std::snprintf(text, sizeof(text), kDateWarning, stored.c_str());
        KemraEngine::Debug::LogWarningMessage(covane::StringNew(text));
        return false;
    }
    // The difference is in seconds: 604800 / 86400 = 7.0 meets a threshold of 7, while six and a
    // half days do not. A clock set back gives a negative number, which stays below any positive
    // threshold.
    return (now - *shown) / kSecondsPerDay >= static_cast<double>(daysThreshold);
}

// Saves the new state before it calls the native alert, so the state holds even if no answer ever
// comes back.
void RatePrompt::Show(covane::String* title, covane::String* message, covane::String* rateText, covane::String* noText,
    covane::String* remindText)
{
    // Restarting both the date and the count makes a player who asks to be reminded wait through a
    // full new period.
    PlayerPrefs::SetString(dateKey, covane::StringNew(covane::DateTimeToText(covane::DateTimeNow()).c_str()));
    PlayerPrefs::SetInt(launchCountKey, 0);
    // Recorded as if it were an answer, this sets the rated flag to 1 at once. Only a later
    // RemindMe puts it back to 0.
    OnRateAnswer(covane::StringNew(kAnswerShownText));
    // These locals stay in scope across the native call, which receives bare character pointers
    // from them.
    const Game::NativeText store(appStoreId);
    const Game::NativeText titleText(title);
    const Game::NativeText messageText(message);
    const Game::NativeText remind(remindText);
    const Game::NativeText no(noText);
    const Game::NativeText rate(rateText);
    // The object's name and the method name go along to say where the answer belongs, so
    // kAnswerMethod must match the registered name of OnRateAnswer.
    const Game::NativeText objectName(get_gameObject()->get_name());
    const Game::NativeText method(covane::StringNew(kAnswerMethod));
    // The button texts go in the order remind, no, rate, the reverse of Show's own parameters. All
    // arguments have the same type, so the compiler would not notice a swap.
    s_ShowRateMyApp.Get("__Internal::_ShowRateMyApp")(store.Get(), titleText.Get(), messageText.Get(), remind.Get(),
        no.Get(), rate.Get(), objectName.Get(), method.Get());
}

// Serves both Show's own call and the answer from the alert.
void RatePrompt::OnRateAnswer(covane::String* answer)
{
    if (KemraEngine::Debug::get_isDebugBuild())
        KemraEngine::Debug::Log(answer);
    if (answer == nullptr)
        return;
    covane::DictionaryObject* codes = AnswerCodes();
    const int32_t index = covane::DictionaryFind(codes, &answer);
    // An answer that is not in the map leaves the flag as it is, which after Show is 1.
    if (index < 0)
        return;
    // The found index also addresses the value array. RemindMe has code 2 and stores 0; No has
    // code 1 and stores 1; Shown has code 0 and stores 1.
    const int32_t code = reinterpret_cast<int32_t*>(covane::ArrayElements(codes->_values))[index];
    PlayerPrefs::SetInt(ratedKey, code == kAnswerRemindMe ? 0 : 1);
}

void MoreGamesLauncher::Open()
{
    s_OpenMoreGames.Get("__Internal::_OpenMoreGames")();
}

void MeasurementStarter::Start()
{
    // Keeps the whole game object across scene loads, including any other components on it.
    KemraEngine::Object::DontDestroyOnLoad(get_gameObject());
    const Game::NativeText name(appName);
    const Game::NativeText customer(customerId);
    const Game::NativeText secret(publisherSecret);
    s_StartMeasurementCensus.Get("__Internal::_StartMeasurementCensus")(name.Get(), customer.Get(), secret.Get());
}

// The message is ignored, and without a handler the notice is dropped.
void NativeCompletionStub::NotifyCompleted(covane::String*)
{
    if (completed == nullptr)
        return;
    // The delegate hands back an exception through the pointer; raising it here passes it on to
    // the caller instead of losing it.
    covane::Object* exception = nullptr;
    covane::DelegateInvoke(completed, nullptr, 0, &exception);
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
}

namespace
{
using namespace covane;

// answerCodes is spelled out by hand so that its entry can carry the full generic class name.
constexpr FieldDef kPromptFields[] = {
    COVANE_FIELD(RatePrompt, appStoreId, kFieldPublic),
    COVANE_FIELD(RatePrompt, useLaunchCount, kFieldPublic),
    COVANE_FIELD(RatePrompt, useDays, kFieldPublic),
    COVANE_FIELD(RatePrompt, launchThreshold, kFieldPublic),
    COVANE_FIELD(RatePrompt, daysThreshold, kFieldPublic),
    COVANE_FIELD(RatePrompt, launchCountKey, kFieldPublic),
    COVANE_FIELD(RatePrompt, dateKey, kFieldPublic),
    COVANE_FIELD(RatePrompt, ratedKey, kFieldPublic),
    ::covane::FieldDef{"answerCodes", kAnswerMapClass, 0, static_cast<uint16_t>(kFieldPrivate | kFieldStatic),
        &RatePrompt::answerCodes, nullptr},
};
constexpr MethodDef kPromptMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &RatePrompt::Construct, kMethodPublic),
    COVANE_METHOD(RatePrompt, Start, kMethodPrivate),
    COVANE_METHOD(RatePrompt, CountLaunch, kMethodPublic),
    COVANE_METHOD(RatePrompt, HasRated, kMethodPublic),
    COVANE_METHOD(RatePrompt, ShouldShow, kMethodPublic),
    COVANE_METHOD(RatePrompt, DaysElapsed, kMethodPublic),
    COVANE_METHOD(RatePrompt, Show, kMethodPublic),
    COVANE_METHOD(RatePrompt, OnRateAnswer, kMethodPublic),
};
KEMRA_GAME_CLASS(RatePromptClass, With(Game::DeclareGameClass("RatePrompt", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(RatePrompt)), kPromptFields, kPromptMethods))

constexpr MethodDef kLauncherMethods[] = {COVANE_METHOD(MoreGamesLauncher, Open, kMethodPublic | kMethodStatic)};
// This class has no fields of its own, so it registers only methods.
KEMRA_GAME_CLASS(MoreGamesLauncherClass, WithMethods(Game::DeclareGameClass("MoreGamesLauncher",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(MoreGamesLauncher)), kLauncherMethods))

constexpr FieldDef kStarterFields[] = {
    COVANE_FIELD(MeasurementStarter, appName, kFieldPublic),
    COVANE_FIELD(MeasurementStarter, customerId, kFieldPublic),
    COVANE_FIELD(MeasurementStarter, publisherSecret, kFieldPublic),
};
constexpr MethodDef kStarterMethods[] = {COVANE_METHOD(MeasurementStarter, Start, kMethodPrivate)};
KEMRA_GAME_CLASS(MeasurementStarterClass, With(Game::DeclareGameClass("MeasurementStarter",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(MeasurementStarter)), kStarterFields,
    kStarterMethods))

KEMRA_GAME_CLASS(CompletionHandlerClass, Game::DeclareGameClass("NativeCompletionStub/CompletionHandler",
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(NativeCompletionStub::CompletionHandler)))
constexpr FieldDef kStubFields[] = {
    COVANE_FIELD_TYPED(NativeCompletionStub, completed, "NativeCompletionStub/CompletionHandler",
        kFieldPublic | kFieldNotSerialized),
};
constexpr MethodDef kStubMethods[] = {
    COVANE_METHOD(NativeCompletionStub, SetHandler, kMethodPublic),
    COVANE_METHOD(NativeCompletionStub, NotifyCompleted, kMethodPublic),
    COVANE_METHOD(NativeCompletionStub, NotifyStarted, kMethodPublic),
    COVANE_METHOD(NativeCompletionStub, NotifyFailed, kMethodPublic),
    COVANE_METHOD(NativeCompletionStub, NotifyCancelled, kMethodPublic),
};
// The completed field is marked as not serialized, so a handler has to be set at run time through
// SetHandler.
KEMRA_GAME_CLASS(NativeCompletionStubClass, With(Game::DeclareGameClass("NativeCompletionStub",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(NativeCompletionStub)), kStubFields,
    kStubMethods))
}
