#pragma once

#include "Runtime/Network/NetworkViewID.h"

namespace Kemra
{
class Component;
}
namespace RakNet
{
class BitStream;
}
class ScriptBitStream;

// What scripting installs so that arriving remote calls reach script
// components: `invokeRPC` finds the named method with the RPC attribute on one
// script component and runs it with the arguments read from `arguments`
// (positioned at their start); it answers kRPCInvoked, kRPCNotHere or
// kRPCFailed (having logged why). Null: no script takes calls.
enum { kRPCInvoked = 0, kRPCNotHere = 1, kRPCFailed = 2 };
struct NetworkMessageInfoRecord
{
    double timestamp = -1.0;
    int sender = -1;
    NetworkViewID viewID;
};
// `networkInstantiate` runs "OnNetworkInstantiate" on one script component of
// a network-instantiated object, when its class has it (null: nothing runs).
// `serializeView` runs "OnSerializeNetworkView" of an observed script
// component with a script stream over `stream` (null: scripts pack nothing).
struct NetworkScriptHooks
{
    int (*invokeRPC)(Kemra::Component& script, const char* name, RakNet::BitStream& arguments,
        const NetworkMessageInfoRecord& info) = nullptr;
    void (*networkInstantiate)(Kemra::Component& script, const NetworkMessageInfoRecord& info) = nullptr;
    void (*serializeView)(Kemra::Component& script, ScriptBitStream& stream, const NetworkMessageInfoRecord& info) =
        nullptr;
};
void SetNetworkScriptHooks(const NetworkScriptHooks& hooks);
const NetworkScriptHooks& GetNetworkScriptHooks();
