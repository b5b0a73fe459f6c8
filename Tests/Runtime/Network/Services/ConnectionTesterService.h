#pragma once

#include <cstdint>
#include <cstring>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/NatTypeDetectionClient.h"
#include "Platform/RakNet/PluginInterface2.h"
#include "Platform/RakNet/RakPeerInterface.h"

// A connection tester on 127.0.0.1 for the tests: a kit peer that accepts
// connections and answers each test request (253) as it is told: 254, a NAT
// type (108 and the type byte), or nothing. It also answers NAT-type
// detection from its main port and a second one; nothing translates on
// loopback, so it can be told to report seen ports shifted, as a translator
// would map them (the same shift at both ports, or a different one at the
// second), and to keep the second port's unasked answer back.
class ConnectionTesterService
{
public:
    enum class Answer { kReachable, kNATType, kSilent };

    ConnectionTesterService()
    {
        SocketDescriptor socket(0, "127.0.0.1");
        m_Peer->Startup(4, 30, &socket, 1);
        m_Peer->SetMaximumIncomingConnections(4);
        m_SecondPeer->Startup(1, 30, &socket, 1);
        m_Main.service = this;
        m_Second.service = this;
        m_Main.second = false;
        m_Second.second = true;
        m_Peer->AttachPlugin(&m_Main);
        m_SecondPeer->AttachPlugin(&m_Second);
    }
    ~ConnectionTesterService()
    {
        RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
        RakNetworkFactory::DestroyRakPeerInterface(m_SecondPeer);
    }
    ConnectionTesterService(const ConnectionTesterService&) = delete;
    ConnectionTesterService& operator=(const ConnectionTesterService&) = delete;

    void SetAnswer(Answer answer, unsigned char natType = 0)
    {
        m_Answer = answer;
        m_NATType = natType;
    }
    // Seen ports reported shifted by `first` at the main port and `second`
    // at the second port; `secondPortAnswers` false keeps the second port's
    // unasked answer back.
    void SetTranslation(int first, int second, bool secondPortAnswers)
    {
        m_FirstShift = first;
        m_SecondShift = second;
        m_SecondPortAnswers = secondPortAnswers;
    }
    unsigned short GetPort() const { return m_Peer->GetInternalID().port; }
    int GetRequests() const { return m_Requests; }
    int GetDetectionRequests() const { return m_DetectionRequests; }
    // Connects in to the peer under test, as a tester that reached it does.
    bool ConnectTo(unsigned short port) { return m_Peer->Connect("127.0.0.1", port, nullptr, 0); }

    void Poll()
    {
        for (RakPeerInterface* peer : {m_Peer, m_SecondPeer})
            for (Packet* packet = peer->Receive(); packet; packet = peer->Receive())
            {
                if (peer == m_Peer && packet->length >= 5 && packet->data[0] == kTestRequest)
                {
                    ++m_Requests;
                    Reply(packet->systemAddress);
                }
                peer->DeallocatePacket(packet);
            }
    }

private:
    static constexpr unsigned char kTestRequest = 253;
    static constexpr unsigned char kReachableAnswer = 254;

    struct Answerer : PluginInterface2
    {
        ConnectionTesterService* service = nullptr;
        bool second = false;
        bool OnDatagram(const unsigned char* data, size_t length, const SystemAddress& from) override
        {
            if (length != 10 || data[0] != NatTypeDetectionClient::kRequestDatagram)
                return false;
            ++service->m_DetectionRequests;
            service->AnswerDetection(data, from, second);
            return true;
        }
    };

    void AnswerDetection(const unsigned char* request, const SystemAddress& from, bool atSecondPort)
    {
        const int shift = atSecondPort ? m_SecondShift : m_FirstShift;
        unsigned char answer[18] = {NatTypeDetectionClient::kAnswerDatagram};
        std::memcpy(answer + 1, request + 1, 8);
        answer[9] = atSecondPort ? NatTypeDetectionClient::kSecondAnswer : NatTypeDetectionClient::kFirstAnswer;
        std::memcpy(answer + 10, &from.binaryAddress, 4);
        const uint16_t seenPort = static_cast<uint16_t>(from.port + shift);
        answer[14] = static_cast<unsigned char>(seenPort >> 8);
        answer[15] = static_cast<unsigned char>(seenPort);
        const uint16_t secondPort = m_SecondPeer->GetInternalID().port;
        answer[16] = static_cast<unsigned char>(secondPort >> 8);
        answer[17] = static_cast<unsigned char>(secondPort);
        (atSecondPort ? m_SecondPeer : m_Peer)->SendUnconnected(from, answer, sizeof(answer));
        if (!atSecondPort && m_SecondPortAnswers)
        {
            answer[9] = NatTypeDetectionClient::kSecondPortAnswer;
            m_SecondPeer->SendUnconnected(from, answer, sizeof(answer));
        }
    }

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
    RakPeerInterface* m_SecondPeer = RakNetworkFactory::GetRakPeerInterface();
    Answerer m_Main;
    Answerer m_Second;
    Answer m_Answer = Answer::kReachable;
    unsigned char m_NATType = 0;
    int m_FirstShift = 0;
    int m_SecondShift = 0;
    bool m_SecondPortAnswers = true;
    int m_Requests = 0;
    int m_DetectionRequests = 0;
};
