// network-peer <host> <port> <seconds>: connects to a network manager at
// host:port as a client with a cube whose view (allocated ID 1, the server's)
// observes its transform, runs the network update every 5 ms, and prints
// "connected <player ID> <batches>", the manager's lines about player IDs and
// remote calls as "log: <text>", and after <seconds> of connection
// "final <x> <y> <z>" with the cube's position; then disconnects. Exits 1
// when it never connects within 10 s.
// network-peer --find <master-server port> <facilitator port> <game type>
// <seconds>: asks the master server at 127.0.0.1 for the hosts of the game
// type, prints "host <game name> <GUID>" for the first, and connects to it by
// its GUID through the facilitator at 127.0.0.1; then as above.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Network/MasterServerInterface.h"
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
    const bool find = argc >= 2 && std::strcmp(argv[1], "--find") == 0;
    if (argc < 4 || (find && argc < 6))
    {
        std::fprintf(stderr, "usage: network-peer <host> <port> <seconds>\n"
                             "       network-peer --find <master-server port> <facilitator port> <game type> <seconds>\n");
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
    MasterServerInterface* masterServer = nullptr;
    if (find)
    {
        masterServer = static_cast<MasterServerInterface*>(
            CreateObjectFromClassID(MasterServerInterface::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kMasterServerInterface, masterServer);
        masterServer->SetMasterServerHost("127.0.0.1", static_cast<unsigned short>(std::atoi(argv[2])));
        manager->SetFacilitatorHost("127.0.0.1", static_cast<unsigned short>(std::atoi(argv[3])));
        masterServer->QueryHostList(argv[4]);
    }
    else if (manager->StartClient(argv[1], std::atoi(argv[2]), "") != 0)
        return 1;
    const double start = Seconds();
    double connectedAt = -1.0;
    double lastQuery = start;
    bool joining = !find;
    const double keep = std::atof(argv[find ? 5 : 3]);
    int result = 0;
    for (;;)
    {
        manager->NetworkUpdate();
        if (masterServer)
            masterServer->NetworkUpdate();
        const double now = Seconds();
        if (!joining && !masterServer->GetHostList().empty())
        {
            const HostData& host = masterServer->GetHostList().front();
            std::printf("host %s %s\n", host.gameName.c_str(), host.guid.c_str());
            std::fflush(stdout);
            joining = true;
            if (manager->ConnectThroughNAT(host.guid.c_str(), "") != 0)
                return 1;
        }
        else if (!joining && now - lastQuery > 0.5)
        {
            lastQuery = now;
            masterServer->QueryHostList(argv[4]);
        }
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
    if (masterServer)
    {
        SetManagerInContext(kMasterServerInterface, nullptr);
        DeleteObject(masterServer);
    }
    DeleteObject(manager);
    return result;
}
