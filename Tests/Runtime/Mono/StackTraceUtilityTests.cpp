/*
 * Checks how exceptions become a message and a trace, and how trace text is cleaned and cut.
 * Exceptions are built with fixed trace text, so the expected strings are exact. The project
 * folder set on StackTraceUtility outlives a call, so the test that sets it also clears it.
 */
#include <string>

#include "MonoTestSupport.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "ScriptAPI/core/StackTraceUtility.h"

using KemraEngine::StackTraceUtility;

namespace
{
// Writes the trace straight into the exception, which therefore never has to be thrown to have
// known frames.
covane::Exception* NewException(const char* className, const char* message, const char* trace)
{
    covane::Exception* e = covane::ExceptionNew(covane::ClassFromFullName(className), message);
    e->_stackTrace = covane::StringNew(trace);
    return e;
}

std::string Postprocess(const char* text, bool strip)
{
    return covane::StringToUTF8(StackTraceUtility::PostprocessStacktrace(covane::StringNew(text), strip));
}
}

TEST(StackTraceUtilityTests, InnerExceptionGivesTheMessageAndComesFirstInTheTrace)
{
    covane::Exception* outer = NewException("System.InvalidOperationException", "outer", "Outer:Frame()");
    outer->_innerException = NewException("System.ArgumentException", "inner", "Inner:Frame()");
    covane::String* message = nullptr;
    covane::String* trace = nullptr;
    StackTraceUtility::ExtractStringFromExceptionInternal(outer, message, trace);
    // The message comes from the inner exception, with the namespace dropped from its class name.
    EXPECT_EQ("ArgumentException: inner", covane::StringToUTF8(message));
    EXPECT_EQ(0u, covane::StringToUTF8(trace).find(
                      "Inner:Frame()\nRethrow as InvalidOperationException: outer\nOuter:Frame()\n"))
        << covane::StringToUTF8(trace);
}

TEST(StackTraceUtilityTests, ExtractionRefusesNullAndOtherObjects)
{
    covane::String* message = nullptr;
    covane::String* trace = nullptr;
    // A null and an object of another class must both raise the same ArgumentException.
    for (covane::Object* given : {static_cast<covane::Object*>(nullptr),
             static_cast<covane::Object*>(covane::StringNew("not an exception"))})
    {
        try
        {
            StackTraceUtility::ExtractStringFromExceptionInternal(given, message, trace);
            // Reached only if the call returns normally, which must count as a failure.
            ADD_FAILURE() << "no exception raised";
        }
        catch (const covane::ExceptionCarrier& carrier)
        {
            EXPECT_STREQ("System.ArgumentException", carrier.Get()->m_Class->fullName.c_str());
        }
    }
}

TEST(StackTraceUtilityTests, PostprocessingCleansFilePaths)
{
    StackTraceUtility::SetProjectFolder(covane::StringNew("/proj/"));
    // Three changes meet in this line: the folder prefix goes, the backslash becomes a slash, and
    // "@in path:12" turns into "(at path:12)".
    EXPECT_EQ("Game.Player:Jump() (at Assets/Player.cs:12)\n",
        Postprocess("Game.Player:Jump() @in /proj/Assets\\Player.cs:12\n", true));
    StackTraceUtility::SetProjectFolder(nullptr);
    // Blank lines vanish, and null text gives an empty string.
    EXPECT_EQ("", Postprocess("\n\n", true));
    EXPECT_EQ("", covane::StringToUTF8(StackTraceUtility::PostprocessStacktrace(nullptr, true)));
}

TEST(StackTraceUtilityTests, StrippingStopsAtTheInvokeBoundary)
{
    const char* text = "A:B()\ncovane.Invoke:Call()\nC:D()\n";
    // Stripping removes the Invoke line itself and everything after it, so C:D() goes too.
    EXPECT_EQ("A:B()\n", Postprocess(text, true));
    EXPECT_EQ("A:B()\ncovane.Invoke:Call()\nC:D()\n", Postprocess(text, false));
}
