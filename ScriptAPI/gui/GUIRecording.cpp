/*
 * Keeps one ordered, process-wide list of GUI calls, which Add appends to and Count scans.
 */
#include "ScriptAPI/gui/GUIRecording.h"

#include <algorithm>

namespace KemraEngine
{
std::vector<GUICall>& GUIRecording::Calls()
{
    // Built on the first call, so code running during static initialisation can already record.
    static std::vector<GUICall> s_Calls;
    return s_Calls;
}

void GUIRecording::Add(GUICallKind kind, Rect rect, const std::string& text, int32_t alignment, bool expandHeight)
{
    Calls().push_back(GUICall{kind, rect, text, alignment, expandHeight});
}

size_t GUIRecording::Count(GUICallKind kind)
{
    const std::vector<GUICall>& calls = Calls();
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [kind](const GUICall& call) {
        return call.kind == kind;
    }));
}
}
