#pragma once

#include <cstdint>

#include "Runtime/Shaders/ShaderPropertySheet.h"

// Keyword names interned to indices 0 to 127: the 32 built-in keywords in
// their fixed order, then others in first-use order. A name past the 128th
// logs the "Maximum number" error once and shares index 127.
// Thread safety: main thread (shader parsing, materials, rendering).
namespace ShaderKeyword
{
constexpr int kMaxKeywords = 128;
constexpr int kBuiltinKeywordCount = 32;
// Makes the table with the built-in keywords; run by the shader runtime's initialisation.
void InitializeTable();
void CleanupTable();
bool TableExists();
int Create(const char* name);
// The names held, by index.
int GetKeywordCount();
}

// A set of shader keywords: 128 bits, keyword k in bit k % 32 of word k / 32.
// A plain 16-byte value, copied and compared freely.
struct ShaderKeywordSet
{
    static constexpr int kMaxKeywords = 128;

    void Enable(int keyword) { words[keyword >> 5] |= 1u << (keyword & 31); }
    void Disable(int keyword) { words[keyword >> 5] &= ~(1u << (keyword & 31)); }
    bool IsEnabled(int keyword) const { return (words[keyword >> 5] & (1u << (keyword & 31))) != 0; }
    void Reset() { words[0] = words[1] = words[2] = words[3] = 0; }
    // The number of enabled keywords.
    int Count() const;
    // The keywords named in `text`, split at single blanks (empty pieces skipped).
    static ShaderKeywordSet FromString(const char* text);

    bool operator==(const ShaderKeywordSet& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
            words[3] == other.words[3];
    }
    bool operator!=(const ShaderKeywordSet& other) const { return !(*this == other); }

    uint32_t words[4] = {0, 0, 0, 0};
};
static_assert(sizeof(ShaderKeywordSet) == 16, "keyword sets are stored as 16 bytes");

// What every pass set-up reads besides its own material: the global keyword
// set and the global property sheet. The two values after them are 0 and 1
// when the context is made; the last one, non-zero, lets passes apply their
// stencil state.
// Thread safety: main thread only.
struct ShaderPassContext
{
    ShaderPassContext() : properties(kMemShader) {}
    // Copies the first value, the keywords and the sheet; not the last two values.
    void CopyFrom(const ShaderPassContext& other);

    uint32_t value = 0;
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties;
    uint32_t reserved = 0;
    uint32_t applyStencil = 1;
};

// The process-wide context, made on first use and freed by the runtime-static
// clean-up.
ShaderPassContext& GetShaderPassContext();
