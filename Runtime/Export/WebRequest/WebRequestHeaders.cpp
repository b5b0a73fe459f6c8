/*
 * Turns raw header text into a map whose names ignore ASCII letter case, and writes such a map
 * back as text. The parser scans with plain indexes bounded by the given length, so the text needs
 * no terminator.
 */
#include "Runtime/Export/WebRequest/WebRequestHeaders.h"

#include <algorithm>
#include <cstring>

bool HeaderNameLess::operator()(const EngineString& a, const EngineString& b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast makes bytes from 0x80 up sort after ASCII even where char is signed.
        return (unsigned char)ToLowerASCII(x) < (unsigned char)ToLowerASCII(y);
    });
}

namespace
{
bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
}

void ParseResponseHeaders(const char* text, size_t length, WebRequestHeaderMap& headers)
{
    if (text == nullptr || std::all_of(text, text + length, [](char c) { return IsBlank(c) || IsLineBreak(c); }))
        return;
    size_t position = 0;
    while (position < length)
    {
        while (position < length && IsLineBreak(text[position]))
            ++position;
        size_t colon = position;
        while (colon < length && text[colon] != ':' && !IsLineBreak(text[colon]))
            ++colon;
        // The text ended inside a line without a colon, so that last piece is dropped.
        if (colon == length)
            return;
        if (text[colon] != ':')
        {
            // A line without a name: start again after it.
            position = colon;
            continue;
        }
        // The first colon splits the line and later ones belong to the value. For "Status:
        // HTTP/1.1 200 OK" the colon is at 6 and the value begins at 8. A last line without a line
        // break ends at length.
        size_t lineEnd = colon + 1;
        while (lineEnd < length && !IsLineBreak(text[lineEnd]))
            ++lineEnd;
        size_t valueBegin = colon + 1;
        while (valueBegin < lineEnd && IsBlank(text[valueBegin]))
            ++valueBegin;
        // operator[] keeps the stored spelling of a name that differs only in case.
        headers[EngineString(text + position, colon - position)] =
            EngineString(text + valueBegin, lineEnd - valueBegin);
        position = lineEnd;
    }
}

EngineString HeadersToText(const WebRequestHeaderMap& headers)
{
    EngineString text;
    for (const auto& entry : headers)
    {
        text += entry.first;
        text += ": ";
        text += entry.second;
        text += "\r\n";
    }
    return text;
}
