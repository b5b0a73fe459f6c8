#pragma once

#include <cstddef>
#include <cstdint>

typedef uint16_t UTF16Char;

// Text for the platform's 16-bit interfaces: code units and their count,
// either owned (label "UTF16String") or borrowed from a script string.
// Thread safety: one thread at a time.
class UTF16String
{
public:
    UTF16String();
    // Empty input gives the empty form (no buffer). Invalid UTF-8 also gives it.
    explicit UTF16String(const char* utf8);
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    // Points at `length` units the caller keeps alive while this string uses
    // them; an empty or absent text gives the empty form.
    void Borrow(const UTF16Char* text, size_t length);

    const UTF16Char* data() const { return m_Text; }
    size_t length() const { return m_Length; }
    bool owns() const { return m_Owns; }

private:
    void Free();

    UTF16Char* m_Text;
    size_t m_Length;
    bool m_Owns;
};
