#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A shader as the player data stores it, packed from a Tesslar source whose
// SubProgram blocks carry their GLSL inline.
struct PackedShader
{
    // The name of the Shader statement.
    std::string name;
    // The source with the body of every packed SubProgram replaced by
    // "GpuProgramIndex n", n counting the packed sub-programs in text order.
    std::string script;
    // The LZ4 block of the sub-program blob: the entry count, an (offset,
    // size) pair per entry, then the entries, each a compiled sub-program.
    std::vector<uint8_t> subProgramBlob;
    // The blob's size before compression ("decompressedSize").
    uint32_t decompressedSize = 0;
};

// Packs every SubProgram whose platform text names "gles3 " (program type 4)
// or "gles " (type 5): its keywords and code go into a blob entry, without
// bindings or parameters (the GL program reads its own); "metal " ones of a
// "vp" program pack as type 23 and of an "fp" program as type 24, with their
// bindings, parameters and resources. Sub-programs for other platforms stay
// in the text.
// False, with the parse messages and their lines in `error`, when the source
// does not parse or the parse reports an error (warnings pass). Equal
// sources give equal bytes.
bool PackShaderSource(const std::string& source, PackedShader& packed, std::string& error);
