#pragma once

#include "Runtime/Core/StringUtilities.h"

// Cutting one compiled GLSL text into its stages and patching stage texts
// for the driver at hand. The shader runtime hands over a single text whose
// stage code stands in "#ifdef VERTEX" ... "#endif" style blocks around text
// common to all stages.

// Collects into `block` the bodies of every top-level block opened by
// "#ifdef " + `define` (a key followed by white space) and, when `remaining`
// is given, the source without those blocks ("#endif" and the one character
// after it are dropped with each block). A block without its "#endif" is not
// taken. Never reads beyond the end of `source`.
void ExtractDefineBlock(EngineString& block, const EngineString& define, const EngineString& source,
    EngineString* remaining);

// The stage texts of one program, indexed by the program's stage numbers.
enum GlslStageGLES
{
    kGlslStageVertex = 1,
    kGlslStageFragment = 2,
    kGlslStageGeometry = 3,
    kGlslStageHull = 4,
    kGlslStageDomain = 5,
    kGlslStageCount = 6,
};
struct GlslStageTextsGLES
{
    // Index 0 stays empty.
    EngineString text[kGlslStageCount];
};

// VERTEX, FRAGMENT, GEOMETRY, DOMAIN and HULL taken one after another, each
// from what the previous one left; the rest is common to every stage. Vertex
// and fragment texts are common + block; the other three only when their
// block is longer than 2 characters. Each text trimmed of " \n\t".
GlslStageTextsGLES SplitGlslStages(const EngineString& source);

// The position after the text's leading block: white space and whole lines
// starting with "#" ("#version", "#extension", ...).
size_t FindLeadingDirectivesEndGLES(const EngineString& text);
// `insertion` placed after the leading block.
EngineString InsertAfterLeadingDirectivesGLES(const EngineString& text, const char* insertion);

// What the patching reads of the driver.
struct GlslPatchCapsGLES
{
    int apiLevel;
    bool fragmentHighPrecision;
    bool rendererIsAdreno;
};
// On level 2 with an Adreno renderer "#define KEMRA_ADRENO_ES3 1\n" after
// the leading block; otherwise unchanged.
EngineString ApplyAdrenoRuleGLES(const EngineString& text, const GlslPatchCapsGLES& caps);
// On the OpenGL ES levels (1-4) a fragment text without a declared default
// float precision gets one line after its leading block (highp when the
// driver has high fragment precision), then the Adreno rule.
EngineString PatchFragmentTextGLES(const EngineString& text, const GlslPatchCapsGLES& caps);
// Whether a vertex text samples textures ("texture2D" or "tex2D").
bool VertexTextUsesTexturesGLES(const EngineString& text);
