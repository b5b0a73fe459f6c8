#pragma once

// Finalisation of everything, for an owner that knows none of its script
// objects is used again. Apart from ScriptRuntime.h, whose collection and
// pending finalisers are what every other caller wants.
namespace covane
{
// Runs the finaliser of every object that still has one, reachable or not.
// The collector scans the machine stack conservatively, and a stale word
// there (a dead local, padding) can keep a dead object "reachable", and so
// the engine record its finaliser frees, for as long as the process runs.
// The objects' memory stays until a collection finds them unreachable.
// Main thread only (elsewhere logs and runs none).
void FinalizeAllObjects();
}
