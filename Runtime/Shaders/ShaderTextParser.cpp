/*
 * Runs one parse of shader text: it fills a ShaderParseState on the stack, starts the scanner,
 * lets the bison parser build the record tree, then takes the temporary state apart and returns
 * the tree or null. The small functions work on the state passed to them: its stack of
 * ParserStates, its pending programs, its temporary strings and its error list. The current shader
 * name is the exception, a static that outlives the parse.
 */
#include "Runtime/Shaders/ShaderTextParser.h"

#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StackAllocator.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParseState.h"

// The generated parser's entry (bison, prefix tesslar_yy).
int tesslar_yyparse(Tesslar::ShaderParseState* parse);

namespace Tesslar
{
namespace
{
constexpr size_t kTempStringBlockSize = 32768;

EngineString& ParseShaderName()
{
    static EngineString name;
    return name;
}

// Pops and frees every state above the bottom one, then the bottom one,
// which belongs to the caller.
void UnwindStateStack(ShaderParseState& parse)
{
    while (parse.stateStack.size() > 1)
        PopParserState(parse);
    parse.stateStack.clear();
    parse.stateStack.shrink_to_fit();
}

}

void PushParserState(ShaderParseState& parse)
{
    // The new state is built from the current top. ParseShaderText pushes a bottom state before
    // the parser runs, so there is one to build from.
    parse.stateStack.push_back(KEMRA_NEW(ParserState, kMemShader)(parse.Top()));
}

// Must not be called for the bottom state, which is a local of ParseShaderText and not a heap
// object.
void PopParserState(ShaderParseState& parse)
{
    KEMRA_DELETE(parse.stateStack.back(), kMemShader);
    parse.stateStack.pop_back();
}

void ClearPendingPrograms(ShaderParseState& parse)
{
    for (ParserProgram*& program : parse.pendingPrograms)
    {
        KEMRA_DELETE(program, kMemShader);
        program = nullptr;
    }
}

char* CopyTempString(ShaderParseState& parse, const char* text, size_t length)
{
    // One byte more for the terminator, so 3 characters take 4 bytes. The copy dies with the
    // allocator at the end of ParseShaderText.
    char* copy = static_cast<char*>(parse.strings->Allocate(length + 1, 1));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void FreeTempString(ShaderParseState& parse, char* text)
{
    if (text != nullptr)
        parse.strings->Deallocate(text);
}

void ReportParseError(ShaderParseState& parse, const char* message)
{
    parse.errors->AddError(FormatString("Parse error: %s", message), parse.line, false);
}

void ReportParseMessage(ShaderParseState& parse, const char* message, bool isWarning)
{
    parse.errors->AddError(message, parse.line, isWarning);
}

const EngineString& GetParseShaderName()
{
    return ParseShaderName();
}

void SetParseShaderName(const char* name)
{
    ParseShaderName() = name;
}

bool ShouldSkipSubProgram(int rendererKind, const char* platformText)
{
    if (platformText == nullptr || !IsGfxRendererOpenGL(rendererKind))
        return false;
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    for (int i = 0; i < gles.shaderKeywordPrefixCount && i < kGLESShaderKeywordPrefixCount; ++i)
    {
        const char* prefix = gles.shaderKeywordPrefixes[i];
        if (prefix != nullptr && strstr(platformText, prefix) != nullptr)
            return false;
    }
    // With no prefixes listed, an OpenGL renderer skips every sub-program that has a platform
    // text.
    return true;
}

uint32_t ProgramTypeForPlatform(const char* platformText, const char* programTypeText)
{
    if (platformText == nullptr)
        return 0;
    // The trailing space is part of the match. A text holding both "gles " and "gles3 " gives 4.
    if (strstr(platformText, "gles3 ") != nullptr)
        return kProgramTypeGLES3;
    if (strstr(platformText, "gles ") != nullptr)
        return kProgramTypeGLES2;
    if (strstr(platformText, "metal ") != nullptr && programTypeText != nullptr)
    {
        if (strcmp(programTypeText, "vp") == 0)
            return kProgramTypeMetalVertex;
        if (strcmp(programTypeText, "fp") == 0)
            return kProgramTypeMetalFragment;
    }
    return 0;
}

ParserShader* ParseShaderText(const char* text, size_t length, int rendererKind, ShaderErrors& errors,
    SubProgramSourceCallback callback, void* callbackContext)
{
    ShaderParseState parse;
    if (length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0)
    {
        text += 3;
        length -= 3;
        parse.textOffset = 3;
    }
    parse.subProgramCallback = callback;
    parse.subProgramContext = callbackContext;
    parse.rendererKind = rendererKind;
    ParserState bottom;
    bottom.SetDefaults();
    parse.stateStack.push_back(&bottom);
    SetParseShaderName("");
    parse.errors = &errors;
    parse.shader = KEMRA_NEW(ParserShader, kMemShader)();
    StackAllocator strings(kTempStringBlockSize, kMemTempOverflow, "ALLOC_TEMP_STRINGS");
    parse.strings = &strings;

    // Stays non-zero when the scan cannot begin, so the shader is destroyed below; 2 is also what
    // bison returns for exhausted memory.
    int result = 2;
    if (BeginScanText(parse, text, length))
        result = tesslar_yyparse(&parse);
    else
        ReportParseError(parse, "memory exhausted");
    EndScanText(parse);

    // A Program block outside any Pass leaves its lists pending.
    ClearPendingPrograms(parse);
    // `strings` was declared after `parse` and so is destroyed first; clearing the pointer keeps
    // `parse` from holding a dead allocator.
    parse.strings = nullptr;
    parse.errors = nullptr;
    // `bottom` must leave the stack before this function returns.
    UnwindStateStack(parse);

    ParserShader* shader = parse.shader;
    parse.shader = nullptr;
    if (result != 0)
    {
        KEMRA_DELETE(shader, kMemShader);
        return nullptr;
    }
    return shader;
}
}
