// Feeds arbitrary datagrams to the kit's receive path, as a connected peer
// and as a stranger (the NAT punch-through plug-in attached), arbitrary
// packets to the network manager's dispatcher as a server (also as from its
// proxy) and as a client waiting for its player ID, to the master-server
// interface's handler, the instantiation payload reader and the database
// readers.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/LightweightDatabase.h"
#include "Platform/RakNet/NatPunchthroughClient.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Objects/Object.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
int DiscardConsole(int, const char*, va_list)
{
    return 0;
}

struct Peers
{
    RakPeerInterface server;
    RakPeerInterface client;
    NatPunchthroughClient punchthrough;
    SystemAddress clientAddress;
    MasterServerInterface* masterServer = nullptr;
    NetworkManager* serverManager = nullptr;
    NetworkManager* clientManager = nullptr;
};

Peers* StartPeers()
{
    SetConsolePrintHook(DiscardConsole);
    StartObjectModel();
    auto* peers = new Peers;
    SocketDescriptor socket(0, "127.0.0.1");
    peers->server.Startup(4, 30, &socket, 1);
    peers->server.SetMaximumIncomingConnections(4);
    peers->client.Startup(1, 30, &socket, 1);
    peers->client.Connect("127.0.0.1", peers->server.GetInternalID().port, nullptr, 0);
    for (int i = 0; i < 200 && peers->server.NumberOfConnections() == 0; ++i)
    {
        while (Packet* p = peers->server.Receive())
            peers->server.DeallocatePacket(p);
        while (Packet* p = peers->client.Receive())
            peers->client.DeallocatePacket(p);
    }
    peers->clientAddress = peers->client.GetInternalID();
    peers->server.AttachPlugin(&peers->punchthrough);
    peers->punchthrough.SetFacilitator(peers->clientAddress);
    peers->serverManager = static_cast<NetworkManager*>(
        CreateObjectFromClassID(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    peers->serverManager->StartServer(4, 0, "127.0.0.1");
    peers->serverManager->SetProxy(true, "0.0.0.0", 10746, "");
    peers->masterServer = static_cast<MasterServerInterface*>(
        CreateObjectFromClassID(MasterServerInterface::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    peers->clientManager = static_cast<NetworkManager*>(
        CreateObjectFromClassID(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    return peers;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Peers* peers = StartPeers();
    SystemAddress stranger;
    stranger.FromString("127.0.0.1:9");
    peers->server.InjectDatagram(data, size, peers->clientAddress);
    peers->server.InjectDatagram(data, size, stranger);
    while (Packet* p = peers->server.ReceiveIgnoreRPC())
    {
        peers->server.HandleRPCPacket(p->data, p->length, p->systemAddress);
        peers->server.DeallocatePacket(p);
    }
    peers->server.HandleRPCPacket(data, static_cast<unsigned>(size), peers->clientAddress);

    if (size == 0)
        return 0;
    SystemAddress from = stranger;
    // The client manager believes an assignment from the address it heard an accept from.
    Packet accepted;
    unsigned char acceptedByte = 14;
    accepted.data = &acceptedByte;
    accepted.length = 1;
    accepted.systemAddress = from;
    peers->clientManager->DispatchPacket(&accepted);
    Packet packet;
    packet.data = const_cast<unsigned char*>(data);
    packet.length = static_cast<uint32_t>(size);
    packet.bitSize = packet.length * 8;
    packet.systemAddress = from;
    peers->serverManager->DispatchPacket(&packet);
    peers->clientManager->DispatchPacket(&packet);
    peers->masterServer->ProcessPacket(&packet);
    peers->masterServer->ClearHostList();
    packet.systemAddress = peers->serverManager->GetProxyAddress();
    peers->serverManager->DispatchPacket(&packet);
    packet.systemAddress = peers->clientAddress;
    peers->punchthrough.OnReceive(&packet);
    // A believed start would punch at whatever address it names: drop it
    // before the next receive sends anything.
    peers->server.DetachPlugin(&peers->punchthrough);
    peers->server.AttachPlugin(&peers->punchthrough);
    // The instantiation payload as a player's call would bring it (no prefab
    // is registered, so it ends after the payload is read).
    RakNet::BitStream instantiation(data, size);
    peers->serverManager->InstantiateFromPayload(instantiation, from, 0);
    RakNet::BitStream table(data, size);
    DataStructures::Table read;
    RakNet::ReadTable(table, read);
    RakNet::BitStream request(data, size);
    RakNet::DatabaseRequest parsed;
    RakNet::ReadDatabaseRequest(request, parsed);
    // Whatever was believed, start from a waiting client again, and keep the
    // relayed players the server took in few.
    peers->clientManager->Disconnect(0);
    if (peers->serverManager->GetPlayerCount() > 8)
    {
        peers->serverManager->Disconnect(0);
        peers->serverManager->StartServer(4, 0, "127.0.0.1");
    }
    return 0;
}
