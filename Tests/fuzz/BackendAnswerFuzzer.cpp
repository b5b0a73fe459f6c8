// A back-end answer of any bytes: parsing it and reading the standard fields
// never crash, and an answer that reads as success has a status code of 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PropertyListValue params;
    params.kind = PropertyListValue::kDictionary;
    auto response = JQVBackendResponse::InitWithConnection(nullptr, params);
    response->TakeAnswer(std::string(reinterpret_cast<const char*>(data), size));
    const bool ok = response->Ok();
    const int code = response->StatusCode();
    response->StatusText();
    const PropertyListValue* content = response->Content();
    if (ok != (code == 1) || (content != nullptr && response->Response() == nullptr))
        std::abort();
    return 0;
}
