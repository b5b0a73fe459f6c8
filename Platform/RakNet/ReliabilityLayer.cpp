/*
 * Turns messages into datagrams on the sending side and datagrams back into messages on the
 * receiving side. Send splits what exceeds one payload, and SendDatagram numbers reliable
 * datagrams and keeps a copy that Update resends until an acknowledgement reaches OnDatagram and
 * erases it. Incoming data passes ParseHeader and WithinWindows, is acknowledged, and is checked
 * for repeats by AcceptNumber. Split parts then collect in AddSplitPart, and whole messages end in
 * DeliverWhole, which applies sequencing and ordering.
 */
#include "Platform/RakNet/ReliabilityLayer.h"

#include <algorithm>

namespace RakNet
{

namespace
{
constexpr unsigned char kSplitFlag = 0x10;

// High byte first: 0x01020304 is appended as 01 02 03 04, the order GetU32 reads back.
void PutU32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

void PutU16(std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

uint32_t GetU32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint16_t GetU16(const unsigned char* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Serial-number order on 32 bits: `a` comes after `b`.
bool After(uint32_t a, uint32_t b)
{
    // The subtraction wraps, so the order survives counter overflow: After(1, 0xFFFFFFFF) computes
    // 2, below half the range, and is true; the reverse computes 0xFFFFFFFE and is false.
    return a != b && static_cast<uint32_t>(a - b) < 0x80000000u;
}
} // namespace

void ReliabilityLayer::Send(const unsigned char* data, size_t length, PacketReliability reliability, uint64_t now,
    const Sink& sink)
{
    Header header;
    header.reliability = reliability;
    // The index is taken once per message, before any split, so its parts share it; AddSplitPart
    // refuses a part whose index differs.
    if (reliability == RELIABLE_ORDERED)
        header.orderingIndex = m_NextOrderingIndex++;
    else if (reliability == UNRELIABLE_SEQUENCED)
        header.orderingIndex = m_NextSequencingIndex++;

    if (length <= kMaxPayload)
    {
        SendDatagram(header, data, length, now, sink);
        return;
    }
    // Parts always travel reliably: one lost part would lose the whole message.
    header.split = true;
    header.splitID = m_NextSplitID++;
    // Rounds up: 3000 bytes give (3000 + 1199) / 1200 = 3 parts of 1200, 1200 and 600 bytes, while
    // 2400 bytes give exactly 2, with no empty part at the end.
    header.splitCount = static_cast<uint16_t>((length + kMaxPayload - 1) / kMaxPayload);
    for (uint16_t i = 0; i < header.splitCount; ++i)
    {
        header.splitIndex = i;
        const size_t offset = size_t(i) * kMaxPayload;
        SendDatagram(header, data + offset, std::min(kMaxPayload, length - offset), now, sink);
    }
}

void ReliabilityLayer::SendDatagram(const Header& headerIn, const unsigned char* payload, size_t length, uint64_t now,
    const Sink& sink)
{
    Header header = headerIn;
    std::vector<unsigned char> datagram;
    datagram.reserve(length + 20);
    datagram.push_back(kDatagramData);
    datagram.push_back(static_cast<unsigned char>(header.reliability | (header.split ? kSplitFlag : 0)));
    // A split part gets a number even if its message is unreliable, while the flag byte keeps the
    // original reliability for DeliverWhole. ParseHeader, WithinWindows and OnDatagram use the
    // same test and must change together with this one.
    const bool reliable = IsReliable(header.reliability) || header.split;
    if (reliable)
    {
        header.number = m_NextNumber++;
        PutU32(datagram, header.number);
    }
    if (HasIndex(header.reliability))
        PutU32(datagram, header.orderingIndex);
    if (header.split)
    {
        PutU16(datagram, header.splitID);
        PutU16(datagram, header.splitIndex);
        PutU16(datagram, header.splitCount);
    }
    datagram.insert(datagram.end(), payload, payload + length);
    // The sink must run before the buffer is moved into m_Unacknowledged, as the vector no longer
    // holds the bytes after that.
    sink(datagram.data(), datagram.size());
    if (reliable)
        m_Unacknowledged[header.number] = Pending{std::move(datagram), now};
}

// Reads the fields in the order SendDatagram writes them. Each length check comes before its read
// and keeps offset within length, so the final length - offset cannot wrap.
bool ReliabilityLayer::ParseHeader(const unsigned char* data, size_t length, Header& header)
{
    // A flag bit outside 0x13, the split flag plus the two reliability bits, refuses the datagram.
    if (length < 2 || data[0] != kDatagramData || (data[1] & ~(kSplitFlag | 0x03)) != 0)
        return false;
    header.reliability = static_cast<PacketReliability>(data[1] & 0x03);
    header.split = (data[1] & kSplitFlag) != 0;
    size_t offset = 2;
    if (IsReliable(header.reliability) || header.split)
    {
        if (length < offset + 4)
            return false;
        header.number = GetU32(data + offset);
        offset += 4;
    }
    if (HasIndex(header.reliability))
    {
        if (length < offset + 4)
            return false;
        header.orderingIndex = GetU32(data + offset);
        offset += 4;
    }
    if (header.split)
    {
        if (length < offset + 6)
            return false;
        header.splitID = GetU16(data + offset);
        header.splitIndex = GetU16(data + offset + 2);
        header.splitCount = GetU16(data + offset + 4);
        offset += 6;
        // Send makes at least two parts, so a smaller count is malformed. The index check keeps
        // AddSplitPart's access to parts in bounds.
        if (header.splitCount < 2 || header.splitCount > kMaxSplitCount || header.splitIndex >= header.splitCount)
            return false;
    }
    if (length - offset > kMaxPayload)
        return false;
    header.payloadOffset = offset;
    return true;
}

// Limits only how far ahead a value lies. With m_ReceivedBelow at 10, number 4105 passes (4095
// ahead) and 4106 fails. Number 5 wraps to a huge difference but is not After 10, so it passes and
// can be acknowledged again as a repeat.
bool ReliabilityLayer::WithinWindows(const Header& header) const
{
    if ((IsReliable(header.reliability) || header.split) &&
        static_cast<uint32_t>(header.number - m_ReceivedBelow) >= kWindow && After(header.number, m_ReceivedBelow))
        return false;
    if (header.reliability == RELIABLE_ORDERED &&
        static_cast<uint32_t>(header.orderingIndex - m_ExpectedOrderingIndex) >= kWindow &&
        After(header.orderingIndex, m_ExpectedOrderingIndex))
        return false;
    return true;
}

// True for a number not seen before; duplicates are acknowledged again but
// not delivered.
bool ReliabilityLayer::AcceptNumber(uint32_t number)
{
    if (number != m_ReceivedBelow && !After(number, m_ReceivedBelow))
        return false;
    if (!m_ReceivedAbove.insert(number).second)
        return false;
    // Moves the lower edge over every number that is now contiguous: with the edge at 5 and {6, 7}
    // stored, the arrival of 5 removes all three and leaves the edge at 8.
    while (!m_ReceivedAbove.empty() && *m_ReceivedAbove.begin() == m_ReceivedBelow)
    {
        m_ReceivedAbove.erase(m_ReceivedAbove.begin());
        ++m_ReceivedBelow;
    }
    return true;
}

bool ReliabilityLayer::OnDatagram(const unsigned char* data, size_t length, uint64_t now, const Sink& sink,
    std::vector<std::vector<unsigned char>>& delivered)
{
    (void)now;
    if (length >= 1 && data[0] == kDatagramAck)
    {
        if (length != 5)
            return false;
        // Erasing a number that is no longer stored does nothing, so a repeated acknowledgement
        // has no effect.
        m_Unacknowledged.erase(GetU32(data + 1));
        return true;
    }
    Header header;
    if (!ParseHeader(data, length, header) || !WithinWindows(header))
        return false;
    // A new split must find room before its part is acknowledged.
    if (header.split && !m_Splits.count(header.splitID) && m_Splits.size() >= kMaxOpenSplits)
        return false;
    const bool reliable = IsReliable(header.reliability) || header.split;
    if (reliable)
    {
        unsigned char ack[5] = {kDatagramAck, static_cast<unsigned char>(header.number >> 24),
            static_cast<unsigned char>(header.number >> 16), static_cast<unsigned char>(header.number >> 8),
            static_cast<unsigned char>(header.number)};
        // Acknowledged before the repeat check: a repeat usually means the earlier acknowledgement
        // was lost, and staying silent would keep the sender resending.
        sink(ack, sizeof(ack));
        if (!AcceptNumber(header.number))
            return true;
    }
    const unsigned char* payload = data + header.payloadOffset;
    const size_t payloadLength = length - header.payloadOffset;
    if (header.split)
        return AddSplitPart(header, payload, payloadLength, delivered);
    DeliverWhole(header, std::vector<unsigned char>(payload, payload + payloadLength), delivered);
    return true;
}

bool ReliabilityLayer::AddSplitPart(const Header& header, const unsigned char* payload, size_t length,
    std::vector<std::vector<unsigned char>>& delivered)
{
    // Opens the assembly for whichever part arrives first; an empty parts list marks it as new.
    // Within parts, an empty entry means not yet arrived, so a part without bytes could not be
    // told from a missing one.
    SplitAssembly& assembly = m_Splits[header.splitID];
    if (assembly.parts.empty())
    {
        assembly.first = header;
        assembly.parts.resize(header.splitCount);
    }
    const Header& first = assembly.first;
    // Every part of one message must agree on what the message is.
    if (first.splitCount != header.splitCount || first.reliability != header.reliability ||
        first.orderingIndex != header.orderingIndex || !assembly.parts[header.splitIndex].empty() || length == 0)
        return false;
    assembly.parts[header.splitIndex].assign(payload, payload + length);
    if (++assembly.received < assembly.first.splitCount)
        return true;
    std::vector<unsigned char> message;
    for (const auto& part : assembly.parts)
        message.insert(message.end(), part.begin(), part.end());
    // Copied because the erase destroys the assembly that holds this header.
    const Header whole = assembly.first;
    m_Splits.erase(header.splitID);
    DeliverWhole(whole, std::move(message), delivered);
    return true;
}

void ReliabilityLayer::DeliverWhole(const Header& header, std::vector<unsigned char> message,
    std::vector<std::vector<unsigned char>>& delivered)
{
    if (header.reliability == UNRELIABLE_SEQUENCED)
    {
        // m_AnySequenced lets the first message through: index 0 is not After the initial
        // m_HighestSequenced of 0.
        if (m_AnySequenced && !After(header.orderingIndex, m_HighestSequenced))
            return;
        m_AnySequenced = true;
        m_HighestSequenced = header.orderingIndex;
        delivered.push_back(std::move(message));
        return;
    }
    if (header.reliability != RELIABLE_ORDERED)
    {
        delivered.push_back(std::move(message));
        return;
    }
    if (header.orderingIndex != m_ExpectedOrderingIndex)
    {
        // Waits under its index until the gap before it closes; emplace keeps the message already
        // held if the index is taken.
        m_HeldOrdered.emplace(header.orderingIndex, std::move(message));
        return;
    }
    delivered.push_back(std::move(message));
    ++m_ExpectedOrderingIndex;
    // Releases the held messages that now follow on: with 4 and 5 held, the arrival of 3 delivers
    // 3, 4, 5 and leaves 6 expected.
    for (auto it = m_HeldOrdered.find(m_ExpectedOrderingIndex); it != m_HeldOrdered.end();
         it = m_HeldOrdered.find(m_ExpectedOrderingIndex))
    {
        delivered.push_back(std::move(it->second));
        m_HeldOrdered.erase(it);
        ++m_ExpectedOrderingIndex;
    }
}

// Sends the stored bytes again under their old number, so the receiver can recognise a repeat.
// There is no retry limit here; an entry stays until it is acknowledged.
void ReliabilityLayer::Update(uint64_t now, const Sink& sink)
{
    for (auto& [number, pending] : m_Unacknowledged)
    {
        // The difference is unsigned, so `now` must come from a clock that does not run backwards.
        if (now - pending.lastSent < kResendMs)
            continue;
        sink(pending.datagram.data(), pending.datagram.size());
        pending.lastSent = now;
    }
}

} // namespace RakNet
