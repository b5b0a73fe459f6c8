/*
 * Runs the client's half of a punch: OpenNAT only sends the request, and an attempt exists once
 * the facilitator's start reaches OnReceive. Update then sends each attempt's punches on a timer
 * while OnDatagram matches what arrives against the same list. Both end an attempt through Finish,
 * which removes it and queues the result packet for the peer's caller.
 */
#include "Platform/RakNet/NatPunchthroughClient.h"

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"

namespace
{
uint64_t ReadU64(const unsigned char* p)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | p[i];
    return value;
}
} // namespace

bool NatPunchthroughClient::OpenNAT(const RakNetGUID& destination, const SystemAddress& facilitator)
{
    RakPeerInterface* peer = GetPeer();
    if (!peer || !peer->IsConnected(facilitator))
        return false;
    m_Facilitator = facilitator;
    RakNet::BitStream request;
    request.Write(kPunchRequest);
    request.Write(destination.g);
    return peer->Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
}

PluginReceiveResult NatPunchthroughClient::OnReceive(Packet* packet)
{
    if (packet->length == 0 || packet->data[0] != kPunchStart)
        return RR_CONTINUE_PROCESSING;
    // Only the facilitator this peer is connected to may start a punch; a
    // short or unknown start is dropped.
    RakNet::BitStream in(packet->data + 1, packet->length - 1);
    Attempt attempt;
    uint8_t initiator = 0;
    // A start is 16 bytes: kind 1, GUID 8, IPv4 4, port 2, asked-by-me 1. The reads must keep this
    // order.
    if (packet->systemAddress != m_Facilitator || m_Attempts.size() >= kMaxAttempts || packet->length != 16 || !in.Read(attempt.guid.g) ||
        !in.ReadBits(reinterpret_cast<unsigned char*>(&attempt.address.binaryAddress), 32, true) ||
        !in.Read(attempt.address.port) || !in.Read(initiator) || initiator > 1)
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    attempt.initiator = initiator == 1;
    attempt.nextPunch = RakNet::GetTimeMS();
    // One attempt per address: a repeated start is swallowed and does not renew the punches left.
    for (const Attempt& existing : m_Attempts)
        if (existing.address == attempt.address)
            return RR_STOP_PROCESSING_AND_DEALLOCATE;
    m_Attempts.push_back(attempt);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

void NatPunchthroughClient::SendPunch(const SystemAddress& to, unsigned char kind)
{
    unsigned char datagram[9] = {kind};
    const uint64_t guid = GetPeer()->GetMyGUID().g;
    for (int i = 0; i < 8; ++i)
        datagram[1 + i] = static_cast<unsigned char>(guid >> (56 - 8 * i));
    GetPeer()->SendUnconnected(to, datagram, sizeof(datagram));
}

// With Update called in time, the 8 punches go out at 0, 250 and so on up to 1750 ms after the
// start, and the attempt fails at 2000 ms, one interval after the last.
void NatPunchthroughClient::Update()
{
    if (!GetPeer())
        return;
    const uint64_t now = RakNet::GetTimeMS();
    for (size_t index = 0; index < m_Attempts.size();)
    {
        Attempt& attempt = m_Attempts[index];
        if (now < attempt.nextPunch)
        {
            ++index;
            continue;
        }
        if (attempt.punchesLeft == 0)
        {
            // Finish erases this slot and the next attempt moves into it, so the index stays.
            Finish(index, false);
            continue;
        }
        SendPunch(attempt.address, kPunchDatagram);
        --attempt.punchesLeft;
        attempt.nextPunch = now + kPunchIntervalMS;
        ++index;
    }
}

bool NatPunchthroughClient::OnDatagram(const unsigned char* data, size_t length, const SystemAddress& from)
{
    if (length == 0 || (data[0] != kPunchDatagram && data[0] != kPunchAnswerDatagram))
        return false;
    if (length != 9)
        return true;
    const uint64_t guid = ReadU64(data + 1);
    for (size_t index = 0; index < m_Attempts.size(); ++index)
    {
        if (m_Attempts[index].address != from || m_Attempts[index].guid.g != guid)
            continue;
        // The answer goes first: once the attempt is finished, this side sends no more punches for
        // it, and the other side may still need a datagram to get through.
        if (data[0] == kPunchDatagram)
            SendPunch(from, kPunchAnswerDatagram);
        Finish(index, true);
        return true;
    }
    // A punch that arrives before the facilitator's start, or after this
    // side is done: answering it lets the other side finish.
    if (data[0] == kPunchDatagram)
        SendPunch(from, kPunchAnswerDatagram);
    return true;
}

void NatPunchthroughClient::Finish(size_t index, bool succeeded)
{
    // A copy, because the erase destroys the element that the packet is filled from.
    const Attempt attempt = m_Attempts[index];
    m_Attempts.erase(m_Attempts.begin() + static_cast<std::ptrdiff_t>(index));
    RakPeerInterface* peer = GetPeer();
    Packet* packet = peer->AllocatePacket(2);
    if (succeeded)
    {
        packet->data[0] = ID_NAT_PUNCHTHROUGH_SUCCEEDED;
        packet->data[1] = attempt.initiator ? 1 : 0;
    }
    else
    {
        // Failure carries its flag in the top bit, success as a whole byte of 0 or 1.
        packet->data[0] = ID_NAT_PUNCHTHROUGH_FAILED;
        packet->data[1] = attempt.initiator ? 0x80 : 0;
    }
    packet->systemAddress = attempt.address;
    packet->guid = attempt.guid;
    peer->PushBackPacket(packet, false);
}
