#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Shaders/ParsedShaderRecords.h"

// The entry to the Tesslar parser: text in, a tree of parsed records out.
// Thread safety: main thread only; parses never nest or overlap (the current
// shader name is process-wide).
namespace Tesslar
{
class ShaderErrors;

// A kept sub-program as the text gives it: the platform text (null when the
// SubProgram has none), the byte range of its body between the braces in the
// text handed to the parse, the record and the keyword names it listed.
struct SubProgramSource
{
    const char* platform;
    size_t bodyBegin;
    size_t bodyEnd;
    const ParserSubProgram& subProgram;
    const ParserStringList& keywords;
};
typedef void (*SubProgramSourceCallback)(void* context, const SubProgramSource& source);

// Parses one shader text (a leading UTF-8 byte-order mark is skipped).
// Sub-programs whose platform text does not suit `rendererKind` are left out.
// Messages go to `errors` with their lines; warnings and semantic errors do
// not fail the parse, so the caller checks the list. Null on a syntax error
// or an exhausted parse stack, with everything built so far destroyed; the
// caller owns (and KEMRA_DELETEs under the Shader label) the result.
// `callback`, when given, hears of each kept sub-program in text order (what
// the player-data builder packs); the records it sees belong to the parse.
ParserShader* ParseShaderText(const char* text, size_t length, int rendererKind, ShaderErrors& errors,
    SubProgramSourceCallback callback = nullptr, void* callbackContext = nullptr);

// True when a sub-program for `platformText` is not for this renderer: on the
// OpenGL kinds (8, 11, 17) unless the text holds one of the device's shader
// keyword prefixes ("gles ", "gles3 ", ...); never on the other kinds, nor for
// a null text.
bool ShouldSkipSubProgram(int rendererKind, const char* platformText);

// The program types a sub-program's platform text names: the OpenGL ES
// kinds, and Metal's two stages, one sub-program each.
constexpr uint32_t kProgramTypeGLES3 = 4;
constexpr uint32_t kProgramTypeGLES2 = 5;
constexpr uint32_t kProgramTypeMetalVertex = 23;
constexpr uint32_t kProgramTypeMetalFragment = 24;

// The program type of a sub-program for `platformText` inside a Program of
// `programTypeText` ("vp", "fp"): "gles3 " before "gles " (the first does
// not contain the second, but reads as the newer one); "metal " by the
// stage. 0 for a platform the player does not run and for a null text. The
// parse gives each sub-program it keeps this type, so a shader made from
// text at run time and one the player-data builder packs agree.
uint32_t ProgramTypeForPlatform(const char* platformText, const char* programTypeText);

// The name of the shader being parsed and built, which messages quote; the
// parse empties it at its start and sets it from the Shader statement.
const EngineString& GetParseShaderName();
void SetParseShaderName(const char* name);
}
