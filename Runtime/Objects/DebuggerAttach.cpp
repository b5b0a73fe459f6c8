/*
 * Copies the presence of an environment variable, whatever its value, into a flag that reads false
 * until the check has run.
 */
#include "Runtime/Objects/DebuggerAttach.h"

#include <cstdlib>

namespace
{
bool s_GiveChanceToAttachDebugger = false;
}

void CheckAttachDebuggerVariable()
{
    s_GiveChanceToAttachDebugger = std::getenv("KEMRA_GIVE_CHANCE_TO_ATTACH_DEBUGGER") != nullptr;
}

bool ShouldGiveChanceToAttachDebugger()
{
    return s_GiveChanceToAttachDebugger;
}
