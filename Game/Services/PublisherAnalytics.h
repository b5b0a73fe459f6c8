#pragma once

#include "Game/GameAssembly.h"
#include "Game/Services/AnalyticsCollections.h"

// The library's constant texts. Init overwrites the platform pair with the
// two texts the facade passes on.
struct PublisherAnalyticsConstants : covane::Object
{
    static constexpr const char* kScriptTypeName = "PublisherAnalyticsConstants";
    static constexpr const char* kFixedEventNameA = "session_summary";
    static constexpr const char* kFixedEventNameB = "device_profile";

    static covane::String* sdkPlatform;
    static covane::String* sdkVersion;
};

// The back end's twelve operations, in slot order: Init, LogSimpleEvent,
// LogAppStart, OnResume, OnPause, OnQuit, LogFixedEventA, LogFixedEventB,
// LogEvent, Flush, SetDebugLogging, SetCanUseNetwork.
struct IPublisherAnalyticsBackEnd : covane::Object
{
    static constexpr const char* kScriptTypeName = "IPublisherAnalyticsBackEnd";
};

// The back end of this platform: each operation is one call of the native
// analytics bridge, every text a fresh UTF-8 copy freed after the call.
struct PublisherAnalyticsBinding : covane::Object
{
    static constexpr const char* kScriptTypeName = "PublisherAnalyticsBinding";

    void Init(KemraEngine::Object* owner, covane::String* key, covane::String* secret);
    void LogSimpleEvent(covane::String* name);
    void LogAppStart();
    void OnResume() {}
    void OnPause() {}
    void OnQuit() {}
    void LogFixedEventA(ParameterMap* parameters);
    void LogFixedEventB(ParameterMap* parameters);
    void LogEvent(covane::String* name, ParameterMap* parameters);
    void Flush();
    void SetDebugLogging(bool on);
    void SetCanUseNetwork(bool on);
};

// The process-wide facade of the publisher's analytics: credentials and the
// operations, each echoed (while debug logging is on) and forwarded to the
// back end. Main thread only.
struct PublisherAnalytics : covane::Object
{
    static constexpr const char* kScriptTypeName = "PublisherAnalytics";
    static constexpr const char* TextInitArgumentsInvalid =
        "PublisherAnalytics: Init needs an owner, a key, a secret and the library's two texts";
    // The two library texts Init passes on.
    static constexpr const char* kInitTextA = "ios-native";
    static constexpr const char* kInitTextB = "binding-2";

    covane::Object* backEnd;
    covane::String* appKey;
    covane::String* appSecret;

    static PublisherAnalytics* s_Instance;

    void Construct();
    static PublisherAnalytics* get_Instance();
    void Init(KemraEngine::Object* owner, covane::String* key, covane::String* secret);
    // ArgumentException (TextInitArgumentsInvalid) for a null owner or a null
    // or empty text, storing nothing and calling no bridge.
    void InitWithConstants(KemraEngine::Object* owner, covane::String* key, covane::String* secret,
        covane::String* textA, covane::String* textB);
    void LogSimpleEvent(covane::String* name);
    void LogAppStart();
    void OnResume();
    void OnPause();
    void OnQuit();
    void LogFixedEventA(ParameterMap* parameters);
    void LogFixedEventB(ParameterMap* parameters);
    // Nothing for a null name or map.
    void LogEvent(covane::String* name, ParameterMap* parameters);
    void Flush();
    void SetDebugLogging(bool on);
    bool IsDebugLogging();
    void SetCanUseNetwork(bool on);
    bool CanUseNetwork();
    covane::String* get_appKey() { return appKey; }
    void set_appKey(covane::String* value) { appKey = value; }
    covane::String* get_appSecret() { return appSecret; }
    void set_appSecret(covane::String* value) { appSecret = value; }
};
