/*
 * Classifies the address translation in front of this peer with two rounds of datagrams to a
 * tester. DetectNATType only arms the first round; Update sends and repeats the requests, and
 * OnDatagram moves from the first phase to the second and decides from the answers. The phase, the
 * nonce and the attempt counter are shared by all three, and Report returns the phase to idle, so
 * a run yields at most one packet.
 */
#include "Platform/RakNet/NatTypeDetectionClient.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/random.h>

#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"

namespace
{
// Request: kind, nonce (8), which answer is asked for (1).
constexpr size_t kRequestSize = 10;
// Answer: kind, nonce (8), which (1), seen IPv4 (4, network order), seen port
// (2), the tester's second port (2).
constexpr size_t kAnswerSize = 18;

void PutU64(unsigned char* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(value >> (56 - 8 * i));
}

uint64_t GetU64(const unsigned char* p)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | p[i];
    return value;
}
} // namespace

bool NatTypeDetectionClient::DetectNATType(const SystemAddress& tester)
{
    if (!GetPeer() || !GetPeer()->IsActive())
        return false;
    // The nonce ties answers to this run; the clock stands in when the random source does not give
    // all 8 bytes. A new call replaces a run still in progress.
    if (getrandom(&m_Nonce, sizeof(m_Nonce), 0) != static_cast<ssize_t>(sizeof(m_Nonce)))
        m_Nonce = RakNet::GetTimeMS();
    m_Tester = tester;
    m_SecondPort = UNASSIGNED_SYSTEM_ADDRESS;
    m_SecondPortAnswered = false;
    m_Phase = Phase::kFirst;
    m_AttemptsLeft = kAttempts;
    m_NextAttempt = RakNet::GetTimeMS();
    return true;
}

void NatTypeDetectionClient::SendRequest(const SystemAddress& to, uint8_t which)
{
    unsigned char request[kRequestSize] = {kRequestDatagram};
    PutU64(request + 1, m_Nonce);
    request[9] = which;
    GetPeer()->SendUnconnected(to, request, sizeof(request));
}

void NatTypeDetectionClient::Update()
{
    if (m_Phase == Phase::kIdle || !GetPeer())
        return;
    const uint64_t now = RakNet::GetTimeMS();
    if (now < m_NextAttempt)
        return;
    // Attempts run out one interval after the last request: four requests at 0, 300, 600 and 900
    // ms end at 1200 ms.
    if (m_AttemptsLeft == 0)
    {
        // The second request unanswered: the second port is unreachable
        // from here, which the first answer's mapping already decides.
        if (m_Phase == Phase::kSecond)
            Report(m_SecondPortAnswered ? NAT_TYPE_ADDRESS_RESTRICTED : NAT_TYPE_PORT_RESTRICTED);
        else
            m_Phase = Phase::kIdle;
        return;
    }
    if (m_Phase == Phase::kFirst)
        SendRequest(m_Tester, kFirstAnswer);
    else
        SendRequest(m_SecondPort, kSecondAnswer);
    --m_AttemptsLeft;
    m_NextAttempt = now + kAttemptIntervalMS;
}

bool NatTypeDetectionClient::OnDatagram(const unsigned char* data, size_t length, const SystemAddress& from)
{
    if (length == 0 || data[0] != kAnswerDatagram)
        return false;
    // Only the IPv4 is compared here, because answers come from two ports of the tester; the two
    // branches that move the run on check the port too.
    if (m_Phase == Phase::kIdle || length != kAnswerSize || GetU64(data + 1) != m_Nonce ||
        from.binaryAddress != m_Tester.binaryAddress)
        return true;
    SystemAddress seen;
    std::memcpy(&seen.binaryAddress, data + 10, 4);
    seen.port = static_cast<uint16_t>(data[14] << 8 | data[15]);
    const uint16_t secondPort = static_cast<uint16_t>(data[16] << 8 | data[17]);
    const uint8_t which = data[9];
    // This may come before or after the first answer, so it is noted in either phase.
    if (which == kSecondPortAnswer)
    {
        m_SecondPortAnswered = true;
        return true;
    }
    if (which == kFirstAnswer && m_Phase == Phase::kFirst && from == m_Tester)
    {
        if (IsOwnAddress(seen))
        {
            Report(NAT_TYPE_NONE);
            return true;
        }
        m_FirstSeen = seen;
        m_SecondPort = m_Tester;
        m_SecondPort.port = secondPort;
        m_Phase = Phase::kSecond;
        m_AttemptsLeft = kAttempts;
        // Time for the second port's unasked answer to arrive first.
        m_NextAttempt = RakNet::GetTimeMS() + kSecondPortWaitMS;
        return true;
    }
    if (which == kSecondAnswer && m_Phase == Phase::kSecond && from == m_SecondPort)
    {
        // The same local socket asked both ports. Seen as port 5000 both times, one mapping served
        // both; seen as 5000 and then 5001, each target got a mapping of its own.
        if (seen != m_FirstSeen)
            Report(NAT_TYPE_SYMMETRIC);
        else
            Report(m_SecondPortAnswered ? NAT_TYPE_ADDRESS_RESTRICTED : NAT_TYPE_PORT_RESTRICTED);
    }
    return true;
}

// True when the tester saw this socket's own address, so nothing rewrote it. A port that differs
// settles it before any address is compared.
bool NatTypeDetectionClient::IsOwnAddress(const SystemAddress& seen) const
{
    const SystemAddress bound = GetPeer()->GetBoundAddress();
    if (seen.port != bound.port)
        return false;
    if (bound.binaryAddress != htonl(INADDR_ANY))
        return seen.binaryAddress == bound.binaryAddress;
    if (seen.binaryAddress == htonl(INADDR_LOOPBACK))
        return true;
    // Bound to every interface, the socket has no single address, so each IPv4 interface is tried;
    // entries without an address are skipped.
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool own = false;
    for (const ifaddrs* it = interfaces; it && !own; it = it->ifa_next)
        own = it->ifa_addr && it->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr == seen.binaryAddress;
    freeifaddrs(interfaces);
    return own;
}

void NatTypeDetectionClient::Report(NATTypeDetectionResult type)
{
    m_Phase = Phase::kIdle;
    Packet* packet = GetPeer()->AllocatePacket(2);
    packet->data[0] = ID_NAT_TYPE_DETECTION_RESULT;
    packet->data[1] = type;
    packet->systemAddress = m_Tester;
    GetPeer()->PushBackPacket(packet, false);
}
