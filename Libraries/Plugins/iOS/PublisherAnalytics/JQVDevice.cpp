/*
 * Answers device questions from installed facts, falling back to a shell function or a derived
 * value for each null member. The model family and the first-generation test start from
 * MachineIdentifier, so they follow an installed identifier too. The transformed address is the
 * one cached value and lasts until SetFacts.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVDevice.h"

#include <cstdio>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/DataChangeHelper.h"

namespace
{
const JQVDeviceFacts* s_Facts = nullptr;
std::optional<std::string> s_MacInfo;
}

void JQVDevice::SetFacts(const JQVDeviceFacts* facts)
{
    // Only the pointer is kept, so the facts must outlive their use. The cached address is dropped
    // because it may come from the previous facts.
    s_Facts = facts;
    s_MacInfo.reset();
}

std::string JQVDevice::MachineIdentifier()
{
    // An installed function has to return text here, since a std::string is built straight from
    // it.
    if (s_Facts != nullptr && s_Facts->machineIdentifier != nullptr)
        return s_Facts->machineIdentifier();
    return KemraGetDeviceModel();
}

std::string JQVDevice::ModelName()
{
    if (s_Facts != nullptr && s_Facts->modelName != nullptr)
        return s_Facts->modelName();
    const std::string machine = MachineIdentifier();
    for (const char* family : {"iPhone", "iPad", "iPod"})
    {
        // Tests for a prefix: "iPad2,1" gives "iPad", while "x86_64" matches none and is returned
        // whole.
        if (machine.rfind(family, 0) == 0)
            return family;
    }
    return machine;
}

std::string JQVDevice::SystemVersion()
{
    if (s_Facts != nullptr && s_Facts->systemVersion != nullptr)
        return s_Facts->systemVersion();
    return KemraGetSystemVersion();
}

std::optional<std::string> JQVDevice::VendorIdentifier()
{
    const char* identifier = s_Facts != nullptr && s_Facts->vendorIdentifier != nullptr ? s_Facts->vendorIdentifier()
                                                                                         : KemraGetVendorIdentifier();
    return identifier != nullptr ? std::optional<std::string>(identifier) : std::nullopt;
}

std::string JQVDevice::MacAddress()
{
    unsigned char address[6] = {};
    const bool found = s_Facts != nullptr && s_Facts->linkAddress != nullptr ? s_Facts->linkAddress(address)
                                                                              : KemraGetLinkAddress(address);
    if (!found)
        return "if_nametoindex failure";
    // Six pairs of digits, five colons and the terminator: 12 + 5 + 1 = 18.
    char text[18];
    std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2], address[3],
        address[4], address[5]);
    return text;
}

std::string JQVDevice::MacInfo()
{
    if (!s_MacInfo)
    {
        // With no interface the failure text itself is transformed and cached. A transform without
        // a result is cached as an empty string and not tried again.
        const std::string address = MacAddress();
        s_MacInfo = DataChangeHelper::JQVChange(&address).value_or(std::string());
    }
    return *s_MacInfo;
}

bool JQVDevice::IsFirstGeneration()
{
    const std::string machine = MachineIdentifier();
    return machine == "iPhone1,1" || machine == "iPhone1,2" || machine == "iPod1,1";
}
