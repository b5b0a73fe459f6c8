/*
 * Finds this machine's IPv4 addresses, fills in unset service addresses, times ICMP echoes and
 * packs addresses into bit streams. The local address comes from a routing query, with the
 * interface list as the fallback. A ping runs as one blocking call on a thread of its own and
 * shares just its request object with other threads, under that object's mutex. Each way out of
 * the ping goes through one helper that publishes the result and releases the request.
 */
#include "Runtime/Network/NetworkUtility.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/Core/LogAssert.h"

namespace
{
std::string g_ProbeAddress = "192.0.2.1";
// Atomic because the ping thread loads it while another thread may be storing a replacement.
std::atomic<PingSocketFunction> g_PingSocket{nullptr};

void PrintSystemError(const char* text)
{
    ConsolePrintfError("%s: %s\n", text, strerror(errno));
}

// Reads the first slot alone; the length is bounded by the slot size, so the text never runs into
// the next slot.
std::string FirstInterfaceAddress()
{
    char buffer[kMaxInterfaceAddresses * kInterfaceAddressSize];
    if (GetInterfaceAddresses(buffer) == 0)
        return "0.0.0.0";
    return std::string(buffer, strnlen(buffer, kInterfaceAddressSize));
}

// Stores the time before raising the flag, so a reader that sees the flag set then gets the final
// time. The release comes after both locks have ended, because the mutex lives inside the request,
// which must not be touched afterwards.
void Finish(PingTime* request, int time)
{
    {
        MutexAutoLock lock(request->mutex);
        request->time = time;
    }
    {
        MutexAutoLock lock(request->mutex);
        request->done = true;
    }
    request->Release();
}
} // namespace

// Null restores the default. The text must be a numeric IPv4 address, since it is parsed with
// inet_pton and host names are not looked up.
void SetLocalIPProbeAddress(const char* address)
{
    g_ProbeAddress = address ? address : "192.0.2.1";
}

std::string GetLocalIP()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        PrintSystemError("GetLocalIP: Error setting socket");
        return "0.0.0.0";
    }
    sockaddr_in probe{};
    probe.sin_family = AF_INET;
    probe.sin_port = htons(80);
    if (inet_pton(AF_INET, g_ProbeAddress.c_str(), &probe.sin_addr) != 1 ||
        connect(fd, reinterpret_cast<sockaddr*>(&probe), sizeof(probe)) != 0)
    {
        // Logged before close, which could overwrite errno.
        PrintSystemError("GetLocalIP: Error during connect");
        close(fd);
        return FirstInterfaceAddress();
    }
    sockaddr_in own{};
    socklen_t length = sizeof(own);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length) != 0)
    {
        PrintSystemError("GetLocalIP: Error using getsockname");
        close(fd);
        return FirstInterfaceAddress();
    }
    close(fd);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &own.sin_addr, text, sizeof(text));
    return text;
}

int FillInterfaceAddresses(const ifaddrs* interfaces, char* buffer)
{
    memset(buffer, 0, kMaxInterfaceAddresses * kInterfaceAddressSize);
    int count = 0;
    for (const ifaddrs* entry = interfaces; entry && count < kMaxInterfaceAddresses; entry = entry->ifa_next)
    {
        // An interface may be listed without an address, so the null test has to precede the
        // family test.
        if (!(entry->ifa_flags & IFF_UP) || !entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char* slot = buffer + count * kInterfaceAddressSize;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (!inet_ntop(AF_INET, &address->sin_addr, slot, kInterfaceAddressSize))
        {
            ConsolePrintf("%s: inet_ntop failed!\n", entry->ifa_name ? entry->ifa_name : "");
            memset(slot, 0, kInterfaceAddressSize);
            continue;
        }
        if (strcmp(slot, "127.0.0.1") == 0)
        {
            memset(slot, 0, kInterfaceAddressSize);
            continue;
        }
        ++count;
    }
    return count;
}

int GetInterfaceAddresses(char* buffer)
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
    {
        memset(buffer, 0, kMaxInterfaceAddresses * kInterfaceAddressSize);
        ConsolePrintfError("Error getting interface addresses\n");
        return 0;
    }
    const int count = FillInterfaceAddresses(interfaces, buffer);
    freeifaddrs(interfaces);
    return count;
}

// Zero and the unassigned value both count as unset; an address already set is kept without a
// lookup. Only the IP part is filled in, never the port, and a failed lookup leaves the address as
// it was.
void ResolveDefaultAddress(SystemAddress& address, const char* hostName, const char* errorMessage)
{
    if (address.binaryAddress != 0 && address.binaryAddress != UNASSIGNED_SYSTEM_ADDRESS.binaryAddress)
        return;
    SystemAddress resolved;
    if (!RakNet::ResolveHostName(hostName, resolved.binaryAddress))
    {
        LogString(errorMessage, 0, "", 0, kLogModeError);
        return;
    }
    address.binaryAddress = resolved.binaryAddress;
}

int PingTime::GetTime()
{
    MutexAutoLock lock(mutex);
    return time;
}

// Once this is true, GetTime gives the final result, where -1 means the ping failed.
bool PingTime::GetDone()
{
    MutexAutoLock lock(mutex);
    return done;
}

// The checksum is summed while its own two bytes are still zero, over big-endian 16-bit words, so
// the size must be even. Here the words add up to 0x9B148; folding the carry gives 0xB151, and the
// complement 0x4EAE is stored as 4E, AE.
void BuildEchoRequest(unsigned char* out)
{
    memset(out, 0, kEchoRequestSize);
    out[0] = 8;
    memset(out + 8, 'X', 55);
    uint32_t sum = 0;
    for (size_t i = 0; i < kEchoRequestSize; i += 2)
        sum += static_cast<uint32_t>(out[i] << 8 | out[i + 1]);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    const uint16_t checksum = static_cast<uint16_t>(~sum);
    out[2] = static_cast<unsigned char>(checksum >> 8);
    out[3] = static_cast<unsigned char>(checksum);
}

void SetPingSocketFunction(PingSocketFunction function)
{
    g_PingSocket.store(function);
}

void PingThread(PingTime* request)
{
    // The address is copied so that the lock is not held during the network calls, which would
    // stall threads polling the request.
    std::string ip;
    {
        MutexAutoLock lock(request->mutex);
        request->time = -1;
        request->done = false;
        ip = request->ip;
    }
    if (ip.empty())
    {
        LogString("No IP present in PingTime structure.", 0, "", 0, kLogModeError);
        Finish(request, -1);
        return;
    }
    PingSocketFunction makeSocket = g_PingSocket.load();
    const int fd = makeSocket ? makeSocket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP) : socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (fd < 0)
    {
        PrintSystemError("Ping: Error creating socket");
        Finish(request, -1);
        return;
    }
    // Limits the wait for an answer to one second; after that recv fails and the time stays -1.
    timeval timeout{1, 0};
    sockaddr_in target{};
    target.sin_family = AF_INET;
    // Keeps the first failed step's message; later steps are skipped and all of them share one
    // cleanup below.
    const char* failure = nullptr;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0)
        failure = "Ping: Error setting socket options";
    else if (inet_pton(AF_INET, ip.c_str(), &target.sin_addr) != 1 ||
             connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0)
        failure = "Ping: Error during connect";
    unsigned char packet[kEchoRequestSize];
    BuildEchoRequest(packet);
    // Taken after the socket is set up, so the result covers just the send and the wait, in whole
    // milliseconds; a very fast answer can give 0.
    const uint64_t start = RakNet::GetTimeMS();
    if (!failure && send(fd, packet, sizeof(packet), 0) != static_cast<ssize_t>(sizeof(packet)))
        failure = "Ping: Error sending ICMP packet";
    if (failure)
    {
        PrintSystemError(failure);
        close(fd);
        Finish(request, -1);
        return;
    }
    unsigned char answer[kEchoRequestSize];
    const ssize_t received = recv(fd, answer, sizeof(answer), 0);
    int time = -1;
    if (received < 0)
        PrintSystemError("Ping: Error receiving ICMP packet response. Possibly a timeout.");
    else if (received == 0)
        ConsolePrintf("Ping: Nothing to receive\n");
    else
        time = static_cast<int>(RakNet::GetTimeMS() - start);
    if (close(fd) != 0)
        PrintSystemError("Ping: Error closing socket");
    Finish(request, time);
}

// Inverts the address bits but writes the port as it is: the bytes 7F 00 00 01 go out as 80 FF FF
// FE.
void WriteComplementedAddress(RakNet::BitStream& out, const SystemAddress& address)
{
    const uint32_t complemented = ~address.binaryAddress;
    out.WriteBits(reinterpret_cast<const unsigned char*>(&complemented), 32, true);
    out.Write(address.port);
}

// Reads into locals first, so a stream that ends early returns false and leaves the caller's
// address unchanged.
bool ReadComplementedAddress(RakNet::BitStream& in, SystemAddress& address)
{
    uint32_t complemented = 0;
    uint16_t port = 0;
    if (!in.ReadBits(reinterpret_cast<unsigned char*>(&complemented), 32, true) || !in.Read(port))
        return false;
    address.binaryAddress = ~complemented;
    address.port = port;
    return true;
}
