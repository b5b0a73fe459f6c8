#pragma once

#include "Game/GameAssembly.h"

// The native services the game starts from script components: the rating
// prompt (due from counters in the preferences, shown as a native
// three-button alert), the cross-promotion store, the audience-measurement
// start-up and the stub through which the run is told that something
// finished.

// Asks the player to rate the game after enough launches or days.
struct RatePrompt : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "RatePrompt";
    static constexpr const char* kLaunchCountKey = "RateLaunchCount";
    static constexpr const char* kDateKey = "RateLastShown";
    static constexpr const char* kRatedKey = "RateDone";
    static constexpr const char* kAnswerShownText = "Shown";
    static constexpr const char* kAnswerMethod = "OnRateAnswer";
    static constexpr const char* kDateWarning = "RatePrompt: the stored date '%s' is no date; the days have not elapsed";
    static constexpr double kSecondsPerDay = 86400.0;

    covane::String* appStoreId;
    bool useLaunchCount;
    bool useDays;
    int32_t launchThreshold;
    int32_t daysThreshold;
    covane::String* launchCountKey;
    covane::String* dateKey;
    covane::String* ratedKey;

    // Answer text to answer code, made on the first answer.
    static covane::DictionaryObject* answerCodes;

    void Construct();
    void Start() { CountLaunch(); }
    void CountLaunch();
    bool HasRated();
    bool ShouldShow();
    bool DaysElapsed();
    void Show(covane::String* title, covane::String* message, covane::String* rateText, covane::String* noText,
        covane::String* remindText);
    void OnRateAnswer(covane::String* answer);
};

// Opens the cross-promotion store over the game.
struct MoreGamesLauncher : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MoreGamesLauncher";

    static void Open();
};

// Starts the audience-measurement service once; survives scene loads. Its
// three settings are the service's credentials: never shown or logged.
struct MeasurementStarter : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MeasurementStarter";

    covane::String* appName;
    covane::String* customerId;
    covane::String* publisherSecret;

    void Start();
};

// Receives the platform's completion notices and calls `completed`.
struct NativeCompletionStub : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "NativeCompletionStub";

    struct CompletionHandler : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "NativeCompletionStub/CompletionHandler";
    };

    CompletionHandler* completed;

    void SetHandler(CompletionHandler* value) { completed = value; }
    void NotifyCompleted(covane::String* message);
    // Notices of the platform that the game does not act on.
    void NotifyStarted(covane::String*) {}
    void NotifyFailed(covane::String*) {}
    void NotifyCancelled(covane::String*) {}
};
