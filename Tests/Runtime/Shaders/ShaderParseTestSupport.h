/*
 * Gives the shader parser tests a common fixture that runs ParseShaderText on a string, owns the
 * result and keeps its messages. The parser works with process-wide tables and graphics caps, so
 * SetUp resets the tables and saves the caps it may change, and TearDown puts them back. A test
 * calls Parse or ParsePass, walks to a pass with FirstPass, and looks up messages in m_Errors.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ParsedShaderRecords.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTextParser.h"

namespace ShaderParseTest
{
// ParseShaderText hands over a raw pointer that its caller must release. KEMRA_DELETE with
// kMemShader does so here, and unique_ptr does not call this for the null of a failed parse.
struct ShaderDeleter
{
    void operator()(Tesslar::ParserShader* shader) const { KEMRA_DELETE(shader, kMemShader); }
};
typedef std::unique_ptr<Tesslar::ParserShader, ShaderDeleter> ShaderPtr;

// The first error or warning whose message equals `message`, or null.
inline const Tesslar::ShaderError* FindMessage(const Tesslar::ShaderErrors& errors, const std::string& message)
{
    for (const Tesslar::ShaderError& error : errors.GetErrors())
    {
        // The whole message must match, prefix included: "syntax error" alone does not find "Parse
        // error: syntax error".
        if (message == error.message.c_str())
            return &error;
    }
    return nullptr;
}

inline std::string ListMessages(const Tesslar::ShaderErrors& errors)
{
    std::string list;
    for (const Tesslar::ShaderError& error : errors.GetErrors())
        list += "[" + std::to_string(error.line) + (error.isWarning ? " warning] " : " error] ") + error.message.c_str() + "\n";
    return list;
}

// Every test starts with fresh name, tag and keyword tables and leaves none
// behind; parses run on the null renderer unless a test says otherwise.
class ParserTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeShaderPropertyNames();
        CleanupShaderTags();
        RegisterFixedShaderTags();
        ShaderKeyword::CleanupTable();
        ShaderKeyword::InitializeTable();
        // The caps are shared by the whole process, so the two fields that UsePrefix overwrites
        // are saved for TearDown.
        GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
        m_SavedPrefixCount = gles.shaderKeywordPrefixCount;
        m_SavedPrefix = gles.shaderKeywordPrefixes[0];
    }
    void TearDown() override
    {
        GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
        gles.shaderKeywordPrefixCount = m_SavedPrefixCount;
        gles.shaderKeywordPrefixes[0] = m_SavedPrefix;
        ShaderKeyword::CleanupTable();
        ShaderKeyword::InitializeTable();
        CleanupShaderTags();
        RegisterFixedShaderTags();
        CleanupShaderPropertyNames();
    }

    ShaderPtr Parse(const std::string& text, int rendererKind = kGfxRendererNull)
    {
        // Starting from an empty list keeps messages of an earlier parse from satisfying or
        // spoiling later checks.
        m_Errors = Tesslar::ShaderErrors();
        return ShaderPtr(Tesslar::ParseShaderText(text.data(), text.size(), rendererKind, m_Errors));
    }

    // A shader of one subshader with one pass whose body is `passBody`.
    ShaderPtr ParsePass(const std::string& passBody, int rendererKind = kGfxRendererNull)
    {
        return Parse("Shader \"Test\" { SubShader { Pass { " + passBody + " } } }", rendererKind);
    }

    static const Tesslar::ParserPass* FirstPass(const Tesslar::ParserShader* shader, size_t subShader = 0, size_t pass = 0)
    {
        // The null test must come first and each size is checked before its index is used. A grab
        // or use pass also gives null, as its record is not a ParserPass. The pointer returned
        // stays owned by the shader.
        if (shader == nullptr || shader->subShaders.size() <= subShader ||
            shader->subShaders[subShader]->passes.size() <= pass)
            return nullptr;
        const Tesslar::ParserBasePass* base = shader->subShaders[subShader]->passes[pass];
        return base->kind == Tesslar::kPassNormal ? static_cast<const Tesslar::ParserPass*>(base) : nullptr;
    }

    void UsePrefix(const char* prefix)
    {
        // The pointer itself is stored, so the text must outlive the parses that use it. Null
        // means no prefix at all, with a count of 0.
        GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
        gles.shaderKeywordPrefixes[0] = prefix;
        gles.shaderKeywordPrefixCount = prefix != nullptr ? 1 : 0;
    }

    Tesslar::ShaderErrors m_Errors;

private:
    int m_SavedPrefixCount = 0;
    const char* m_SavedPrefix = nullptr;
};
}
