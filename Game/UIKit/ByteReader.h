#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Game/GameAssembly.h"

// Turns a text asset's bytes into lines and a key-to-text dictionary.
class ByteReader
{
public:
    explicit ByteReader(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)), m_Present(true) {}
    ByteReader() = default;

    bool CanRead() const { return m_Present && m_Offset < m_Bytes.size(); }
    // Skips bytes 0..31, then reads up to the next 10 or 13 as UTF-8 (bad
    // sequences become U+FFFD); none at the end.
    std::optional<std::string> ReadLine();
    // A new Dictionary`2<String,String>; the first of a repeated key holds
    // and the repeat is logged.
    covane::DictionaryObject* ReadDictionary();

private:
    std::vector<uint8_t> m_Bytes;
    bool m_Present = false;
    size_t m_Offset = 0;
};
