#pragma once

#include "Game/GameAssembly.h"

// The script side of the platform's alert service: shows a native alert
// (title, message, ordered button titles) through the plug-in bridge, and
// raises its button event with the pressed button's title when the
// platform answers (a message to the receiver object, delivered in a later
// frame on the main thread).
struct AlertButtonHandler : covane::Delegate
{
    static constexpr const char* kScriptTypeName = "AlertButtonHandler";
};

struct NativeAlert : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "NativeAlert";
    // The receiver's game object and the method the platform answers.
    static constexpr const char* kReceiverName = "NativeAlert";
    static constexpr const char* kAnswerMethod = "OnAlertButton";

    static NativeAlert* s_Receiver;
    static AlertButtonHandler* buttonPressed;

    void Awake();
    // Makes the receiver when none is there (on an object that survives
    // scene loads), then asks the bridge. A null title or message is the
    // empty text; null buttons raise NullReferenceException.
    static void Show(covane::String* title, covane::String* message, covane::Array* buttons);
    static void add_ButtonPressed(AlertButtonHandler* handler);
    static void remove_ButtonPressed(AlertButtonHandler* handler);
    // The platform's answer: raises the button event with the title.
    void OnAlertButton(covane::String* pressedTitle);
    // A handler of `klass`'s static method `method` (one text parameter).
    static AlertButtonHandler* NewHandler(const char* classFullName, const char* method);
};
