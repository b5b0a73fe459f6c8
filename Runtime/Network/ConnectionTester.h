#pragma once

#include <cstdint>

#include "Platform/RakNet/NatTypeDetectionClient.h"
#include "Platform/RakNet/RakNetTypes.h"

class NetworkManager;
class RakPeerInterface;

// Asks a connection tester service how reachable this peer is, over a kit
// peer of its own. Status: -2 error, -1 no result yet, 2 reachable from
// outside, 3 the tester answered, 5 port-restricted, 6 symmetric, 7 full-cone,
// 8 address-restricted NAT. A test that has no answer after 60 s of the kit's
// clock fails. Logs through its manager.
// Thread safety: main thread only, with its manager.
class ConnectionTester
{
public:
    enum { kError = -2, kNoResult = -1, kPublicAddress = 2, kTesterAnswered = 3 };
    static constexpr uint64_t kTimeoutMS = 60000;

    ConnectionTester(NetworkManager& manager, const SystemAddress& tester);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Connects to the tester to run a test of `kind` (1 NAT-type detection,
    // other positive values the public-address test); the request goes out
    // once connected. False when the peer or the connection cannot start.
    bool Start(int kind, unsigned short localPort);
    // Handles the tester's packets; answers the status.
    int Update();
    // The tester connected in: this peer is reachable.
    void ReportIncomingConnection();
    int GetStatus() const { return m_Status; }
    const SystemAddress& GetAddress() const { return m_Address; }

private:
    void RequestTest();
    void Finish(int status);
    int StatusOfNATType(unsigned char type);

    NetworkManager& m_Manager;
    int m_Status = kNoResult;
    int m_TestKind = 0;
    RakPeerInterface* m_Peer = nullptr;
    NatTypeDetectionClient m_NATTypeDetection;
    SystemAddress m_Address;
    uint64_t m_StartTime = 0;
    unsigned short m_LocalPort = 0;
};
