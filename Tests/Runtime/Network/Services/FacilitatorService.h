#pragma once

#include <cstdint>
#include <vector>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/NatPunchthroughClient.h"
#include "Platform/RakNet/RakPeerInterface.h"

// A NAT facilitator on 127.0.0.1 for the tests: peers stay connected to it;
// a punch request for a GUID it knows sends both sides the other's address as
// it sees it, one it does not know is answered 69. Told to, it keeps the
// target's start to itself, so that only the asking side punches. Told to
// hold introductions, it keeps requests waiting (as a facilitator that waits
// for the target to report its current port); a target whose connection ends
// meanwhile is reported to each side waiting for it as 71 with its GUID.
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
    void SetHoldIntroductions(bool hold) { m_HoldIntroductions = hold; }
    size_t GetWaitingCount() const { return m_Waiting.size(); }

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
            else if (packet->length > 0 &&
                (packet->data[0] == ID_DISCONNECTION_NOTIFICATION || packet->data[0] == ID_CONNECTION_LOST))
                ReportLostTarget(packet->systemAddress);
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
        if (m_HoldIntroductions)
        {
            m_Waiting.push_back({request.systemAddress, target, targetAddress});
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

    void ReportLostTarget(const SystemAddress& gone)
    {
        for (auto waiting = m_Waiting.begin(); waiting != m_Waiting.end();)
        {
            if (waiting->targetAddress != gone)
            {
                ++waiting;
                continue;
            }
            RakNet::BitStream lost;
            lost.Write(static_cast<uint8_t>(ID_NAT_CONNECTION_TO_TARGET_LOST));
            lost.Write(waiting->target.g);
            m_Peer->Send(&lost, HIGH_PRIORITY, RELIABLE_ORDERED, 0, waiting->asker, false);
            waiting = m_Waiting.erase(waiting);
        }
    }

    struct WaitingRequest
    {
        SystemAddress asker;
        RakNetGUID target;
        SystemAddress targetAddress;
    };

    RakPeerInterface* m_Peer = RakNetworkFactory::GetRakPeerInterface();
    std::vector<WaitingRequest> m_Waiting;
    bool m_HoldIntroductions = false;
    bool m_TellTarget = true;
    int m_Requests = 0;
};
