#pragma once

#include <cstdint>

#include "Platform/RakNet/PluginInterface2.h"
#include "Platform/RakNet/RakNetTypes.h"

// The kinds of address translation, as packet 108 reports them.
enum NATTypeDetectionResult : uint8_t
{
    NAT_TYPE_NONE = 0,
    NAT_TYPE_FULL_CONE = 1,
    NAT_TYPE_ADDRESS_RESTRICTED = 2,
    NAT_TYPE_PORT_RESTRICTED = 3,
    NAT_TYPE_SYMMETRIC = 4,
};

// Finds out how the translators between this peer and a tester treat it.
// The tester answers a request at its main port with the address it saw and
// the number of its second port, and answers once more from that second
// port; a second request at the second port gets the address seen there.
// The seen address equal to this peer's own: no translation. Two seen ports
// that differ: symmetric. Otherwise the answer from the second port passing
// means the translator filters by address only (a tester with one address
// cannot tell a full cone from that); its absence, by address and port. The
// result arrives as packet 108 with the type in byte 1, from the tester. No
// answer to the first request after its retries: no packet (the caller's own
// time-out ends the wait).
// Thread safety: the peer's thread.
class NatTypeDetectionClient : public PluginInterface2
{
public:
    // False when not attached to an active peer.
    bool DetectNATType(const SystemAddress& tester);
    bool IsDetecting() const { return m_Phase != Phase::kIdle; }

    void Update() override;
    bool OnDatagram(const unsigned char* data, size_t length, const SystemAddress& from) override;
    void OnDetach() override { m_Phase = Phase::kIdle; }

    static constexpr unsigned char kRequestDatagram = 0xB2;
    static constexpr unsigned char kAnswerDatagram = 0xB3;
    // Answers: to the first request, from the second port, to the second request.
    enum : uint8_t { kFirstAnswer = 1, kSecondPortAnswer = 2, kSecondAnswer = 3 };
    static constexpr int kAttempts = 4;
    static constexpr uint64_t kAttemptIntervalMS = 300;
    // How long the second port's unasked answer may take.
    static constexpr uint64_t kSecondPortWaitMS = 300;

private:
    enum class Phase { kIdle, kFirst, kSecond };
    void SendRequest(const SystemAddress& to, uint8_t which);
    void Report(NATTypeDetectionResult type);
    bool IsOwnAddress(const SystemAddress& seen) const;

    Phase m_Phase = Phase::kIdle;
    SystemAddress m_Tester;
    SystemAddress m_SecondPort;
    SystemAddress m_FirstSeen;
    uint64_t m_Nonce = 0;
    int m_AttemptsLeft = 0;
    uint64_t m_NextAttempt = 0;
    bool m_SecondPortAnswered = false;
};
