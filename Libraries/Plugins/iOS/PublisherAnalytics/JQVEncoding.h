#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/PropertyList.h"

// The back end's Base64 and percent-encodings, and query parsing.
// Percent-encoding is of the UTF-8 bytes, with upper-case hex digits. What
// may appear in a URL unescaped is A-Z, a-z, 0-9 and "!$&'()*+,-./:;=?@_~";
// everything else is escaped, "#", "%", "[", "]" and space included.
// Thread safety: any thread.
namespace JQVEncoding
{
// RFC 4648, standard alphabet with "=" padding; empty bytes give "".
std::string Base64Encoding(const std::string& bytes);
// Skips white space and "=", and answers none for any other character
// outside the alphabet or a single dangling character; a missing text (null)
// is an invalid argument: none, with a logged error.
std::optional<std::string> DataWithBase64EncodedString(const std::string* text);

// Escapes what may not appear in a URL and ":/=?&+" besides.
std::string EncodedURLString(const std::string& text);
// Keeps only letters, digits and "-._~".
std::string EncodedURLParameterString(const std::string& text);
// The text with its "%XX" escapes decoded; false for a "%" without two hex
// digits after it.
bool RemovingPercentEncoding(const std::string& text, std::string& out);
// Splits at "&" and ";"; a part of exactly two pieces around "=" is an entry,
// both pieces percent-decoded; other parts, and pieces that do not decode,
// are skipped.
PropertyListValue QueryDictionaryUsingEncoding(const std::string& text);
}
