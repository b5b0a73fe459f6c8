// Feeds arbitrary datagrams to the kit's receive path, as a connected peer
// and as a stranger, and arbitrary packets to the network manager's
// dispatcher as a server and as a client waiting for its player ID.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/Core/LogAssert.h"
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
    SystemAddress clientAddress;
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
    peers->serverManager = static_cast<NetworkManager*>(
        CreateObjectFromClassID(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    peers->serverManager->StartServer(4, 0, "127.0.0.1");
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
    // Whatever was believed, start from a waiting client again.
    peers->clientManager->Disconnect(0);
    return 0;
}
