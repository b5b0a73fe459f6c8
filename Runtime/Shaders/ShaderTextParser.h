#pragma once

#include <cstddef>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Shaders/ParsedShaderRecords.h"

// The entry to the Tesslar parser: text in, a tree of parsed records out.
// Thread safety: main thread only; parses never nest or overlap (the current
// shader name is process-wide).
namespace Tesslar
{
class ShaderErrors;

// Parses one shader text (a leading UTF-8 byte-order mark is skipped).
// Sub-programs whose platform text does not suit `rendererKind` are left out.
// Messages go to `errors` with their lines; warnings and semantic errors do
// not fail the parse, so the caller checks the list. Null on a syntax error
// or an exhausted parse stack, with everything built so far destroyed; the
// caller owns (and KEMRA_DELETEs under the Shader label) the result.
ParserShader* ParseShaderText(const char* text, size_t length, int rendererKind, ShaderErrors& errors);

// True when a sub-program for `platformText` is not for this renderer: on the
// OpenGL kinds (8, 11, 17) unless the text holds one of the device's shader
// keyword prefixes ("gles ", "gles3 ", ...); never on the other kinds, nor for
// a null text.
bool ShouldSkipSubProgram(int rendererKind, const char* platformText);

// The name of the shader being parsed and built, which messages quote; the
// parse empties it at its start and sets it from the Shader statement.
const EngineString& GetParseShaderName();
void SetParseShaderName(const char* name);
}
