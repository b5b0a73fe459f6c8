#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "Platform/RakNet/RakNetTypes.h"
#include "Runtime/Core/Mutex.h"

struct ifaddrs;
namespace RakNet
{
class BitStream;
}

// An address as the engine's messages carry it (the relay header's client,
// the master server's redirect): the IPv4 octets complemented, then the port.
void WriteComplementedAddress(RakNet::BitStream& out, const SystemAddress& address);
bool ReadComplementedAddress(RakNet::BitStream& in, SystemAddress& address);

// The local IPv4 address: a UDP socket connected to the probe address (no
// packet is sent) and its own address; else the first interface address;
// else "0.0.0.0".
std::string GetLocalIP();
// The address GetLocalIP connects to; a setting, by default 192.0.2.1 from
// the documentation range.
void SetLocalIPProbeAddress(const char* address);

constexpr int kMaxInterfaceAddresses = 10;
constexpr int kInterfaceAddressSize = 16;
// Fills up to 10 slots of 16 bytes of `buffer` (160 bytes) with the texts of
// the up IPv4 interfaces but "127.0.0.1"; answers the count.
int GetInterfaceAddresses(char* buffer);
// The same over a list the caller enumerated.
int FillInterfaceAddresses(const ifaddrs* interfaces, char* buffer);

// Leaves an address whose IP is set alone; otherwise resolves `hostName`
// into it (the port stays), logging `errorMessage` when that fails.
void ResolveDefaultAddress(SystemAddress& address, const char* hostName, const char* errorMessage);

// One ICMP ping shared by the main thread and the ping thread.
// Thread safety: `time`, `done` and `ip` are read and written under `mutex`;
// the reference count is atomic and the last Release frees the request.
struct PingTime
{
    explicit PingTime(const std::string& address) : ip(address) {}
    void Retain() { references.fetch_add(1); }
    void Release()
    {
        if (references.fetch_sub(1) == 1)
            delete this;
    }
    int GetTime();
    bool GetDone();

    int time = -1;
    bool done = false;
    std::string ip;
    Mutex mutex;
    std::atomic<int> references{1};
};

constexpr size_t kEchoRequestSize = 64;
// Type 8, code 0, identifier and sequence 0, 55 'X' and a zero byte, with the
// RFC 1071 checksum.
void BuildEchoRequest(unsigned char* out);
// Runs one ping; every way out leaves the time (-1 unless measured) and done
// set under the mutex, then releases the thread's reference.
void PingThread(PingTime* request);
// Replaces socket(2) for the ping (tests refuse it); null restores it.
typedef int (*PingSocketFunction)(int domain, int type, int protocol);
void SetPingSocketFunction(PingSocketFunction function);
