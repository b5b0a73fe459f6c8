/*
 * Applies a JSON description to an object by streaming rewritten bytes back into it, and tests
 * whether a class can be described by rewriting it with no changes.
 */
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"

#include <cstring>

#include "Tools/PlayerDataBuilder/JsonFieldRewrite.h"
#include "Tools/PlayerDataBuilder/ObjectStoredForm.h"

bool ReadObjectFieldsFromJson(Object& object, const nlohmann::json& fields, const JsonReferenceResolver& resolver,
    JsonFieldError& error)
{
    std::vector<uint8_t> bytes;
    if (!RewriteObjectFields(object, &fields, &resolver, bytes, error))
        return false;
    // Reached only once the whole description was accepted, so a bad field leaves the object
    // unchanged.
    ReadObject(object, bytes);
    return true;
}

bool CanDescribeObjectFields(Object& object)
{
    std::vector<uint8_t> bytes;
    JsonFieldError error;
    // Without fields everything is copied, so any difference below comes from the walk itself.
    if (!RewriteObjectFields(object, nullptr, nullptr, bytes, error))
        return false;
    dynamic_array<uint8_t> original(kMemTempAlloc);
    WriteObject(object, original);
    return bytes.size() == original.size() && (bytes.empty() || std::memcmp(bytes.data(), original.data(), bytes.size()) == 0);
}

