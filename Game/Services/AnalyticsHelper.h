#pragma once

#include "Game/GameAssembly.h"
#include "Game/Services/AnalyticsCollections.h"

// One key/value parameter of an analytics event (the tracker's values are
// all texts).
struct AnalyticsParameter : covane::Object
{
    static constexpr const char* kScriptTypeName = "AnalyticsParameter";

    covane::String* key;
    covane::Object* value;

    void Construct(covane::String* parameterKey, covane::Object* parameterValue);
    covane::String* GetKey() { return key; }
    covane::Object* GetValue() { return value; }
    static AnalyticsParameter* New(covane::String* parameterKey, covane::Object* parameterValue);
};

// Hands the tracker's events to the publisher's analytics once its
// component has started, and wraps the plug-in's contextual-event and
// device calls.
struct AnalyticsHelper : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AnalyticsHelper";
    static constexpr const char* TextHelperNotReady = "AnalyticsHelper: an event came before start-up and is dropped";

    static bool ready;

    void Start() { MarkReady(); }
    static void MarkReady();
    // Before start-up the event is dropped (with TextHelperNotReady as an
    // error in development builds).
    static void LogEvent(covane::String* name, ParameterList* parameters);
    // A repeated key raises ArgumentException; a null list NullReferenceException.
    static void SendToPublisher(covane::String* name, ParameterList* parameters);

    static void InitWithAppKey(covane::String* key, covane::String* secret);
    static void OpenContextualEvent(covane::String* name);
    static void AddKeyValueToContextualEvent(covane::String* key, covane::String* value);
    static void CloseAndLogContextualEvent();
    static covane::String* GetDeviceUuid();
    // Null when the bundle has no version.
    static covane::String* GetAppVersion();
};
