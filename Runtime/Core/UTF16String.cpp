/*
 * Builds, copies and releases a counted run of 16-bit units that is either owned heap memory or a
 * view of someone else's. Assignment, Borrow and the destructor all go through Free, which gives
 * memory back only when the owning flag is set, so pointer, length and flag must change together.
 * Copying a borrowed string gives an owned one.
 */
#include "Runtime/Core/UTF16String.h"

#include <climits>
#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/UnicodeConversion.h"

UTF16String::UTF16String() : m_Text(nullptr), m_Length(0), m_Owns(false)
{
}

UTF16String::UTF16String(const char* utf8) : UTF16String()
{
    size_t byteLength = utf8 != nullptr ? strlen(utf8) : 0;
    // The converter counts in int, so longer input is refused before the cast below.
    if (byteLength == 0 || byteLength > INT_MAX)
        return;
    // Two bytes per input byte: the two UTF-8 bytes C3 A9 reserve 4 bytes and fill one unit.
    UTF16Char* buffer = static_cast<UTF16Char*>(KEMRA_MALLOC(kMemUTF16String, 2 * byteLength));
    int units = 0;
    if (!ConvertUTF8ToUTF16(utf8, static_cast<int>(byteLength), buffer, &units))
    {
        KEMRA_FREE(kMemUTF16String, buffer);
        return;
    }
    m_Text = buffer;
    m_Length = static_cast<size_t>(units);
    m_Owns = true;
}

UTF16String::UTF16String(const UTF16String& other) : UTF16String()
{
    *this = other;
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    // Copy before freeing: `other` may be this string.
    UTF16Char* copy = nullptr;
    if (other.m_Length != 0)
    {
        copy = static_cast<UTF16Char*>(KEMRA_MALLOC(kMemUTF16String, other.m_Length * sizeof(UTF16Char)));
        memcpy(copy, other.m_Text, other.m_Length * sizeof(UTF16Char));
    }
    size_t length = other.m_Length;
    Free();
    m_Text = copy;
    m_Length = length;
    m_Owns = copy != nullptr;
    return *this;
}

UTF16String::~UTF16String()
{
    Free();
}

void UTF16String::Borrow(const UTF16Char* text, size_t length)
{
    Free();
    if (text == nullptr || length == 0)
        return;
    m_Text = const_cast<UTF16Char*>(text);
    m_Length = length;
}

void UTF16String::Free()
{
    if (m_Owns)
        KEMRA_FREE(kMemUTF16String, m_Text);
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = false;
}
