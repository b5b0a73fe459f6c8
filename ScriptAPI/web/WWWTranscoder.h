#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/Encoding.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.WWWTranscoder: URL escaping (RFC 3986's unreserved bytes kept,
// '+' for a space, lower-case hex) and quoted-printable encoding (RFC 2047's
// rule 3, '_' for a space, upper-case hex) over byte arrays, each call into
// one growing buffer. Static class; its tables are made once.
namespace KemraEngine
{
struct WWWTranscoder : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.WWWTranscoder";

    static covane::Array* URLEncode(covane::Array* toEncode);
    static covane::String* URLDecode(covane::String* toDecode, covane::Encoding* e);
    static covane::String* QPEncode(covane::String* toEncode, covane::Encoding* e);
    static bool SevenBitCleanText(covane::String* s, covane::Encoding* e);
    // Every byte within 32 to 126.
    static bool SevenBitClean(covane::Array* input);

    // A space becomes `space`; a byte below 32, above 126 or in `forbidden`
    // becomes `escape` and its two hex digits from `hexChars`.
    static covane::Array* Encode(covane::Array* input, uint8_t escape, uint8_t space, covane::Array* forbidden,
        covane::Array* hexChars);
    // `space` becomes a space; `escape` with two bytes after it becomes the
    // byte they spell; anything else, an escape in the last two places too,
    // is copied.
    static covane::Array* Decode(covane::Array* input, uint8_t escape, uint8_t space);
    // The two bytes at `offset` as hex: 'A'-'K' count 10-20 and any other
    // byte its own value, so anything beyond 15 answers 63 ('?').
    static uint8_t Hex2Byte(covane::Array* b, int32_t offset);
    static covane::Array* Byte2Hex(uint8_t b, covane::Array* hexChars);
    static bool ByteArrayContains(covane::Array* array, uint8_t b);

    // The tables, made on first use.
    static covane::Array* ucHexChars;
    static covane::Array* lcHexChars;
    static uint8_t urlEscapeChar;
    static uint8_t urlSpace;
    static covane::Array* urlForbidden;
    static uint8_t qpEscapeChar;
    static uint8_t qpSpace;
    static covane::Array* qpForbidden;
    static void EnsureTables();
};
}
