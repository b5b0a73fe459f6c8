#pragma once

#include <cstdint>
#include <vector>

#include "Platform/RakNet/PluginInterface2.h"
#include "Platform/RakNet/RakNetTypes.h"

// Opens a path to a peer behind address translation with the help of a
// facilitator both are connected to. The facilitator tells each side the
// other's address as it sees it; both then send punch datagrams to that
// address until one gets through, which the translators on the way take for
// an answer to an outgoing datagram. The outcome arrives as a packet from the
// other peer: 74 (byte 1: 1 on the side that asked, 0 on the other) or 73
// (one bit: set on the side that asked). The facilitator itself answers 69
// (the target is not connected to it) and 71 (the target left), each with the
// target's 64-bit GUID.
// Thread safety: the peer's thread.
class NatPunchthroughClient : public PluginInterface2
{
public:
    // False when the plug-in is not attached or the peer is not connected to
    // the facilitator.
    bool OpenNAT(const RakNetGUID& destination, const SystemAddress& facilitator);
    // The facilitator whose starts are believed (OpenNAT sets it too); a
    // start from anyone else is dropped.
    void SetFacilitator(const SystemAddress& facilitator) { m_Facilitator = facilitator; }

    void Update() override;
    PluginReceiveResult OnReceive(Packet* packet) override;
    bool OnDatagram(const unsigned char* data, size_t length, const SystemAddress& from) override;
    void OnDetach() override { m_Attempts.clear(); }

    size_t GetAttemptCount() const { return m_Attempts.size(); }

    // The facilitator's messages (kit ids outside the engine's range).
    static constexpr unsigned char kPunchRequest = 68;  // client to facilitator: target GUID
    static constexpr unsigned char kPunchStart = 70;    // facilitator to both: GUID, IPv4, port, asked-by-me byte
    // Punch datagrams between the two peers: the sender's GUID follows.
    static constexpr unsigned char kPunchDatagram = 0xB0;
    static constexpr unsigned char kPunchAnswerDatagram = 0xB1;
    static constexpr int kPunchCount = 8;
    static constexpr uint64_t kPunchIntervalMS = 250;
    static constexpr size_t kMaxAttempts = 32;

private:
    struct Attempt
    {
        RakNetGUID guid;
        SystemAddress address;
        bool initiator = false;
        int punchesLeft = kPunchCount;
        uint64_t nextPunch = 0;
    };
    void SendPunch(const SystemAddress& to, unsigned char kind);
    void Finish(size_t index, bool succeeded);

    SystemAddress m_Facilitator;
    std::vector<Attempt> m_Attempts;
};
