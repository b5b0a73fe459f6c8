/*
 * Exercises the ping and local-address helpers with no network beyond the host itself. Fixed
 * inputs check the echo packet and the interface filter, while two replaceable settings, the probe
 * address and the ping socket function, force the failing paths. Tests that replace one put null
 * back, since a replacement left in place would reach later tests. Pings run either directly on
 * the test's thread or through a manager's queue, and both ways rest on reference-counted
 * requests.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Objects/Object.h"
#include "Tests/Support/LogCapture.h"

// The checksum can be worked by hand over big-endian 16-bit words: 0x0800, 27 words of 0x5858 and
// a last 0x5800 add up to 0x9B148. Folding in the carry gives 0xB151, whose complement is 0x4EAE,
// the bytes expected at 2 and 3.
TEST(NetworkUtilityTests, EchoRequestCarriesItsKnownChecksum)
{
    unsigned char packet[kEchoRequestSize];
    BuildEchoRequest(packet);
    EXPECT_EQ(packet[0], 8);
    EXPECT_EQ(packet[1], 0);
    EXPECT_EQ(packet[2], 0x4E);
    EXPECT_EQ(packet[3], 0xAE);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(packet[i], 0) << i;
    for (int i = 8; i < 63; ++i)
        EXPECT_EQ(packet[i], 'X') << i;
    EXPECT_EQ(packet[63], 0);
}

TEST(NetworkUtilityTests, InterfaceAddressesTakeUpIPv4ButLoopbackAndAtMostTen)
{
    std::vector<sockaddr_in> addresses(14);
    std::vector<ifaddrs> entries(14);
    std::vector<std::string> names(14);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        names[i] = "if" + std::to_string(i);
        addresses[i].sin_family = AF_INET;
        inet_pton(AF_INET, ("10.0.0." + std::to_string(i + 1)).c_str(), &addresses[i].sin_addr);
        entries[i] = {};
        entries[i].ifa_name = names[i].data();
        entries[i].ifa_flags = IFF_UP;
        entries[i].ifa_addr = reinterpret_cast<sockaddr*>(&addresses[i]);
        entries[i].ifa_next = i + 1 < entries.size() ? &entries[i + 1] : nullptr;
    }
    inet_pton(AF_INET, "127.0.0.1", &addresses[0].sin_addr);  // skipped
    entries[1].ifa_flags = 0;                                  // down
    addresses[2].sin_family = AF_INET6;                        // not IPv4
    char buffer[kMaxInterfaceAddresses * kInterfaceAddressSize];
    ASSERT_EQ(FillInterfaceAddresses(entries.data(), buffer), 10);
    EXPECT_STREQ(buffer, "10.0.0.4");
    EXPECT_STREQ(buffer + 9 * kInterfaceAddressSize, "10.0.0.13");
}

TEST(NetworkUtilityTests, LocalAddressFallsBackToTheInterfacesWhenTheProbeCannotConnect)
{
    SetLocalIPProbeAddress("not an address");
    const std::string fallback = GetLocalIP();
    // Put back before the checks. The lookup at the end runs with the usual probe, and as its
    // answer depends on the host, it need only parse as IPv4.
    SetLocalIPProbeAddress(nullptr);
    char buffer[kMaxInterfaceAddresses * kInterfaceAddressSize];
    const int count = GetInterfaceAddresses(buffer);
    EXPECT_EQ(fallback, count > 0 ? std::string(buffer) : std::string("0.0.0.0"));
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, GetLocalIP().c_str(), &parsed), 1);
}

namespace
{
int RefuseSocket(int, int, int)
{
    errno = EACCES;
    return -1;
}
} // namespace

TEST(NetworkUtilityTests, EveryEarlyEndOfThePingLeavesItDoneWithoutATime)
{
    const struct { const char* name; const char* address; bool refuseSocket; const char* log; } cases[] = {
        {"empty address", "", false, "No IP present in PingTime structure."},
        {"refused socket", "127.0.0.1", true, nullptr},
    };
    for (const auto& c : cases)
    {
        SetPingSocketFunction(c.refuseSocket ? RefuseSocket : nullptr);
        LogCapture log;
        auto* request = new PingTime(c.address);
        request->Retain();  // the caller's reference; the thread's is the first
        // Called directly and not on a thread, so the ping has ended when it returns and no
        // waiting is needed.
        PingThread(request);
        EXPECT_TRUE(request->GetDone()) << c.name;
        EXPECT_EQ(request->GetTime(), -1) << c.name;
        if (c.log)
        {
            EXPECT_TRUE(log.Contains(c.log)) << c.name;
        }
        request->Release();
    }
    SetPingSocketFunction(nullptr);
}

TEST(NetworkUtilityTests, PingToLoopbackEndsDoneEitherWay)
{
    // Datagram ICMP sockets may be refused by the host's ping group range:
    // then the ping ends at once with -1; otherwise it measures.
    auto* request = new PingTime("127.0.0.1");
    request->Retain();
    PingThread(request);
    EXPECT_TRUE(request->GetDone());
    EXPECT_GE(request->GetTime(), -1);
    EXPECT_LT(request->GetTime(), 1000);
    request->Release();
}

TEST(NetworkUtilityTests, ManagerRunsQueuedPingsOneThreadAtATime)
{
    auto* manager = static_cast<NetworkManager*>(
        CreateObjectFromClassID(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetPingSocketFunction(RefuseSocket);
    // Unlike the direct tests, no extra reference is taken: the creator's own one keeps each
    // request readable after the queue is done with it, and is released once at the end.
    std::vector<PingTime*> requests;
    for (int i = 0; i < 100; ++i)
    {
        requests.push_back(new PingTime(i % 2 ? "127.0.0.1" : ""));
        manager->QueuePing(requests.back());
    }
    // Bounded: 20 s of frames at most, though each refused ping ends at once.
    for (int frame = 0; frame < 20000 && manager->GetQueuedPingCount() > 0; ++frame)
    {
        manager->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Waits before the results are read and the socket function is put back, so that a ping thread
    // still at work cannot race with either.
    manager->WaitForPingThread();
    EXPECT_EQ(manager->GetQueuedPingCount(), 0u);
    for (PingTime* request : requests)
    {
        EXPECT_TRUE(request->GetDone());
        EXPECT_EQ(request->GetTime(), -1);
        request->Release();
    }
    SetPingSocketFunction(nullptr);
    DeleteObject(manager);
}
