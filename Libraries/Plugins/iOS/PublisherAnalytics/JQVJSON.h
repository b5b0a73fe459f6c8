#pragma once

#include <string>

#include "Platform/Foundation/PropertyList.h"

// The JSON text of an event's context, as the "data" parameter carries it:
// "{ ", `"key" : value` entries joined by ", ", " }" (arrays "[ ", ", ",
// " ]"), in the dictionary's order. Texts and keys are escaped as JSON
// requires, invalid UTF-8 replaced; numbers are plain decimals (reals in
// their shortest round-trip form, non-finite ones null), booleans 1 and 0,
// dates their local medium date and full time text, nulls null, data its
// description.
// Thread safety: keeps no state.
namespace JQVJSON
{
// Null, or a value that is not a dictionary, gives the empty text.
std::string JSONStringFromDictionary(const PropertyListValue* dictionary);
std::string JSONStringFromArray(const PropertyListValue* array);
}
