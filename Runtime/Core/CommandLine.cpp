#include "Runtime/Core/CommandLine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/LogAssert.h"

namespace
{
// Copies of the arguments: the caller's array may not outlive the call
// (a test's arguments on its stack), and later readers still ask.
std::vector<std::string> s_Arguments;
std::vector<const char*> s_ArgumentPointers;
int s_Argc = 0;
const char* const* s_Argv = nullptr;
bool s_Batchmode = false;
bool s_Automated = false;
bool s_RunNativeTests = false;

bool IsSwitch(const char* argument, const char* name)
{
    return argument != nullptr && argument[0] == '-' && StrICmp(argument + 1, name) == 0;
}

int FindSwitch(const char* name)
{
    for (int i = 0; i < s_Argc; ++i)
    {
        if (IsSwitch(s_Argv[i], name))
            return i;
    }
    return -1;
}
}

void ParseCommandLine(int argc, const char* const* argv)
{
    s_Arguments.clear();
    s_ArgumentPointers.clear();
    const int count = argv != nullptr ? std::max(argc, 0) : 0;
    for (int i = 0; i < count; ++i)
        s_Arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    for (int i = 0; i < count; ++i)
        s_ArgumentPointers.push_back(argv[i] != nullptr ? s_Arguments[size_t(i)].c_str() : nullptr);
    s_Argc = count;
    s_Argv = s_ArgumentPointers.data();
    s_Batchmode = HasCommandLineArgument("batchmode");
    s_Automated = HasCommandLineArgument("automated");
    s_RunNativeTests = HasCommandLineArgument("runNativeTests");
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
    for (int i = index + 1; i < s_Argc && s_Argv[i] != nullptr && s_Argv[i][0] != '-'; ++i)
        values.emplace_back(s_Argv[i]);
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
