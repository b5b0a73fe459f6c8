#pragma once

#include "Game/GameAssembly.h"

// Reads the game service's JSON answers into script values: objects become
// Dictionary<string, object> (members in their order), arrays List<object>,
// integers System.Int64 (unsigned ones past its range System.Double),
// other numbers System.Double, strings, booleans and null. A text that is
// not JSON, or nests deeper than kMaxDepth, reads as null with an error
// logged.
struct Json : covane::Object
{
    static constexpr const char* kScriptTypeName = "Json";
    static constexpr int32_t kMaxDepth = 256;
    static constexpr const char* kMalformedError = "Json: the text is no JSON (%s)";

    static covane::Object* Deserialize(covane::String* text);
};
