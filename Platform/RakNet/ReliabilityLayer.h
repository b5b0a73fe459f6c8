#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "Platform/RakNet/RakNetTypes.h"

namespace RakNet
{

// The first byte of every datagram the kit sends (README.md gives the layouts).
enum DatagramKind : uint8_t
{
    kDatagramConnectRequest = 0xA1,
    kDatagramChallenge = 0xA2,
    kDatagramChallengeAnswer = 0xA3,
    kDatagramAccepted = 0xA4,
    kDatagramRefused = 0xA5,
    kDatagramData = 0xA6,
    kDatagramAck = 0xA7,
    kDatagramDisconnect = 0xA8,
    kDatagramPing = 0xA9,
    kDatagramPong = 0xAA,
    kDatagramUnconnectedPing = 0xAB,
    kDatagramUnconnectedPong = 0xAC,
};

// One connection's message delivery: numbers, acknowledges and resends
// reliable messages, orders them on the one channel, drops sequenced messages
// older than the newest delivered, and splits messages above one datagram.
// Everything a datagram claims (numbers, indices, part counts) is checked
// against fixed windows before anything is kept or acknowledged, so a peer
// cannot make it hold more than those windows allow.
// Thread safety: one thread at a time.
class ReliabilityLayer
{
public:
    typedef std::function<void(const unsigned char* data, size_t length)> Sink;

    // Queues one message, writing its datagrams to `sink`.
    void Send(const unsigned char* data, size_t length, PacketReliability reliability, uint64_t now, const Sink& sink);
    // A data or acknowledgement datagram from the other end; complete messages
    // in delivery order go to `delivered`. False when the datagram is malformed
    // or outside the windows (it is then dropped unacknowledged).
    bool OnDatagram(const unsigned char* data, size_t length, uint64_t now, const Sink& sink,
        std::vector<std::vector<unsigned char>>& delivered);
    // Resends reliable datagrams unacknowledged for kResendMs.
    void Update(uint64_t now, const Sink& sink);
    bool HasUnacknowledged() const { return !m_Unacknowledged.empty(); }

    // Payload bytes of one data datagram; a longer message is split.
    static constexpr size_t kMaxPayload = 1200;
    static constexpr size_t kMaxDatagram = kMaxPayload + 32;
    static constexpr uint64_t kResendMs = 200;
    // How far ahead of the oldest missing one a reliable number, or an ordered
    // index, may lie.
    static constexpr uint32_t kWindow = 4096;
    // Together they bound what a peer can make us hold in split parts
    // (4 messages of 1.2 MB at most).
    static constexpr uint16_t kMaxSplitCount = 1024;
    static constexpr size_t kMaxOpenSplits = 4;

private:
    struct Header
    {
        PacketReliability reliability = UNRELIABLE;
        bool split = false;
        uint32_t number = 0;
        uint32_t orderingIndex = 0;
        uint16_t splitID = 0;
        uint16_t splitIndex = 0;
        uint16_t splitCount = 0;
        size_t payloadOffset = 0;
    };
    struct Pending
    {
        std::vector<unsigned char> datagram;
        uint64_t lastSent = 0;
    };
    struct SplitAssembly
    {
        Header first;
        uint16_t received = 0;
        std::vector<std::vector<unsigned char>> parts;
    };

    static bool IsReliable(PacketReliability r) { return r == RELIABLE || r == RELIABLE_ORDERED; }
    static bool HasIndex(PacketReliability r) { return r == UNRELIABLE_SEQUENCED || r == RELIABLE_ORDERED; }
    static bool ParseHeader(const unsigned char* data, size_t length, Header& header);
    void SendDatagram(const Header& header, const unsigned char* payload, size_t length, uint64_t now, const Sink& sink);
    bool AcceptNumber(uint32_t number);
    bool WithinWindows(const Header& header) const;
    void DeliverWhole(const Header& header, std::vector<unsigned char> message,
        std::vector<std::vector<unsigned char>>& delivered);
    bool AddSplitPart(const Header& header, const unsigned char* payload, size_t length,
        std::vector<std::vector<unsigned char>>& delivered);

    // Sending.
    uint32_t m_NextNumber = 0;
    uint32_t m_NextOrderingIndex = 0;
    uint32_t m_NextSequencingIndex = 0;
    uint16_t m_NextSplitID = 0;
    std::map<uint32_t, Pending> m_Unacknowledged;

    // Receiving.
    uint32_t m_ReceivedBelow = 0;
    std::set<uint32_t> m_ReceivedAbove;
    uint32_t m_ExpectedOrderingIndex = 0;
    std::map<uint32_t, std::vector<unsigned char>> m_HeldOrdered;
    bool m_AnySequenced = false;
    uint32_t m_HighestSequenced = 0;
    std::map<uint16_t, SplitAssembly> m_Splits;
};

} // namespace RakNet
