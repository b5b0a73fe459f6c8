// The content-transfer service's notifications on any text: the callback
// manager's seven handlers split, parse, time and total whatever arrives
// without a native fault. Script exceptions (a code that is no number, a
// member the fuzzer's runtime lacks) are the handlers' own failures and are
// let through; the totals never go down.
#include <string>

#include "Game/Services/PluginCallbackManager.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Tests/fuzz/GameFuzzSupport.h"

namespace
{
using Manager = PluginCallbackManager;

// A manager as its start-up leaves it, made as a plain script object: the
// handlers touch only its fields and the events.
Manager* NewManager()
{
    auto* manager = static_cast<Manager*>(covane::NewObject(covane::ClassFromFullName(Manager::kScriptTypeName)));
    manager->lastMessage = covane::StringNew("");
    manager->transfers = static_cast<Manager::TransferMap*>(
        covane::NewObject(covane::ClassFromFullName(Manager::TransferMap::kScriptTypeName)));
    manager->initialized = true;
    manager->fileSuffix1 = covane::StringNew(Manager::kFileSuffix1);
    manager->fileSuffix2 = covane::StringNew(Manager::kFileSuffix2);
    manager->fileSuffix3 = covane::StringNew(Manager::kFileSuffix3);
    Manager::Instance = manager;
    return manager;
}

using Handler = void (Manager::*)(covane::String*);
constexpr Handler kHandlers[] = {&Manager::OnServiceReady, &Manager::OnServiceFailed, &Manager::OnTransferFinished,
    &Manager::OnTransferFailed, &Manager::OnTransferStopped, &Manager::OnTransferStarted, &Manager::OnTransferProgress};
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gamefuzz::Start();
    // The handlers time transfers on the real-time clock, as in the player,
    // which always has a time manager.
    auto* time = static_cast<TimeManager*>(
        CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(kTimeManager, time);
    return 0;
}

// Each line of the input is one message; its first byte picks the handler.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Manager* manager = NewManager();
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < input.size())
    {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        const Handler handler = kHandlers[static_cast<uint8_t>(line[0]) % 7];
        const int32_t count = manager->finishedCount;
        const int32_t ready = manager->readyCount;
        try
        {
            (manager->*handler)(covane::StringNew(line.substr(1).c_str()));
        }
        catch (const covane::ExceptionCarrier&)
        {
        }
        if (manager->finishedCount < count || manager->readyCount < ready || manager->finishedBytes < 0)
            __builtin_trap();
    }
    Manager::Instance = nullptr;
    return 0;
}
