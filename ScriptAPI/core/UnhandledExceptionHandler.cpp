/*
 * Hooks a handler to the current domain's unhandled-exception event and turns what it receives
 * into error log entries. RegisterUECatcher links the handler once; when the event fires,
 * HandleUnhandledException passes a real exception to PrintException, which logs it and then its
 * inner exceptions, and finally calls the native side. ExceptionToText builds the text for each
 * entry and keeps no state.
 */
#include "ScriptAPI/core/UnhandledExceptionHandler.h"

#include <string>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/Debug.h"

namespace KemraEngine
{
using namespace covane;

void UnhandledExceptionHandler::RegisterUECatcher()
{
    // The class lookups are function statics and run once; the domain and the method are fetched
    // on each call.
    static Class* handlerClass = ClassFromFullName("System.UnhandledExceptionEventHandler");
    static Class* self = ClassFromFullName(kScriptTypeName);
    AppDomain* domain = AppDomain::get_CurrentDomain();
    const Method* method = ClassGetMethod(self, "HandleUnhandledException", 2, kLookupStaticOnly);
    if (domain == nullptr || method == nullptr)
        return;
    // One catcher a domain: the script manager registers it each time it is
    // loaded, and a second link would report every unhandled exception again
    // (and lengthen the chain each later registration copies).
    for (const Delegate* link = domain->unhandledException; link != nullptr; link = link->m_Prev)
        if (link->m_Target == nullptr && link->m_Method == method && link->m_NativeFunction == nullptr)
            return;
    // The handler is a static method, so the delegate has a null target; the duplicate check above
    // looks for exactly that shape.
    domain->add_UnhandledException(DelegateNew(handlerClass, nullptr, method));
}

void UnhandledExceptionHandler::HandleUnhandledException(covane::Object*, UnhandledExceptionEventArgs* args)
{
    static Class* exceptionClass = ClassFromFullName("System.Exception");
    Object* thrown = args != nullptr ? args->m_Exception : nullptr;
    // A thrown object that is not a System.Exception is not logged, but the engine is still told
    // below.
    if (ObjectIsInstanceOf(thrown, exceptionClass))
        PrintException(StringNew(kUnhandledExceptionTitle), static_cast<Exception*>(thrown));
    NativeUnhandledExceptionHandler();
}

std::string ExceptionToText(Exception* exception)
{
    std::string text = exception->m_Class->fullName.c_str();
    const std::string message = StringToUTF8(exception->_message);
    // An empty message leaves out the colon too: "System.Exception: bad" becomes plain
    // "System.Exception".
    if (!message.empty())
        text += ": " + message;
    const std::string trace = StringToUTF8(exception->_stackTrace);
    if (!trace.empty())
        text += "\n" + trace;
    return text;
}

// Recurses outermost first, one log entry per exception. The exception is read without a check, so
// callers pass a non-null one.
void UnhandledExceptionHandler::PrintException(String* title, Exception* exception)
{
    const std::string text = StringToUTF8(title) + ExceptionToText(exception);
    Debug::LogErrorMessage(StringNewLength(text.data(), text.size()));
    if (exception->_innerException != nullptr)
        PrintException(StringNew(kInnerExceptionTitle), exception->_innerException);
}

void UnhandledExceptionHandler::NativeUnhandledExceptionHandler()
{
    KEMRA_INTERNAL_CALL("KemraEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler()", void())();
}

namespace
{
// RegisterUECatcher finds its handler by the string "HandleUnhandledException", so renaming that
// method means changing both places.
constexpr MethodDef kHandlerMethods[] = {
    COVANE_METHOD(UnhandledExceptionHandler, RegisterUECatcher, kMethodPublic),
    COVANE_METHOD(UnhandledExceptionHandler, HandleUnhandledException, kMethodPrivate),
    COVANE_METHOD(UnhandledExceptionHandler, PrintException, kMethodPrivate),
    COVANE_METHOD(UnhandledExceptionHandler, NativeUnhandledExceptionHandler, kMethodPrivate),
};
KEMRA_ENGINE_CLASS(UnhandledExceptionHandler, WithMethods(DeclareEngineClass("KemraEngine", "UnhandledExceptionHandler",
    "System.Object", kTypePublic | kTypeSealed | kTypeAbstract, sizeof(covane::Object)), kHandlerMethods))
}
}
