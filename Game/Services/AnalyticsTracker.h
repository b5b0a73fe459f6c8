#pragma once

#include "Game/GameAssembly.h"
#include "Game/Services/AnalyticsCollections.h"

// One event held back while a run is played.
struct AnalyticsQueuedEvent : covane::Object
{
    static constexpr const char* kScriptTypeName = "AnalyticsQueuedEvent";

    covane::String* name;
    ParameterList* parameters;

    static AnalyticsQueuedEvent* New(covane::String* eventName, ParameterList* eventParameters);
};

struct EventQueue : covane::ListObject
{
    static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<AnalyticsQueuedEvent>";
};

// The game's analytics front: builds each event's ordered parameters with
// the identifying values (profile tag, game-service player, objective level)
// and sends it at once, or queues game and menu events while a run is played
// (at most queueLimit of them) until no run is active. Also the link alert,
// which opens a web address when the player confirms. Main thread only.
struct AnalyticsTracker : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AnalyticsTracker";

    static constexpr const char* KeyTag = "tag";
    static constexpr const char* KeyPlayerId = "player_id";
    static constexpr const char* KeyObjectiveLevel = "objective_level";
    static constexpr const char* KeyCoins = "coins";
    static constexpr const char* KeyProfileLevel = "profile_level";
    static constexpr const char* KeyButton = "button";
    static constexpr const char* KeyButtonDetail = "button_detail";
    static constexpr const char* KeyKind = "kind";
    static constexpr const char* KeyAmount = "amount";
    static constexpr const char* KeyName = "name";
    static constexpr const char* KeyLabel = "label";
    static constexpr const char* KeyCategory = "category";
    static constexpr const char* KeyBalance = "balance";
    static constexpr const char* KeyAction = "action";
    static constexpr const char* KeyValue = "value";
    static constexpr const char* KeyScreenFirst = "screen_1";
    static constexpr const char* KeyScreenSecond = "screen_2";
    static constexpr const char* KeyScreenThird = "screen_3";
    static constexpr const char* KeyScreenFourth = "screen_4";
    static constexpr const char* KeyReservedA = "reserved_a";
    static constexpr const char* KeyReservedB = "reserved_b";
    static constexpr const char* KeyReservedC = "reserved_c";
    static constexpr const char* KeyReservedD = "reserved_d";
    static constexpr const char* KeyReservedE = "reserved_e";

    static constexpr const char* EventLaunch = "launch";
    static constexpr const char* EventButton = "button_press";
    static constexpr const char* EventValue = "economy";
    static constexpr const char* EventGame = "game";
    static constexpr const char* EventScreen = "screen_view";

    static constexpr const char* TextDefaultPlayerId = "anonymous";
    static constexpr const char* TextCoinsPrefix = "coins:";
    static constexpr const char* TextValueKind = "coins";

    static constexpr const char* LinkAlertTitle = "LinkAlertTitle";
    static constexpr const char* LinkAlertMessage = "LinkAlertMessage";
    static constexpr const char* LinkAlertCancel = "LinkAlertCancel";
    static constexpr const char* LinkAlertConfirm = "LinkAlertConfirm";

    static constexpr int32_t kQueueCapacity = 50;
    static constexpr int32_t kListCapacity = 15;

    static bool launchLogged;
    static EventQueue* queue;
    static int32_t queueLimit;
    static covane::String* pendingLinkUrl;
    static covane::String* linkConfirmText;

    // Sent at once.
    static void LogCoinsEvent();
    static void LogButtonEvent(covane::String* buttonName, covane::String* detail);
    static void LogValueEvent(int32_t amount, covane::String* name, covane::String* label, covane::String* category,
        int32_t balance);
    static void LogScreenEvent(covane::String* first, covane::String* second, covane::String* third,
        covane::String* fourth);
    // Queued while a run is played.
    static void LogGameEvent(covane::String* category, covane::String* action, covane::String* label,
        covane::String* value);
    static void LogMenuEvent(covane::String* eventName);

    static void Enqueue(covane::String* name, ParameterList* parameters);
    // Sends the queued events in order. Each leaves the queue before it is
    // sent: an event whose sending raises is dropped and the error goes on to
    // the caller, while the ones after it wait for the next flush.
    static void Flush();
    // Whether logging is on now: false once analytics has been switched off
    // (a launch or button event was sent), and false while a run is played.
    static bool ShouldLogLaunch();
    static bool SetEnabled() { return ShouldLogLaunch(); }
    static covane::String* GetPlayerId();

    static void OpenLinkWithAlert(covane::String* url);
    static void OnLinkAlertButton(covane::String* pressedTitle);

    // The state the class starts with (tests start each case from it).
    static void ResetState();
    static EventQueue* Queue();
};
