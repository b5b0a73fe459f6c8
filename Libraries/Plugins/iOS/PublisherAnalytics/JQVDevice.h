#pragma once

#include <optional>
#include <string>

// The device facts the back end's requests carry, from the shell's device
// facts; tests put their own in place with SetFacts.
// Thread safety: main thread (the per-process caches fill on first use).
struct JQVDeviceFacts
{
    // Each null member falls back to the shell's answer.
    const char* (*machineIdentifier)() = nullptr;
    const char* (*modelName)() = nullptr;
    const char* (*systemVersion)() = nullptr;
    // Null answer: the platform has no identifier for the vendor.
    const char* (*vendorIdentifier)() = nullptr;
    // False: no interface "en0".
    bool (*linkAddress)(unsigned char address[6]) = nullptr;
};

namespace JQVDevice
{
// Null goes back to the shell's facts; also forgets the caches.
void SetFacts(const JQVDeviceFacts* facts);

// "iPhone1,2" and its kind: $KEMRA_DEVICE_MODEL, else the host's machine.
std::string MachineIdentifier();
// The model's family ("iPhone", "iPad", "iPod"), else the identifier itself.
std::string ModelName();
std::string SystemVersion();
std::optional<std::string> VendorIdentifier();
// "%02X:..." of the link address, or "if_nametoindex failure".
std::string MacAddress();
// The transformed address, made once per process.
std::string MacInfo();
bool IsFirstGeneration();
}
