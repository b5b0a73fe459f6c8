#pragma once

#include <cstdint>
#include <map>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakPeerInterface.h"

// A proxy on 127.0.0.1 for the tests. A server asks it for relay service
// (136) and gets the relay port it is told to report; a client asks it for a
// server (132), and from then on the proxy passes each of the client's
// messages to that server behind its address (135; a state's 133 taken off;
// the client leaving as 19), and each message the server sends behind a
// client's address (134) to that client.
class ProxyService
{
public:
    ProxyService()
    {
        SocketDescriptor socket(0, "127.0.0.1");
        m_Peer->Startup(8, 30, &socket, 1);
        m_Peer->SetMaximumIncomingConnections(8);
    }
    ~ProxyService() { RakNetworkFactory::DestroyRakPeerInterface(m_Peer); }
    ProxyService(const ProxyService&) = delete;
    ProxyService& operator=(const ProxyService&) = delete;

    unsigned short GetPort() const { return m_Peer->GetInternalID().port; }
    void SetRelayPort(uint16_t port) { m_RelayPort = port; }
    int GetRelayed() const { return m_Relayed; }

    void Poll()
    {
        // Remote calls are the clients' messages to pass on, not calls to run here.
        for (Packet* packet = m_Peer->ReceiveIgnoreRPC(); packet; packet = m_Peer->ReceiveIgnoreRPC())
        {
            if (packet->length > 0)
                Handle(*packet);
            m_Peer->DeallocatePacket(packet);
        }
    }

    static constexpr int32_t kVersion = 2;

private:
    static void WriteAddress(RakNet::BitStream& out, const SystemAddress& address)
    {
        const uint32_t complemented = ~address.binaryAddress;
        out.WriteBits(reinterpret_cast<const unsigned char*>(&complemented), 32, true);
        out.Write(address.port);
    }
    static bool ReadAddress(RakNet::BitStream& in, SystemAddress& address)
    {
        uint32_t complemented = 0;
        if (!in.ReadBits(reinterpret_cast<unsigned char*>(&complemented), 32, true) || !in.Read(address.port))
            return false;
        address.binaryAddress = ~complemented;
        return true;
    }

    void Send(const RakNet::BitStream& out, const SystemAddress& to)
    {
        m_Peer->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
    }

    // The client's message for its server behind the client's address.
    void PassOn(const SystemAddress& client, const unsigned char* data, unsigned length)
    {
        auto found = m_ServerOf.find(client);
        if (found == m_ServerOf.end())
            return;
        RakNet::BitStream out;
        out.Write(static_cast<uint8_t>(135));
        WriteAddress(out, client);
        out.WriteAlignedBytes(data, length);
        Send(out, found->second);
        ++m_Relayed;
    }

    void Handle(const Packet& packet)
    {
        RakNet::BitStream in(packet.data + 1, packet.length - 1);
        const unsigned char id = packet.data[0];
        if (id == 136)
        {
            RakNet::BitStream answer;
            answer.Write(static_cast<uint8_t>(136));
            answer.Write(kVersion);
            answer.Write(m_RelayPort);
            Send(answer, packet.systemAddress);
        }
        else if (id == 132)
        {
            int32_t version = 0;
            SystemAddress server;
            if (!in.Read(version) || !ReadAddress(in, server))
                return;
            m_ServerOf[packet.systemAddress] = server;
            const unsigned char init[] = {131, 0, 0, 0, static_cast<unsigned char>(kVersion)};
            PassOn(packet.systemAddress, init, sizeof(init));
        }
        else if (id == 134)
        {
            SystemAddress client;
            if (!ReadAddress(in, client) || packet.length <= 7)
                return;
            m_Peer->Send(reinterpret_cast<const char*>(packet.data + 7), static_cast<int>(packet.length - 7),
                HIGH_PRIORITY, RELIABLE_ORDERED, 0, client, false);
            ++m_Relayed;
        }
        else if (id == 133)
            PassOn(packet.systemAddress, packet.data + 1, packet.length - 1);
        else if (id == ID_DISCONNECTION_NOTIFICATION || id == ID_CONNECTION_LOST)
        {
            const unsigned char notice[] = {ID_DISCONNECTION_NOTIFICATION};
            PassOn(packet.systemAddress, notice, sizeof(notice));
            m_ServerOf.erase(packet.systemAddress);
        }
        else if (id == ID_RPC || id == ID_TIMESTAMP)
            PassOn(packet.systemAddress, packet.data, packet.length);
    }

    RakPeerInterface* m_Peer = RakNetworkFactory::GetRakPeerInterface();
    std::map<SystemAddress, SystemAddress> m_ServerOf;
    uint16_t m_RelayPort = 40000;
    int m_Relayed = 0;
};
