/*
 * Carries script log calls from Debug through one shared Logger to a log handler, and registers
 * these types with the script runtime. The Debug logging methods choose a severity, the Logger
 * drops filtered messages before building any text, and the handler formats what is left and
 * passes it to the engine. A handler of another class is reached by looking up its method by name,
 * which lets script classes replace the default one. Line drawing, Break and the build query
 * bypass the Logger and call the engine directly.
 */
#include "ScriptAPI/core/Debug.h"

#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/StringFormat.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
using namespace covane;

// kDebugFields registers the address of this variable as the script's static field, so C++ and
// script code share one logger.
covane::Object* Debug::s_Logger = nullptr;

namespace
{
// Calls LogFormat on a handler of any class that has one (an override of a
// script class included); the default handler directly.
void HandlerLogFormat(covane::Object* handler, LogType logType, KemraEngine::Object* context, String* format, Array* args)
{
    static Class* defaultHandler = ClassFromFullName(DebugLogHandler::kScriptTypeName);
    // Logger::set_logHandler stores null unchecked, so a missing handler first shows here, when a
    // message passes the filter.
    if (handler == nullptr)
        RaiseNullException(handler);
    // The test is for the exact class. A class derived from DebugLogHandler takes the lookup
    // below, so its own LogFormat runs instead of the default one.
    if (ObjectGetClass(handler) == defaultHandler)
    {
        static_cast<DebugLogHandler*>(handler)->LogFormat(logType, context, format, args);
        return;
    }
    // The lookup goes by name and parameter count, so the 4 must stay in step with
    // kLogFormatParams.
    const Method* method = ClassGetMethod(ObjectGetClass(handler), "LogFormat", 4, kLookupInstanceOnly);
    if (method == nullptr)
        RaiseNew("System", "MissingMethodException", "Method 'LogFormat' not found on the log handler.");
    int32_t type = static_cast<int32_t>(logType);
    // The enum is a value and is passed by the address of its local copy; the other three are
    // references and are passed as they are.
    void* arguments[] = {&type, context, format, args};
    covane::Object* exception = nullptr;
    // An exception thrown by the handler comes back through the last argument. It is raised again
    // so that the caller sees it, as it would from the direct call above.
    RuntimeInvoke(method, handler, arguments, 4, nullptr, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
}
}

void DebugLogHandler::LogFormat(LogType logType, KemraEngine::Object* context, String* format, Array* args)
{
    Internal_Log(logType, StringFormat(format, args), context);
}

void DebugLogHandler::Internal_Log(LogType level, String* msg, KemraEngine::Object* obj)
{
    KEMRA_INTERNAL_CALL("KemraEngine.DebugLogHandler::Internal_Log(KemraEngine.LogType,System.String,KemraEngine.Object)",
        void(int32_t, String*, ScriptingEngineObject*))(
        static_cast<int32_t>(level), msg, obj);
}

void Logger::Construct(covane::Object* handler)
{
    logHandler = handler;
    logEnabled = true;
    filterLogType = LogType::Log;
}

bool Logger::IsLogTypeAllowed(LogType logType)
{
    // With the filter at Warning (2), Error (0), Assert (1) and Warning pass, while Log (3) is
    // dropped. Exception is 4, the largest value, and would fail that comparison, so it is let
    // through separately. Turning logEnabled off stops exceptions too.
    return logEnabled && (logType == LogType::Exception || filterLogType >= logType);
}

String* Logger::GetString(covane::Object* message)
{
    if (message == nullptr)
        return StringNew(kLoggerNullMessage);
    const std::string text = ObjectToDisplayText(message);
    return StringNewLength(text.data(), text.size());
}

void Logger::Log(LogType logType, covane::Object* message)
{
    LogWithContext(logType, message, nullptr);
}

void Logger::LogWithContext(LogType logType, covane::Object* message, KemraEngine::Object* context)
{
    // The filter comes first so that a suppressed message costs no ToString call and no
    // allocation.
    if (!IsLogTypeAllowed(logType))
        return;
    static Class* objectClass = ClassFromFullName("System.Object");
    // The message travels as an argument of the "{0}" format, not as the format itself, so braces
    // in it are not interpreted: the text "hp {1}" is logged as "hp {1}".
    Array* args = ArrayNew(objectClass, 1);
    ArraySetObject(args, 0, GetString(message));
    HandlerLogFormat(logHandler, logType, context, StringNew(kLoggerFormat), args);
}

void Logger::LogFormat(LogType logType, KemraEngine::Object* context, String* format, Array* args)
{
    if (IsLogTypeAllowed(logType))
        HandlerLogFormat(logHandler, logType, context, format, args);
}

Logger* Debug::get_logger()
{
    // Construct has to run before the logger is used, because it sets the handler, the enabled
    // flag and the filter. The static is assigned last, so if building the logger raises, it stays
    // null and the next call tries again.
    if (s_Logger == nullptr)
    {
        static Class* loggerClass = ClassFromFullName(Logger::kScriptTypeName);
        static Class* handlerClass = ClassFromFullName(DebugLogHandler::kScriptTypeName);
        Logger* logger = static_cast<Logger*>(NewObject(loggerClass));
        logger->Construct(NewObject(handlerClass));
        s_Logger = logger;
    }
    return static_cast<Logger*>(s_Logger);
}

void Debug::Log(covane::Object* message)
{
    get_logger()->Log(LogType::Log, message);
}

void Debug::LogWithContext(covane::Object* message, KemraEngine::Object* context)
{
    get_logger()->LogWithContext(LogType::Log, message, context);
}

void Debug::LogWarningMessage(covane::Object* message)
{
    get_logger()->Log(LogType::Warning, message);
}

void Debug::LogWarningWithContext(covane::Object* message, KemraEngine::Object* context)
{
    get_logger()->LogWithContext(LogType::Warning, message, context);
}

void Debug::LogErrorMessage(covane::Object* message)
{
    get_logger()->Log(LogType::Error, message);
}

void Debug::LogErrorWithContext(covane::Object* message, KemraEngine::Object* context)
{
    get_logger()->LogWithContext(LogType::Error, message, context);
}

void Debug::DrawLine(Vector3 start, Vector3 end, Color color)
{
    // The parameters are copies owned by this call, so their addresses stay valid until the native
    // returns. The line gets zero duration and is depth tested.
    INTERNAL_CALL_DrawLine(&start, &end, &color, 0.0f, true);
}

void Debug::INTERNAL_CALL_DrawLine(Vector3* start, Vector3* end, Color* color, float duration, bool depthTest)
{
    // The casts copy nothing and rely on the script's vector and colour having the same memory
    // layout as the engine's types.
    KEMRA_INTERNAL_CALL("KemraEngine.Debug::INTERNAL_CALL_DrawLine(KemraEngine.Vector3&,KemraEngine.Vector3&,"
                 "KemraEngine.Color&,System.Single,System.Boolean)",
        void(Vector3f*, Vector3f*, ColorRGBAf*, float, bool))(reinterpret_cast<Vector3f*>(start),
        reinterpret_cast<Vector3f*>(end), reinterpret_cast<ColorRGBAf*>(color), duration, depthTest);
}

void Debug::Break()
{
    KEMRA_INTERNAL_CALL("KemraEngine.Debug::Break()", void())();
}

bool Debug::get_isDebugBuild()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Debug::get_isDebugBuild()", bool())();
}

namespace
{
constexpr uint32_t kPublic = kMethodPublic;
constexpr uint32_t kInterfaceMethod = kMethodPublic | kMethodVirtual | kMethodAbstract;

// Registered over a 32-bit integer, which is why HandlerLogFormat copies the type into an int32_t
// before passing its address.
KEMRA_ENGINE_ENUM(LogType, "KemraEngine", "LogType")

const char* const kLogFormatParams[] = {"KemraEngine.LogType", "KemraEngine.Object", "System.String",
    "System.Object[]"};
// The row is written out by hand because ILogHandler has no C++ method to derive it from. The
// method is abstract, so its body pointers are null.
constexpr MethodDef kLogHandlerMethods[] = {
    ::covane::MethodDef{"LogFormat", "System.Void", kLogFormatParams, 4, kInterfaceMethod, nullptr, nullptr},
};
// Interfaces have no parent class, hence the null. ILogger adds no methods and only extends
// ILogHandler.
KEMRA_ENGINE_CLASS(ILogHandler, WithMethods(DeclareEngineClass("KemraEngine", "ILogHandler", nullptr,
    kTypePublic | kTypeInterface | kTypeAbstract, sizeof(ILogHandler)), kLogHandlerMethods))
KEMRA_ENGINE_CLASS(ILogger, WithInterfaces(DeclareEngineClass("KemraEngine", "ILogger", nullptr,
    kTypePublic | kTypeInterface | kTypeAbstract, sizeof(ILogger)), "KemraEngine.ILogHandler"))

constexpr MethodDef kDebugLogHandlerMethods[] = {
    COVANE_METHOD(DebugLogHandler, LogFormat, kPublic | kMethodVirtual),
    COVANE_METHOD(DebugLogHandler, Internal_Log, kMethodPrivate),
};
KEMRA_ENGINE_CLASS(DebugLogHandler, WithInterfaces(WithMethods(DeclareEngineClass("KemraEngine", "DebugLogHandler",
    "System.Object", kTypePublic, sizeof(DebugLogHandler)), kDebugLogHandlerMethods), "KemraEngine.ILogHandler"))

constexpr FieldDef kLoggerFields[] = {
    COVANE_FIELD_TYPED(Logger, logHandler, "KemraEngine.ILogHandler", kFieldPrivate),
    COVANE_FIELD(Logger, logEnabled, kFieldPrivate),
    COVANE_FIELD(Logger, filterLogType, kFieldPrivate),
};
// LogWithContext is registered under the name Log, so scripts see two overloads that differ in the
// context parameter.
constexpr MethodDef kLoggerMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Logger::Construct, kPublic),
    COVANE_METHOD(Logger, get_logHandler, kPublic),
    COVANE_METHOD(Logger, set_logHandler, kPublic),
    COVANE_METHOD(Logger, get_logEnabled, kPublic),
    COVANE_METHOD(Logger, set_logEnabled, kPublic),
    COVANE_METHOD(Logger, get_filterLogType, kPublic),
    COVANE_METHOD(Logger, set_filterLogType, kPublic),
    COVANE_METHOD(Logger, IsLogTypeAllowed, kPublic),
    COVANE_METHOD(Logger, GetString, kMethodPrivate),
    COVANE_METHOD(Logger, Log, kPublic),
    COVANE_METHOD_NAMED("Log", &Logger::LogWithContext, kPublic),
    COVANE_METHOD(Logger, LogFormat, kPublic | kMethodVirtual),
};
// Through ILogger a Logger is also an ILogHandler, so one logger can serve as the handler of
// another. HandlerLogFormat then finds its LogFormat by lookup, and the inner logger applies its
// own filter as well.
KEMRA_ENGINE_CLASS(Logger, WithInterfaces(With(DeclareEngineClass("KemraEngine", "Logger", "System.Object",
    kTypePublic, sizeof(Logger)), kLoggerFields, kLoggerMethods), "KemraEngine.ILogger"))

constexpr FieldDef kDebugFields[] = {
    ::covane::FieldDef{"s_Logger", "KemraEngine.ILogger", 0, static_cast<uint16_t>(kFieldPrivate | kFieldStatic),
        &Debug::s_Logger, nullptr},
};
// The script names are given explicitly where the C++ names differ: LogWarningMessage and
// LogWarningWithContext both appear to scripts as LogWarning, told apart by their parameters.
constexpr MethodDef kDebugMethods[] = {
    COVANE_METHOD(Debug, get_logger, kPublic),
    COVANE_METHOD(Debug, Log, kPublic),
    COVANE_METHOD_NAMED("Log", &Debug::LogWithContext, kPublic),
    COVANE_METHOD_NAMED("LogWarning", &Debug::LogWarningMessage, kPublic),
    COVANE_METHOD_NAMED("LogWarning", &Debug::LogWarningWithContext, kPublic),
    COVANE_METHOD_NAMED("LogError", &Debug::LogErrorMessage, kPublic),
    COVANE_METHOD_NAMED("LogError", &Debug::LogErrorWithContext, kPublic),
    COVANE_METHOD(Debug, DrawLine, kPublic),
    COVANE_METHOD(Debug, INTERNAL_CALL_DrawLine, kMethodPrivate),
    COVANE_METHOD(Debug, Break, kPublic),
    COVANE_METHOD(Debug, get_isDebugBuild, kPublic),
};
// Sealed together with abstract is how .NET metadata marks a static class, one that can be neither
// instantiated nor derived from.
KEMRA_ENGINE_CLASS(Debug, With(DeclareEngineClass("KemraEngine", "Debug", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(Debug)), kDebugFields, kDebugMethods))
}
}
