/*
 * Copies the process's arguments into one list of strings and answers every switch query by
 * scanning that list from the start. Parsing fills the list first and then derives the flags and
 * the stack-trace setting through the same public queries, so the flags are cached answers that
 * stay false until parsing has run.
 */
#include "Runtime/Core/CommandLine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/LogAssert.h"

namespace
{
// Copies: callers may pass arrays that do not outlive the call.
std::vector<std::string> s_Arguments;
bool s_Batchmode = false;
bool s_Automated = false;
bool s_RunNativeTests = false;

bool IsSwitch(const std::string& argument, const char* name)
{
    // Exactly one dash is skipped, so "-BatchMode" matches "batchmode" while "--batchmode" does
    // not.
    return !argument.empty() && argument[0] == '-' && StrICmp(argument.c_str() + 1, name) == 0;
}

int FindSwitch(const char* name)
{
    for (size_t i = 0; i < s_Arguments.size(); ++i)
    {
        if (IsSwitch(s_Arguments[i], name))
            return int(i);
    }
    return -1;
}
}

void ParseCommandLine(int argc, const char* const* argv)
{
    // A null entry ends the arguments.
    s_Arguments.clear();
    for (int i = 0; argv != nullptr && i < argc && argv[i] != nullptr; ++i)
        s_Arguments.emplace_back(argv[i]);
    s_Batchmode = HasCommandLineArgument("batchmode");
    s_Automated = HasCommandLineArgument("automated");
    s_RunNativeTests = HasCommandLineArgument("runNativeTests");
    // A missing or unrecognised value leaves the current stack-trace setting untouched.
    if (HasCommandLineArgument("stackTraceLogType"))
    {
        EngineString value = GetFirstValueForArgument("stackTraceLogType");
        if (value == "None")
            SetStackTraceLogType(kStackTraceLogNone);
        else if (value == "ScriptOnly")
            SetStackTraceLogType(kStackTraceLogScriptOnly);
        else if (value == "Full")
            SetStackTraceLogType(kStackTraceLogFull);
    }
}

bool HasCommandLineArgument(const char* name)
{
    return FindSwitch(name) >= 0;
}

EngineStringArray GetValuesForArgument(const char* name)
{
    EngineStringArray values;
    int index = FindSwitch(name);
    if (index < 0)
        return values;
    // An empty argument counts as a value, because its first character reads as NUL; a negative
    // number such as "-5" ends the values like a switch would.
    for (size_t i = size_t(index) + 1; i < s_Arguments.size() && s_Arguments[i][0] != '-'; ++i)
        values.emplace_back(s_Arguments[i].c_str());
    return values;
}

EngineString GetFirstValueForArgument(const char* name)
{
    EngineStringArray values = GetValuesForArgument(name);
    return values.empty() ? EngineString() : values[0];
}

bool IsBatchmode()
{
    return s_Batchmode;
}

bool IsAutomated()
{
    return s_Automated;
}

bool IsInteractiveSession()
{
    return !s_Batchmode && !s_Automated;
}

bool IsRunNativeTests()
{
    return s_RunNativeTests;
}
