#pragma once

#include <cstdint>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/NatPunchthroughClient.h"
#include "Platform/RakNet/RakPeerInterface.h"

// A NAT facilitator on 127.0.0.1 for the tests: peers stay connected to it;
// a punch request for a GUID it knows sends both sides the other's address as
// it sees it, one it does not know is answered 69. Told to, it keeps the
// target's start to itself, so that only the asking side punches.
class FacilitatorService
{
public:
    FacilitatorService()
    {
        SocketDescriptor socket(0, "127.0.0.1");
        m_Peer->Startup(8, 30, &socket, 1);
        m_Peer->SetMaximumIncomingConnections(8);
    }
    ~FacilitatorService() { RakNetworkFactory::DestroyRakPeerInterface(m_Peer); }
    FacilitatorService(const FacilitatorService&) = delete;
    FacilitatorService& operator=(const FacilitatorService&) = delete;

    unsigned short GetPort() const { return m_Peer->GetInternalID().port; }
    int GetRequests() const { return m_Requests; }
    void SetTellTarget(bool tell) { m_TellTarget = tell; }

    void Poll()
    {
        for (Packet* packet = m_Peer->Receive(); packet; packet = m_Peer->Receive())
        {
            if (packet->length == 9 && packet->data[0] == NatPunchthroughClient::kPunchRequest)
            {
                ++m_Requests;
                RakNet::BitStream in(packet->data + 1, 8);
                RakNetGUID target;
                in.Read(target.g);
                Introduce(*packet, target);
            }
            m_Peer->DeallocatePacket(packet);
        }
    }

private:
    void Introduce(const Packet& request, const RakNetGUID& target)
    {
        const SystemAddress targetAddress = m_Peer->GetSystemAddressFromGuid(target);
        if (targetAddress == UNASSIGNED_SYSTEM_ADDRESS)
        {
            RakNet::BitStream reply;
            reply.Write(static_cast<uint8_t>(ID_NAT_TARGET_NOT_CONNECTED));
            reply.Write(target.g);
            m_Peer->Send(&reply, HIGH_PRIORITY, RELIABLE_ORDERED, 0, request.systemAddress, false);
            return;
        }
        SendStart(request.systemAddress, target, targetAddress, true);
        if (m_TellTarget)
            SendStart(targetAddress, request.guid, request.systemAddress, false);
    }

    void SendStart(const SystemAddress& to, const RakNetGUID& other, const SystemAddress& otherAddress, bool asked)
    {
        RakNet::BitStream start;
        start.Write(NatPunchthroughClient::kPunchStart);
        start.Write(other.g);
        start.WriteBits(reinterpret_cast<const unsigned char*>(&otherAddress.binaryAddress), 32, true);
        start.Write(otherAddress.port);
        start.Write(static_cast<uint8_t>(asked ? 1 : 0));
        m_Peer->Send(&start, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
    }

    RakPeerInterface* m_Peer = RakNetworkFactory::GetRakPeerInterface();
    bool m_TellTarget = true;
    int m_Requests = 0;
};
