#pragma once

#include <cstddef>
#include <map>

#include "Runtime/Core/StringUtilities.h"

// Header names are compared with only "A" to "Z" folded to lower case, so a
// name in another script never matches a different one by accident.
struct HeaderNameLess
{
    bool operator()(const EngineString& a, const EngineString& b) const;
};

// Response and request headers by name: names that differ only in letter case
// are one entry, kept under the spelling that came first.
typedef std::map<EngineString, EngineString, HeaderNameLess> WebRequestHeaderMap;

// Reads "Name: value" lines (CR, LF or both end a line) into `headers`. Lines
// without ":" are skipped; the value starts at its first character that is
// not a space or tab and keeps its trailing spaces; a name seen again takes
// the new value. The shell's status line "Status: HTTP/1.1 200 OK" becomes
// the entry "Status". An empty or blank text adds nothing.
void ParseResponseHeaders(const char* text, size_t length, WebRequestHeaderMap& headers);

// Every entry as "Name: value\r\n", in map order.
EngineString HeadersToText(const WebRequestHeaderMap& headers);
