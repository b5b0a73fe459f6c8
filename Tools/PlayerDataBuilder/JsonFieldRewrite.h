#pragma once

#include <cstdint>
#include <vector>

#include "Tools/PlayerDataBuilder/JsonFieldReader.h"

// The rewrite of `object`'s streamed bytes with `fields` (null: an unchanged
// copy), field by field along its type tree. False with `error` for a field
// the class does not store, sets from the hierarchy, or gets a wrong value.
bool RewriteObjectFields(Object& object, const nlohmann::json* fields, const JsonReferenceResolver* resolver,
    std::vector<uint8_t>& out, JsonFieldError& error);
