#pragma once

#include <cstddef>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Shaders/ParsedShaderRecords.h"
#include "Runtime/Shaders/ShaderTextParser.h"

class StackAllocator;

// What the generated scanner and parser share during one parse of a Tesslar
// text. One value per parse instead of process globals, so the scanner and
// parser are reentrant; ParseShaderText makes it, runs the parse and frees
// whatever a failed parse left behind.
namespace Tesslar
{
class ShaderErrors;

// Where a symbol's text lies: byte offsets into the scanned text.
struct ParserSpan
{
    ParserSpan() = default;
    // The generated parser starts its first location from four line and
    // column numbers; a span starts at offset 0.
    ParserSpan(int, int, int, int) : begin(0), end(0) {}

    size_t begin = 0;
    size_t end = 0;
};

// A float4Literal on its way up the parse stack.
struct ParserFloat4
{
    float v[4];
};

struct ShaderParseState
{
    // The generated scanner's handle (flex's yyscan_t).
    void* scanner = nullptr;
    // Owned until the parse hands it to the caller.
    ParserShader* shader = nullptr;
    // Borrowed from the caller for the parse.
    ShaderErrors* errors = nullptr;
    // The device's renderer kind, which decides the sub-programs kept.
    int rendererKind = 0;
    // Owned states; the bottom one belongs to ParseShaderText.
    std::vector<ParserState*, stl_allocator<ParserState*, kMemShader>> stateStack;
    // Program lists of the Pass being parsed, indexed by ParserProgramStage; owned.
    ParserProgram* pendingPrograms[kProgramStageCount] = {};
    bool skipSubProgram = false;
    // Token texts come from here and go back when consumed.
    StackAllocator* strings = nullptr;

    // Told about each sub-program kept, with where its body lies; optional.
    SubProgramSourceCallback subProgramCallback = nullptr;
    void* subProgramContext = nullptr;
    // What the callback is told besides the record: the platform text and
    // the keyword names of the sub-program being parsed, and how far into
    // the caller's text the scanned text starts (past a byte-order mark).
    EngineString subProgramPlatform;
    // The type text of the Program block being parsed ("vp", "fp"), which
    // with the platform text gives each kept sub-program its program type.
    EngineString programTypeText;
    ParserStringList subProgramKeywords;
    size_t textOffset = 0;

    // The scanner's own state.
    int line = 1;
    size_t offset = 0;
    int commentDepth = 0;
    int commentReturnState = 0;

    ParserState& Top() { return *stateStack.back(); }
};

// Pushes a copy of the top state, which the block then changes.
void PushParserState(ShaderParseState& parse);
// Pops the top state and destroys it.
void PopParserState(ShaderParseState& parse);
// Destroys the pending program lists.
void ClearPendingPrograms(ShaderParseState& parse);

// The scanner scans a copy of `text` (two zero bytes appended); line 1.
// False when the scanner cannot be made for it.
bool BeginScanText(ShaderParseState& parse, const char* text, size_t length);
void EndScanText(ShaderParseState& parse);

// A token text from the parse's string stack: `length` bytes and a zero.
char* CopyTempString(ShaderParseState& parse, const char* text, size_t length);
void FreeTempString(ShaderParseState& parse, char* text);

// "Parse error: <message>" as an error at the current line.
void ReportParseError(ShaderParseState& parse, const char* message);
// `message` as an error or a warning at the current line.
void ReportParseMessage(ShaderParseState& parse, const char* message, bool isWarning);
}
