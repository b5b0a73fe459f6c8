// The recorder behind RecordScriptEvent: plain state, no test framework, so
// that programs which only link the probes (the test player-data builder)
// link it too. The script-loop fixture moves the position.
#include "Tests/Support/ScriptPlayerLoopFixture.h"

namespace scriptloop
{
namespace
{
int s_Frame = 0;
const char* s_Pass = "setup";
std::vector<std::string> s_Events;
}

void RecordScriptEvent(const std::string& who, const char* event)
{
    s_Events.push_back(std::to_string(s_Frame) + "/" + s_Pass + "/" + who + "." + event);
}

int CurrentFrame()
{
    return s_Frame;
}

const char* CurrentPass()
{
    return s_Pass;
}

void SetScriptEventPosition(int frame, const char* pass)
{
    s_Frame = frame;
    s_Pass = pass;
}

std::vector<std::string>& RecordedScriptEvents()
{
    return s_Events;
}
}
