// The test build of the player-data builder links the probe script classes
// for their metadata only: it writes their script assets and never runs
// script code, so what the coroutine probe would report goes nowhere.
#include <string>

namespace scriptloop
{
void RecordScriptEvent(const std::string&, const char*)
{
}
}
