/*
 * Cuts one combined GLSL source into per-stage texts by pulling out its "#ifdef" blocks, and
 * patches stage texts by inserting lines after their leading directives. SplitGlslStages feeds
 * what one extraction leaves into the next, so the text left after the fifth pass is the part the
 * stages share. Matching is plain substring search: comments and preprocessor conditions are not
 * evaluated. No state is kept between calls.
 */
#include "Runtime/GfxDevice/gles/GlslSourceGLES.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kEndMarker = "#endif";
constexpr size_t kEndMarkerLength = 6;
// "#endif" and the one character after it go with the block.
constexpr size_t kDroppedAfterEnd = kEndMarkerLength + 1;

bool IsGlslSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The "#endif" that closes a block whose body starts at `bodyStart`, or npos
// when the text ends first. Every directive beginning with "#if" opens a level.
size_t FindMatchingEnd(const EngineString& source, size_t bodyStart)
{
    // The scan starts inside the block. In "a #if b #endif c #endif" the inner "#if" raises the
    // depth to 2, the first "#endif" lowers it to 1 and the second to 0, whose position is the
    // answer.
    int depth = 1;
    size_t position = bodyStart;
    size_t end = EngineString::npos;
    while (depth > 0)
    {
        end = source.find(kEndMarker, position);
        if (end == EngineString::npos)
            return EngineString::npos;
        const size_t open = source.find("#if", position);
        if (open != EngineString::npos && open < end)
        {
            ++depth;
            // Only the opener is passed; the "#endif" found in this turn is searched for again in
            // the next.
            position = open + 1;
        }
        else
        {
            --depth;
            position = end + 1;
        }
    }
    return end;
}

void AppendRange(EngineString& out, const EngineString& source, size_t from, size_t to)
{
    // When "#endif" closes the text, or a new block follows it directly, `from` lies beyond `to`;
    // without the test the unsigned length would wrap around.
    if (from < to)
        out.append(source, from, to - from);
}

EngineString TrimStageText(const EngineString& text)
{
    return Trim(text, " \n\t");
}
}

void ExtractDefineBlock(EngineString& block, const EngineString& define, const EngineString& source,
    EngineString* remaining)
{
    // The outputs are emptied before the source is read, so neither may be the same string as
    // `source`.
    block.clear();
    if (remaining != nullptr)
        remaining->clear();
    EngineString key("#ifdef ");
    key += define;

    size_t search = 0;
    bool taken = false;
    size_t lastEnd = 0;
    for (;;)
    {
        const size_t keyStart = source.find(key, search);
        if (keyStart == EngineString::npos)
            break;
        const size_t bodyStart = keyStart + key.size();
        // A longer define that only begins with this one (VERTEXLIGHT_ON for VERTEX).
        if (bodyStart >= source.size() || !IsGlslSpace(source[bodyStart]))
        {
            search = bodyStart;
            continue;
        }
        const size_t end = FindMatchingEnd(source, bodyStart);
        // An unclosed block stops the scan, and its text stays in `remaining`.
        if (end == EngineString::npos)
            break;
        block.append(source, bodyStart, end - bodyStart);
        if (remaining != nullptr)
            AppendRange(*remaining, source, taken ? lastEnd + kDroppedAfterEnd : 0, keyStart);
        taken = true;
        lastEnd = end;
        search = end + 1;
    }

    if (remaining == nullptr)
        return;
    // A taken body holds at least the white space after its key, so an empty `block` means nothing
    // was taken.
    if (block.empty())
        *remaining = source;
    else if (taken)
        // The end marker may close the text: nothing is read beyond it.
        AppendRange(*remaining, source, lastEnd + kDroppedAfterEnd, source.size());
}

GlslStageTextsGLES SplitGlslStages(const EngineString& source)
{
    // The two tables run in parallel; DOMAIN (5) is taken before HULL (4).
    static const char* const kDefines[] = {"VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN", "HULL"};
    static const int kStages[] = {kGlslStageVertex, kGlslStageFragment, kGlslStageGeometry, kGlslStageDomain,
        kGlslStageHull};
    GlslStageTextsGLES blocks;
    EngineString rest = source;
    for (int i = 0; i < 5; ++i)
    {
        EngineString left;
        ExtractDefineBlock(blocks.text[kStages[i]], EngineString(kDefines[i]), rest, &left);
        rest.swap(left);
    }
    GlslStageTextsGLES texts;
    for (int stage = kGlslStageVertex; stage < kGlslStageCount; ++stage)
    {
        const EngineString& own = blocks.text[stage];
        // A block that is just "\n" trims to an empty text; adding the common text would make the
        // unused stage look used.
        const bool withCommon = stage == kGlslStageVertex || stage == kGlslStageFragment || own.size() > 2;
        texts.text[stage] = TrimStageText(withCommon ? rest + own : own);
    }
    return texts;
}

size_t FindLeadingDirectivesEndGLES(const EngineString& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        if (IsGlslSpace(text[i]))
        {
            ++i;
        }
        else if (text[i] == '#')
        {
            // For "#version 300 es\nin vec4 p;" the line ends at 15, the break is skipped as white
            // space and the answer is 16.
            const size_t lineEnd = text.find_first_of("\n\r", i);
            i = lineEnd == EngineString::npos ? text.size() : lineEnd;
        }
        else
        {
            break;
        }
    }
    return i;
}

EngineString InsertAfterLeadingDirectivesGLES(const EngineString& text, const char* insertion)
{
    const size_t split = FindLeadingDirectivesEndGLES(text);
    // The rest of the text follows the insertion directly, so the insertion has to bring its own
    // line break.
    EngineString result(text, 0, split);
    result += insertion;
    result.append(text, split, EngineString::npos);
    return result;
}

EngineString ApplyAdrenoRuleGLES(const EngineString& text, const GlslPatchCapsGLES& caps)
{
    if (!caps.rendererIsAdreno || caps.apiLevel != 2)
        return text;
    return InsertAfterLeadingDirectivesGLES(text, "#define KEMRA_ADRENO_ES3 1\n");
}

EngineString PatchFragmentTextGLES(const EngineString& text, const GlslPatchCapsGLES& caps)
{
    if (caps.apiLevel < 1 || caps.apiLevel > 4)
        return text;
    const bool declared = text.find("precision highp float") != EngineString::npos ||
        text.find("precision mediump float") != EngineString::npos;
    if (declared)
        return ApplyAdrenoRuleGLES(text, caps);
    const char* precision = caps.fragmentHighPrecision ? "precision highp float;\n" : "precision mediump float;\n";
    // The precision line ends the leading block, so the Adreno define lands ahead of it.
    return ApplyAdrenoRuleGLES(InsertAfterLeadingDirectivesGLES(text, precision), caps);
}

bool VertexTextUsesTexturesGLES(const EngineString& text)
{
    return text.find("texture2D") != EngineString::npos || text.find("tex2D") != EngineString::npos;
}
