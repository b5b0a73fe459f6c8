#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Shaders/ParsedShaderRecords.h"

// The compiled form of one sub-program inside a shader asset's binary data:
// 32-bit little-endian words, strings as a length word, the bytes and zero
// padding to 4. Header: magic, program type, three reserved words, keyword
// count; then the keyword names, the code, the extra source-channel mask,
// the channel bindings, the constant buffers (the first one standing for the
// program's own parameters) and the resources.
// Thread safety: the reader registers keywords, so it runs where shaders are
// built (the main thread).
namespace Tesslar
{
constexpr uint32_t kSubProgramBlobMagic = 0x0C02C8A6u;

// The program type word of a blob, or 0 when [begin, end) is shorter than 8
// bytes or does not start with the magic.
int PeekSubProgramBlobType(const uint8_t* begin, const uint8_t* end);

// A new record decoded from [begin, end) (owned by the caller, KEMRA_DELETE
// under the Shader label), or null when the magic is wrong, a field runs past
// the end, or a channel binding names a target outside -1..27 or a source
// outside the eight channels. Logs nothing; keywords registered before a
// failure stay registered.
ParserSubProgram* ParseSubProgramBlob(const uint8_t* begin, const uint8_t* end);

// Appends the blob of a sub-program with `programType`, the keyword names and
// the code, and neither bindings nor parameters (what the player-data builder
// packs from program texts).
void WriteSubProgramBlob(uint32_t programType, const ParserStringList& keywords, const uint8_t* code,
    size_t codeSize, ParserByteArray& out);

// Appends the blob of `subProgram` (its code) with `programType` and the
// keyword names, carrying its channel bindings, its own and constant-buffer
// parameters and its resources: what back ends that do not inspect their
// code (Metal) read their layout from. ParseSubProgramBlob gives them back.
void WriteSubProgramBlobWithLayout(uint32_t programType, const ParserStringList& keywords,
    const ParserSubProgram& subProgram, ParserByteArray& out);
}
