#pragma once

#include <cstdint>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakPeerInterface.h"

// A connection tester on 127.0.0.1 for the tests: a kit peer that accepts
// connections and answers each test request (253) as it is told: 254, a NAT
// type (108 and the type byte), or nothing.
class ConnectionTesterService
{
public:
    enum class Answer { kReachable, kNATType, kSilent };

    ConnectionTesterService()
    {
        SocketDescriptor socket(0, "127.0.0.1");
        m_Peer->Startup(4, 30, &socket, 1);
        m_Peer->SetMaximumIncomingConnections(4);
    }
    ~ConnectionTesterService() { RakNetworkFactory::DestroyRakPeerInterface(m_Peer); }
    ConnectionTesterService(const ConnectionTesterService&) = delete;
    ConnectionTesterService& operator=(const ConnectionTesterService&) = delete;

    void SetAnswer(Answer answer, unsigned char natType = 0)
    {
        m_Answer = answer;
        m_NATType = natType;
    }
    unsigned short GetPort() const { return m_Peer->GetInternalID().port; }
    int GetRequests() const { return m_Requests; }
    // Connects in to the peer under test, as a tester that reached it does.
    bool ConnectTo(unsigned short port) { return m_Peer->Connect("127.0.0.1", port, nullptr, 0); }

    void Poll()
    {
        for (Packet* packet = m_Peer->Receive(); packet; packet = m_Peer->Receive())
        {
            if (packet->length >= 5 && packet->data[0] == kTestRequest)
            {
                ++m_Requests;
                Reply(packet->systemAddress);
            }
            m_Peer->DeallocatePacket(packet);
        }
    }

private:
    static constexpr unsigned char kTestRequest = 253;
    static constexpr unsigned char kReachableAnswer = 254;

    void Reply(const SystemAddress& to)
    {
        RakNet::BitStream reply;
        if (m_Answer == Answer::kSilent)
            return;
        if (m_Answer == Answer::kReachable)
            reply.Write(kReachableAnswer);
        else
        {
            reply.Write(static_cast<unsigned char>(ID_NAT_TYPE_DETECTION_RESULT));
            reply.Write(m_NATType);
        }
        m_Peer->Send(&reply, HIGH_PRIORITY, RELIABLE, 0, to, false);
    }

    RakPeerInterface* m_Peer = RakNetworkFactory::GetRakPeerInterface();
    Answer m_Answer = Answer::kReachable;
    unsigned char m_NATType = 0;
    int m_Requests = 0;
};
