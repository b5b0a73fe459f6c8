#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Substance/substance.h"

// The kit's in-memory form of an assembly or a linked binary: graphs of
// inputs and generated outputs, plus the shuffled outputs and the selection a
// link adds. Both texts share one line syntax (README.md), so a binary is
// parsed by the same code as an assembly.

struct KitInput
{
    uint32_t identifier = 0;
    std::string name;
    uint32_t type = Substance_IType_Float;
    float values[4] = {0, 0, 0, 0};
    bool constant = false; // fixed into the binary by the linker
};

// A colour operand: an input of the same graph, or a literal.
struct KitColour
{
    int inputIndex = -1;
    float rgba[4] = {0, 0, 0, 1};
};

enum class KitGenerator
{
    Solid,
    Checker,
    Gradient,
    Noise,
    Image,
};

struct KitOutput
{
    uint32_t identifier = 0;
    std::string name;
    KitGenerator generator = KitGenerator::Solid;
    KitColour first;
    KitColour second;
    float parameter = 1.0f; // checker cells or noise scale
    int imageInput = -1;    // the image generator's input index
};

struct KitGraph
{
    std::string name;
    std::vector<KitInput> inputs;
    std::vector<KitOutput> outputs;
};

struct KitShuffle
{
    uint32_t identifier = 0;
    uint32_t pixelFormat = Substance_PF_RGBA;
    uint32_t mipmaps = 0;
    SubstanceShuffleDesc desc = {};
};

struct KitProgram
{
    std::vector<KitGraph> graphs;
    std::vector<KitShuffle> shuffles;
    std::vector<uint32_t> selected;
};

enum class KitTextKind
{
    Assembly, // first line "kpkg 1"
    Binary,   // first line "kbin 1"
};

// Appends the text's graphs (and, for a binary, shuffles and selection) to
// `program`. Substance_Error_BadAssembly or BadBinary, with `program`
// unchanged, when a line does not parse.
int ParseKitText(const char* data, size_t size, KitTextKind kind, KitProgram& program);
// The binary text of `program`.
std::string WriteKitBinary(const KitProgram& program);

// Components of an input type; 0 for images and unknown types.
int KitInputComponents(uint32_t type);
bool KitInputIsInteger(uint32_t type);

struct KitOutputRef
{
    const KitGraph* graph = nullptr;
    const KitOutput* output = nullptr;
};
KitOutputRef FindKitOutput(const KitProgram& program, uint32_t identifier);
const KitShuffle* FindKitShuffle(const KitProgram& program, uint32_t identifier);
