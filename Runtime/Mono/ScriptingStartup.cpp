#include "Runtime/Mono/ScriptingStartup.h"

#include <string>

namespace
{
bool s_Initialized = false;
std::string s_AssembliesFolder;
std::string s_ConfigFolder;
}

bool InitializeScripting(const char* assembliesFolder, const char* configFolder, int argc, const char* const* argv)
{
    (void)argc, (void)argv;
    s_AssembliesFolder = assembliesFolder != nullptr ? assembliesFolder : "";
    s_ConfigFolder = configFolder != nullptr ? configFolder : "";
    s_Initialized = true;
    return true;
}

void CleanupScripting()
{
    s_Initialized = false;
    s_AssembliesFolder.clear();
    s_AssembliesFolder.shrink_to_fit();
    s_ConfigFolder.clear();
    s_ConfigFolder.shrink_to_fit();
}

bool IsScriptingInitialized()
{
    return s_Initialized;
}

const char* GetScriptingAssembliesFolder()
{
    return s_AssembliesFolder.c_str();
}
