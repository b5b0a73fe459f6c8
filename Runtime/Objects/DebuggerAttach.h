#pragma once

// Notes whether "KEMRA_GIVE_CHANCE_TO_ATTACH_DEBUGGER" is in the environment,
// so that start-up can wait for a debugger; asked once by the first start-up half.
void CheckAttachDebuggerVariable();
bool ShouldGiveChanceToAttachDebugger();
