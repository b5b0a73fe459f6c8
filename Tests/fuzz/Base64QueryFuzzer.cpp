// The Base64 decoder and the query parser on any text: they never crash, and
// what decodes encodes back to the same bytes once re-decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> decoded = JQVEncoding::DataWithBase64EncodedString(&text);
    if (decoded)
    {
        const std::string encoded = JQVEncoding::Base64Encoding(*decoded);
        if (JQVEncoding::DataWithBase64EncodedString(&encoded) != decoded)
            std::abort();
    }
    const PropertyListValue query = JQVEncoding::QueryDictionaryUsingEncoding(text);
    if (query.kind != PropertyListValue::kDictionary)
        std::abort();
    return 0;
}
