// network-peer <host> <port> <seconds>: connects to a network manager at
// host:port as a client with a cube whose view (allocated ID 1, the server's)
// observes its transform, runs the network update every 5 ms, and prints
// "connected <player ID> <batches>", the manager's lines about player IDs and
// remote calls as "log: <text>", and after <seconds> of connection
// "final <x> <y> <z>" with the cube's position; then disconnects. Exits 1
// when it never connects within 10 s.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "artifacts/generated/common/runtime/ObjectModelStartup.h"

namespace
{
void PrintManagerLines(const char* message, const char*, const char*, int, const char*, int, int32_t, int32_t)
{
    if (std::strstr(message, "Set player ID") || std::strstr(message, "Received RPC") ||
        std::strstr(message, "attached to'"))
    {
        std::printf("log: %s\n", message);
        std::fflush(stdout);
    }
}

int QuietConsole(int, const char*, va_list)
{
    return 0;
}

double Seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: network-peer <host> <port> <seconds>\n");
        return 2;
    }
    StartObjectModel();
    SetConsolePrintHook(QuietConsole);
    SetLogEntryListener(PrintManagerLines);
    auto* manager = static_cast<NetworkManager*>(
        CreateObjectFromClassID(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->SetDebugLevel(2);
    manager->RegisterRPCName("Greet");
    SetManagerInContext(kNetworkManager, manager);
    Kemra::GameObject* cube = CreateGameObject("Cube", "Transform", "NetworkView");
    NetworkView* view = cube->QueryComponent<NetworkView>();
    view->SetObserved(cube->GetTransformComponent());
    // The client's copy of the server's cube: the server owns it (IP 0).
    view->SetViewIDInternal(NetworkViewID::Allocated(1));
    SystemAddress serverOwned;
    serverOwned.binaryAddress = 0;
    view->SetOwnerAddress(serverOwned);
    if (manager->StartClient(argv[1], std::atoi(argv[2]), "") != 0)
        return 1;
    const double start = Seconds();
    double connectedAt = -1.0;
    const double keep = std::atof(argv[3]);
    int result = 0;
    for (;;)
    {
        manager->NetworkUpdate();
        const double now = Seconds();
        if (connectedAt < 0 && manager->IsClient())
        {
            connectedAt = now;
            std::printf("connected %d %zu\n", manager->GetPlayerID(), manager->GetViewIDAllocator().GetOwnBatches().size());
            std::fflush(stdout);
        }
        if (connectedAt < 0 && now - start > 10.0)
        {
            result = 1;
            break;
        }
        if (connectedAt >= 0 && now - connectedAt > keep)
        {
            const Vector3f& p = cube->GetTransformComponent()->GetLocalPosition();
            std::printf("final %.6f %.6f %.6f\n", p.x, p.y, p.z);
            std::fflush(stdout);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    manager->Disconnect(200);
    DestroyObjectImmediate(cube, false);
    SetManagerInContext(kNetworkManager, nullptr);
    DeleteObject(manager);
    return result;
}
