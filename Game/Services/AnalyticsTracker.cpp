/*
 * Builds analytics events as ordered key/value lists and hands them to AnalyticsHelper, either
 * directly or through a queue that holds game and menu events back during a run. The state is
 * static and shared: launchLogged opens the way for value and game events, and the queue empties
 * when Enqueue finds no active run or when Flush is called. Player ids and the run state come from
 * RunController, profile values from ProfileStore. A separate pair of methods shows a link alert
 * and handles its answer, with the address kept in a static in between.
 */
#include "Game/Services/AnalyticsTracker.h"

#include <string>

#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Services/AnalyticsHelper.h"
#include "Game/Services/NativeAlert.h"
#include "Game/UIKit/Localization.h"
#include "ScriptAPI/core/Application.h"

// LogCoinsEvent and LogButtonEvent set this. Until then LogValueEvent and LogGameEvent do nothing,
// and afterwards ShouldLogLaunch answers false.
bool AnalyticsTracker::launchLogged = false;
EventQueue* AnalyticsTracker::queue = nullptr;
// Enqueue compares against this variable, while kQueueCapacity also sets the list's initial room,
// so changing the limit does not resize the list.
int32_t AnalyticsTracker::queueLimit = AnalyticsTracker::kQueueCapacity;
covane::String* AnalyticsTracker::pendingLinkUrl = nullptr;
covane::String* AnalyticsTracker::linkConfirmText = nullptr;

namespace
{
[[noreturn]] void RaiseNullReference()
{
    covane::RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
}

// The capacity is initial room and not a limit: the list grows when more is added. LogValueEvent
// asks for 15 and adds 10 entries.
ParameterList* NewParameters(int32_t capacity = 0)
{
    static covane::Class* klass = covane::ClassFromFullName(ParameterList::kScriptTypeName);
    return static_cast<ParameterList*>(covane::ListNewWithCapacity(klass, capacity));
}

void Add(ParameterList* parameters, const char* key, covane::String* value)
{
    AnalyticsParameter* parameter = AnalyticsParameter::New(covane::StringNew(key), value);
    covane::ListAdd(parameters, &parameter);
}

covane::String* Text(const char* text)
{
    return covane::StringNew(text);
}

covane::String* Decimal(int64_t value)
{
    return covane::StringNew(std::to_string(value).c_str());
}

// For callers that treat a missing profile as an error; the coins, button, value and game events
// test HasInstance themselves and return quietly instead.
ProfileStore& ProfileOrRaise()
{
    if (!ProfileStore::HasInstance())
        RaiseNullReference();
    return *ProfileStore::Instance;
}

// The engine's live test is used, so a destroyed controller raises here just as a null one does.
RunController& RunOrRaise()
{
    if (!KemraEngine::Object::op_Implicit(RunController::Instance))
        RaiseNullReference();
    return *RunController::Instance;
}

covane::String* ObjectiveLevel(ProfileStore& profile)
{
    return Decimal(profile.GetObjectiveLevel(ProfileSelection::GetCurrentProfileId()));
}

bool IsNullOrEmpty(covane::String* text)
{
    return text == nullptr || covane::StringLength(text) == 0;
}

// Adding and removing the handler both go through here, so the two name the same class and method.
AlertButtonHandler* LinkAlertHandler()
{
    return NativeAlert::NewHandler(AnalyticsTracker::kScriptTypeName, "OnLinkAlertButton");
}
}

// The entry keeps the list it is given, not a copy. Values such as the objective level were turned
// into text when the event was logged, so a delayed event still reports that moment.
AnalyticsQueuedEvent* AnalyticsQueuedEvent::New(covane::String* eventName, ParameterList* eventParameters)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    AnalyticsQueuedEvent* entry = static_cast<AnalyticsQueuedEvent*>(covane::NewObject(klass));
    entry->name = eventName;
    entry->parameters = eventParameters;
    return entry;
}

// The list is made on first use, and again on the next use after ResetState has cleared the
// pointer.
EventQueue* AnalyticsTracker::Queue()
{
    if (queue == nullptr)
    {
        static covane::Class* klass = covane::ClassFromFullName(EventQueue::kScriptTypeName);
        queue = static_cast<EventQueue*>(covane::ListNewWithCapacity(klass, kQueueCapacity));
    }
    return queue;
}

// Without a profile nothing is sent and launchLogged stays as it was. With one, a live
// RunController is needed too, because GetPlayerId raises without it.
void AnalyticsTracker::LogCoinsEvent()
{
    if (!ProfileStore::HasInstance())
        return;
    ProfileStore& profile = *ProfileStore::Instance;
    const int32_t profileId = ProfileSelection::GetCurrentProfileId();
    ParameterList* parameters = NewParameters();
    Add(parameters, KeyTag, profile.analyticsTag);
    Add(parameters, KeyPlayerId, GetPlayerId());
    Add(parameters, KeyReservedA, Text(""));
    Add(parameters, KeyReservedB, Text(""));
    Add(parameters, KeyObjectiveLevel, ObjectiveLevel(profile));
    // The amount is sent as prefixed text: 120 coins become "coins:120".
    Add(parameters, KeyCoins, Text((std::string(TextCoinsPrefix) + std::to_string(profile.GetCoins(profileId))).c_str()));
    Add(parameters, KeyReservedC, Text(""));
    Add(parameters, KeyProfileLevel, Decimal(profile.GetProfileLevel(profileId)));
    AnalyticsHelper::LogEvent(Text(EventLaunch), parameters);
    // Set after LogEvent returns, so an exception while sending leaves value and game events still
    // held off.
    launchLogged = true;
}

void AnalyticsTracker::LogButtonEvent(covane::String* buttonName, covane::String* detail)
{
    if (!ProfileStore::HasInstance())
        return;
    ParameterList* parameters = NewParameters();
    Add(parameters, KeyTag, ProfileStore::Instance->analyticsTag);
    Add(parameters, KeyPlayerId, GetPlayerId());
    Add(parameters, KeyButton, buttonName);
    Add(parameters, KeyButtonDetail, detail);
    AnalyticsHelper::LogEvent(Text(EventButton), parameters);
    launchLogged = true;
}

// Goes out directly even during a run, unlike LogGameEvent, so it can reach the publisher ahead of
// game events that were logged earlier and are still queued.
void AnalyticsTracker::LogValueEvent(int32_t amount, covane::String* name, covane::String* label,
    covane::String* category, int32_t balance)
{
    if (!launchLogged || !ProfileStore::HasInstance())
        return;
    ProfileStore& profile = *ProfileStore::Instance;
    ParameterList* parameters = NewParameters(kListCapacity);
    Add(parameters, KeyTag, profile.analyticsTag);
    Add(parameters, KeyPlayerId, GetPlayerId());
    Add(parameters, KeyKind, Text(TextValueKind));
    Add(parameters, KeyAmount, Decimal(amount));
    Add(parameters, KeyName, name);
    Add(parameters, KeyLabel, label);
    Add(parameters, KeyReservedD, Text(""));
    Add(parameters, KeyCategory, category);
    Add(parameters, KeyBalance, Decimal(balance));
    Add(parameters, KeyObjectiveLevel, ObjectiveLevel(profile));
    AnalyticsHelper::LogEvent(Text(EventValue), parameters);
}

// Needs neither a profile nor launchLogged, and carries no profile tag; a live RunController is
// still required for the player id.
void AnalyticsTracker::LogScreenEvent(covane::String* first, covane::String* second, covane::String* third,
    covane::String* fourth)
{
    ParameterList* parameters = NewParameters();
    Add(parameters, KeyPlayerId, GetPlayerId());
    Add(parameters, KeyScreenFirst, first);
    Add(parameters, KeyScreenSecond, second);
    // The last two values are tested separately, so a key can be skipped in the middle: an empty
    // third with a filled fourth sends screen_1, screen_2 and screen_4.
    if (!IsNullOrEmpty(third))
        Add(parameters, KeyScreenThird, third);
    if (!IsNullOrEmpty(fourth))
        Add(parameters, KeyScreenFourth, fourth);
    AnalyticsHelper::LogEvent(Text(EventScreen), parameters);
}

void AnalyticsTracker::LogGameEvent(covane::String* category, covane::String* action, covane::String* label,
    covane::String* value)
{
    if (!launchLogged || !ProfileStore::HasInstance())
        return;
    ProfileStore& profile = *ProfileStore::Instance;
    ParameterList* parameters = NewParameters(kListCapacity);
    Add(parameters, KeyTag, profile.analyticsTag);
    Add(parameters, KeyPlayerId, GetPlayerId());
    Add(parameters, KeyCategory, category);
    Add(parameters, KeyAction, action);
    // The label travels under KeyName here, whereas LogValueEvent puts its label under KeyLabel
    // and its name under KeyName.
    Add(parameters, KeyName, label);
    Add(parameters, KeyValue, value);
    Add(parameters, KeyObjectiveLevel, ObjectiveLevel(profile));
    Add(parameters, KeyReservedE, Text(""));
    Enqueue(Text(EventGame), parameters);
}

// Not held back by launchLogged, and a missing profile raises instead of dropping the event.
void AnalyticsTracker::LogMenuEvent(covane::String* eventName)
{
    ProfileStore& profile = ProfileOrRaise();
    ParameterList* parameters = NewParameters();
    Add(parameters, KeyTag, profile.analyticsTag);
    Add(parameters, KeyPlayerId, GetPlayerId());
    Enqueue(eventName, parameters);
}

void AnalyticsTracker::Enqueue(covane::String* name, ParameterList* parameters)
{
    RunController& run = RunOrRaise();
    // A run holds events back while running is true and finished is false; a finished run counts
    // as over even if running is still set.
    const bool flushNow = !run.running || run.finished;
    EventQueue* events = Queue();
    // The limit applies while events are being held. With 50 queued and a limit of 50, another
    // event during the run is dropped; once the run is over it joins as the 51st, and all 51 go
    // out in the order they were logged.
    if (flushNow || events->_size < queueLimit)
    {
        AnalyticsQueuedEvent* entry = AnalyticsQueuedEvent::New(name, parameters);
        covane::ListAdd(events, &entry);
    }
    if (flushNow)
        Flush();
}

void AnalyticsTracker::Flush()
{
    EventQueue* events = Queue();
    // The size is read again on each pass and the front entry is taken, so the loop ends when the
    // queue is empty, including any entries added during sending.
    while (events->_size > 0)
    {
        AnalyticsQueuedEvent* entry = *static_cast<AnalyticsQueuedEvent**>(covane::ListElementAddress(events, 0));
        // Off the queue before it is sent: one that fails must not go out
        // again with every later flush.
        covane::ListRemoveAt(events, 0);
        if (entry == nullptr)
            RaiseNullReference();
        AnalyticsHelper::LogEvent(entry->name, entry->parameters);
    }
}

// With launchLogged set the answer comes without touching RunController; before that, a missing
// controller raises.
bool AnalyticsTracker::ShouldLogLaunch()
{
    if (launchLogged)
        return false;
    RunController& run = RunOrRaise();
    return !run.running || run.finished;
}

// A null or empty id from the controller becomes TextDefaultPlayerId, so the events built here
// carry some text under KeyPlayerId.
covane::String* AnalyticsTracker::GetPlayerId()
{
    covane::String* id = RunOrRaise().GetLocalPlayerId();
    return IsNullOrEmpty(id) ? Text(TextDefaultPlayerId) : id;
}

void AnalyticsTracker::OpenLinkWithAlert(covane::String* url)
{
    NativeAlert::add_ButtonPressed(LinkAlertHandler());
    Localization* texts = Localization::get_Instance();
    if (texts == nullptr)
        RaiseNullReference();
    covane::String* title = texts->Get(Text(LinkAlertTitle));
    covane::String* message = texts->Get(Text(LinkAlertMessage));
    covane::String* cancel = texts->Get(Text(LinkAlertCancel));
    covane::String* confirm = texts->Get(Text(LinkAlertConfirm));
    // The alert reports the title of the pressed button and not its position, so the translated
    // confirm text is kept for OnLinkAlertButton to compare with.
    linkConfirmText = confirm;
    pendingLinkUrl = url;
    covane::Array* buttons = covane::ArrayNew(covane::ClassFromFullName("System.String"), 2);
    // Confirm is placed first and cancel second; the comparison by title does not depend on this
    // order.
    covane::ArraySetObject(buttons, 0, confirm);
    covane::ArraySetObject(buttons, 1, cancel);
    NativeAlert::Show(title, message, buttons);
}

void AnalyticsTracker::OnLinkAlertButton(covane::String* pressedTitle)
{
    // Removed before the answer is examined, so confirm and cancel both end the subscription made
    // for this alert.
    NativeAlert::remove_ButtonPressed(LinkAlertHandler());
    // Any title other than the confirm text opens nothing. The address then stays stored until the
    // next alert replaces it or ResetState clears it.
    if (!covane::StringEquals(pressedTitle, linkConfirmText) || pendingLinkUrl == nullptr)
        return;
    covane::String* url = pendingLinkUrl;
    // Cleared before opening, so a repeated confirm finds null and does not open the same address
    // twice.
    pendingLinkUrl = nullptr;
    KemraEngine::Application::OpenURL(url);
}

// Events still queued are discarded, not sent. AnalyticsHelper::ready is separate and keeps its
// value.
void AnalyticsTracker::ResetState()
{
    launchLogged = false;
    queue = nullptr;
    queueLimit = kQueueCapacity;
    pendingLinkUrl = nullptr;
    linkConfirmText = nullptr;
}

namespace
{
using namespace covane;

constexpr FieldDef kEventFields[] = {
    COVANE_FIELD(AnalyticsQueuedEvent, name, kFieldPublic),
    COVANE_FIELD(AnalyticsQueuedEvent, parameters, kFieldPublic),
};
KEMRA_GAME_CLASS(AnalyticsQueuedEventClass, WithFields(Game::DeclareGameClass("AnalyticsQueuedEvent", "System.Object",
    kTypePublic, sizeof(AnalyticsQueuedEvent)), kEventFields))

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(AnalyticsTracker, launchLogged, kFieldPrivate),
    COVANE_STATIC_FIELD(AnalyticsTracker, queue, kFieldPrivate),
    COVANE_STATIC_FIELD(AnalyticsTracker, queueLimit, kFieldPrivate),
    COVANE_STATIC_FIELD(AnalyticsTracker, pendingLinkUrl, kFieldPrivate),
    COVANE_STATIC_FIELD(AnalyticsTracker, linkConfirmText, kFieldPrivate),
};
// LinkAlertHandler refers to OnLinkAlertButton by a text name, so renaming that method means
// changing this row and that text together. Queue and ResetState have no row and are for C++
// callers.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(AnalyticsTracker, LogCoinsEvent, kMethodPublic),
    COVANE_METHOD(AnalyticsTracker, LogButtonEvent, kMethodPublic),
    COVANE_METHOD(AnalyticsTracker, LogValueEvent, kMethodPublic),
    COVANE_METHOD(AnalyticsTracker, LogScreenEvent, kMethodPublic),
    COVANE_METHOD(AnalyticsTracker, LogGameEvent, kMethodPublic),
    COVANE_METHOD(AnalyticsTracker, LogMenuEvent, kMethodPublic),
    COVANE_METHOD(AnalyticsTracker, Enqueue, kMethodPrivate),
    COVANE_METHOD(AnalyticsTracker, Flush, kMethodPublic),
    COVANE_METHOD(AnalyticsTracker, ShouldLogLaunch, kMethodPublic),
    COVANE_METHOD(AnalyticsTracker, SetEnabled, kMethodPublic),
    COVANE_METHOD(AnalyticsTracker, GetPlayerId, kMethodPublic),
    COVANE_METHOD(AnalyticsTracker, OpenLinkWithAlert, kMethodPublic),
    COVANE_METHOD(AnalyticsTracker, OnLinkAlertButton, kMethodPublic),
};
KEMRA_GAME_CLASS(AnalyticsTrackerClass, With(Game::DeclareGameClass("AnalyticsTracker", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AnalyticsTracker)), kFields, kMethods))
}
