// The referral store's bridge-link parse and web-address check on any bytes.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Libraries/Plugins/iOS/ReferralStore/WQKReferralStoreUtility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool valid = WQKReferralStoreUtility::ValidateUrl(text);
    if (valid && (text.size() > WQKReferralStoreUtility::kMaxURLLength || text.find('\n') != std::string::npos ||
                     (text.compare(0, 7, "http://") != 0 && text.compare(0, 8, "https://") != 0)))
        std::abort();
    for (const auto& entry : WQKReferralStoreRequestParser::AnalyticsDataDict(text))
    {
        // Names are lower-cased; values are escaped down to unreserved bytes
        // and "%XX".
        for (char c : entry.first)
            if (c >= 'A' && c <= 'Z')
                std::abort();
        for (char c : entry.second)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%'))
                std::abort();
    }
    return 0;
}
