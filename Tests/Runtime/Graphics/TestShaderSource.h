#pragma once

// The test shader of the material tests and the material fuzz target, with
// the sub-program blob its passes name; nothing here needs the test framework.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "Runtime/Shaders/Tesslar.h"

// The programs of a test pass: a vertex and a fragment program, entries 0
// and 1 of the shader's sub-program blob.
#define KEMRA_TEST_PROGRAMS \
    "Program \"vp\" { SubProgram \"gles \" { GpuProgramIndex 0 } } " \
    "Program \"fp\" { SubProgram \"gles \" { GpuProgramIndex 1 } }"

// A shader with "_Color", "_MainTex" and "_Gloss", one pass.
inline const char* const kTestShaderText =
    "Shader \"Test/Plain\" { Properties { _Color (\"Colour\", Color) = (1, 0.5, 0.25, 1) "
    "_MainTex (\"Base\", 2D) = \"white\" {} _Gloss (\"Gloss\", Float) = 0.5 } "
    "SubShader { Pass { ZWrite Off " KEMRA_TEST_PROGRAMS " } } }";

// A sub-program blob of two entries, "vertex color" and "fragment".
inline dynamic_array<uint8_t> TestProgramBlob()
{
    const std::string codes[2] = {"vertex color", "fragment"};
    std::vector<Tesslar::ParserByteArray> entries;
    for (const std::string& code : codes)
    {
        Tesslar::ParserByteArray entry;
        Tesslar::WriteSubProgramBlob(5, Tesslar::ParserStringList(), reinterpret_cast<const uint8_t*>(code.data()),
            code.size(), entry);
        entries.push_back(entry);
    }
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    auto append = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            blob.push_back(uint8_t(value >> (8 * i)));
    };
    append(uint32_t(entries.size()));
    uint32_t offset = 4 + 8 * uint32_t(entries.size());
    for (const auto& entry : entries)
    {
        append(offset);
        append(uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    for (const auto& entry : entries)
        for (uint8_t byte : entry)
            blob.push_back(byte);
    return blob;
}

// A shader made from `text` over the test blob, awake as code makes it.
inline Shader* NewTestShader(const char* text = kTestShaderText)
{
    Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(Shader::kClassID, 0, kMemBaseObject,
        kCreateObjectDefault));
    shader->Reset();
    shader->SetSubProgramBlob(TestProgramBlob());
    shader->SetScript(EngineString(text));
    shader->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return shader;
}
