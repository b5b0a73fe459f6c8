// Writes the seeds of the analytics-context fuzz target from what the game's
// analytics code sends: event parameters as the tracker builds them, turned
// into JSON by the publisher library's own writer.
//   seeds_contextjsonseeds context_json <folder>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Game/Services/AnalyticsTracker.h"
#include "Game/Services/PublisherAnalyticsLog.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Tests/fuzz/FuzzSeedFile.h"

// The collector's stack scan cannot see AddressSanitizer's fake stacks.
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
// A list of pairs keeps the parameters in the order written when they are added to the map.
typedef std::vector<std::pair<const char*, std::string>> Parameters;

std::string Json(const Parameters& parameters)
{
    auto* map = static_cast<ParameterMap*>(covane::NewObject(covane::ClassFromFullName(ParameterMap::kScriptTypeName)));
    for (const auto& parameter : parameters)
    {
        covane::Object* key = covane::StringNew(parameter.first);
        // The value is passed with its length, so its size does not depend on a terminator; the
        // key is a plain C string.
        covane::Object* value = covane::StringNewLength(parameter.second.data(), parameter.second.size());
        // The dictionary call takes the addresses of the two references, which is why both are
        // held in local variables.
        covane::DictionaryAdd(map, &key, &value);
    }
    return PublisherAnalyticsLog::ToJsonUTF8(map);
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s context_json <folder>\n", argv[0]);
        return 2;
    }
    // The runtime must be up before the first Json call, which looks up a class and allocates
    // script objects.
    if (!covane::Initialize("seeds"))
        return 1;
    using T = AnalyticsTracker;
    // Besides ordinary events, these cover empty values, a negative amount, a two-byte UTF-8
    // character, quotes, a backslash, a line feed and control characters, which JSON must escape.
    // The literal after \xA9 is split because the "c" of "cial" would otherwise be read as another
    // hex digit. The last event has no parameters at all.
    const std::vector<Parameters> events = {
        {{T::KeyTag, "tag-7"}, {T::KeyPlayerId, T::TextDefaultPlayerId}, {T::KeyReservedA, ""}, {T::KeyReservedB, ""},
            {T::KeyObjectiveLevel, "210"}, {T::KeyCoins, std::string(T::TextCoinsPrefix) + "120"}, {T::KeyReservedC, ""},
            {T::KeyProfileLevel, "4"}},
        {{T::KeyTag, ""}, {T::KeyPlayerId, "G:1234"}, {T::KeyButton, "Play"}, {T::KeyButtonDetail, "Sp\xC3\xA9" "cial"}},
        {{T::KeyTag, "t"}, {T::KeyPlayerId, "p"}, {T::KeyKind, T::TextValueKind}, {T::KeyAmount, "-30"},
            {T::KeyName, "Magnet"}, {T::KeyLabel, "store"}, {T::KeyReservedD, ""}, {T::KeyCategory, "powerups"},
            {T::KeyBalance, "90"}, {T::KeyObjectiveLevel, "10"}},
        {{T::KeyPlayerId, "p"}, {T::KeyScreenFirst, "menu"}, {T::KeyScreenSecond, "store"}},
        {{T::KeyTag, "q\"uote\\back"}, {T::KeyPlayerId, "p"}, {T::KeyCategory, "run"}, {T::KeyAction, "line\nfeed"},
            {T::KeyName, std::string("\x01\x1f", 2)}, {T::KeyValue, "7"}, {T::KeyObjectiveLevel, "10"},
            {T::KeyReservedE, ""}},
        {},
    };
    const std::string folder = argv[2];
    for (size_t i = 0; i < events.size(); ++i)
    {
        // The six events become event0.json to event5.json, with no selector byte because the
        // target parses the whole input. The first failed write ends the program with 1; wrong
        // arguments give 2.
        if (!fuzzseeds::WriteSeed(folder + "/event" + std::to_string(i) + ".json", Json(events[i])))
            return 1;
    }
    return 0;
}
