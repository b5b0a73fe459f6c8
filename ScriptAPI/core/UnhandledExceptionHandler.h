#pragma once

#include <string>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.UnhandledExceptionHandler: the catcher on the domain's
// unhandled-exception event. Static class.
namespace KemraEngine
{
struct UnhandledExceptionHandler : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.UnhandledExceptionHandler";

    // Adds HandleUnhandledException to the current domain's event.
    static void RegisterUECatcher();
    // Logs the exception and its inner exceptions, then tells the engine.
    static void HandleUnhandledException(covane::Object* sender, covane::UnhandledExceptionEventArgs* args);
    // Debug.LogError of the title and the exception's text (class, message,
    // stack trace), then the same for the inner exception under the second title.
    static void PrintException(covane::String* title, covane::Exception* exception);
    // Internal call: "KemraEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler".
    static void NativeUnhandledExceptionHandler();
};

// "Class: message" and the stack trace on the lines below, as an exception
// writes itself.
std::string ExceptionToText(covane::Exception* exception);

constexpr const char* kUnhandledExceptionTitle = "Unhandled Exception: ";
constexpr const char* kInnerExceptionTitle = "Inner Exception: ";
}
