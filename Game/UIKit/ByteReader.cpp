/*
 * Splits a byte buffer into text lines and builds a string dictionary from lines of the form
 * key=value. ReadDictionary calls ReadLine until the bytes run out, and both move the same offset,
 * so a reader is used up by one pass and lines read beforehand are missing from the dictionary.
 */
#include "Game/UIKit/ByteReader.h"

#include "Game/Gameplay/SaveScrambler.h"
#include "ScriptAPI/core/Debug.h"

namespace
{
std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    // Some non-blank character exists here, so the second search cannot fail.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
}

std::optional<std::string> ByteReader::ReadLine()
{
    const size_t n = m_Bytes.size();
    // This also swallows the second half of a CR LF pair and any blank lines, so an empty line is
    // not returned.
    while (m_Offset < n && m_Bytes[m_Offset] <= 31)
        ++m_Offset;
    if (m_Offset >= n)
    {
        m_Offset = n;
        return std::nullopt;
    }
    size_t end = m_Offset;
    while (end < n && m_Bytes[end] != 10 && m_Bytes[end] != 13)
        ++end;
    std::string line = SaveScrambler::BytesToText(
        SaveScrambler::Bytes(m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_Offset), m_Bytes.begin() + static_cast<std::ptrdiff_t>(end)));
    // Steps over the line end. After a last line without one the offset is one past the size,
    // which CanRead and the next call both treat as the end.
    m_Offset = end + 1;
    return line;
}

covane::DictionaryObject* ByteReader::ReadDictionary()
{
    auto* map = static_cast<covane::DictionaryObject*>(covane::NewObject(
        covane::ClassFromFullName("System.Collections.Generic.Dictionary`2<System.String,System.String>")));
    while (CanRead())
    {
        std::optional<std::string> line = ReadLine();
        // CanRead can still be true when only control bytes remain.
        if (!line)
            break;
        // '=' at the start is passed over; the key runs to the next '=', the
        // value starts behind that run of '='.
        size_t start = line->find_first_not_of('=');
        if (start == std::string::npos)
            continue;
        const size_t eq = line->find('=', start);
        if (eq == std::string::npos)
            continue;
        // For "==a==b=c" the key is "a" and the value "b=c". A line with nothing after its '=' is
        // dropped.
        const size_t valueStart = line->find_first_not_of('=', eq);
        if (valueStart == std::string::npos)
            continue;
        const std::string keyText = Trimmed(line->substr(start, eq - start));
        const std::string valueText = Trimmed(line->substr(valueStart));
        covane::String* key = covane::StringNew(keyText.c_str());
        if (covane::DictionaryFind(map, &key) >= 0)
        {
            KemraEngine::Debug::LogErrorMessage(
                covane::StringNew(("Language file repeats the key \"" + keyText + "\"; the first value holds").c_str()));
            continue;
        }
        covane::String* value = covane::StringNew(valueText.c_str());
        covane::DictionaryAdd(map, &key, &value);
    }
    return map;
}
