#pragma once

#include <lz4.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tools/PlayerDataBuilder/ShaderPacker.h"

// What the built shader tests install: a console that keeps what the shader
// compiler prints, and a built-in lookup that answers the error and clear
// shaders the test loaded.
namespace shadertests
{
inline std::string s_Console;

// A console print hook (SetConsolePrintHook) that appends to s_Console.
inline int CaptureConsole(int, const char* format, va_list args)
{
    char line[4096];
    vsnprintf(line, sizeof(line), format, args);
    s_Console += line;
    return 0;
}

inline Shader* s_ErrorShader = nullptr;
// Answered only while a test has loaded one.
inline Shader* s_ClearShader = nullptr;

inline Object* FindBuiltin(int, const char* name)
{
    if (std::string(name) == Shader::kClearShaderName)
        return s_ClearShader;
    return std::string(name) == Shader::kErrorShaderName ? s_ErrorShader : nullptr;
}

inline const ShaderAssetHooks kBuiltins = {&FindBuiltin, nullptr};

// A shader asset as the player reads it from a Tesslar source: the packed
// text and the decompressed sub-program blob. Null, with the packer's reason
// in `error`, when the source does not pack.
inline Shader* NewPackedShader(const std::string& source, std::string& error)
{
    PackedShader packed;
    if (!PackShaderSource(source, packed, error))
        return nullptr;
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.resize_uninitialized(packed.decompressedSize);
    const int size = LZ4_decompress_safe(reinterpret_cast<const char*>(packed.subProgramBlob.data()),
        reinterpret_cast<char*>(blob.data()), int(packed.subProgramBlob.size()), int(blob.size()));
    if (size != int(blob.size()))
    {
        error = "the sub-program blob does not decompress to its size";
        return nullptr;
    }
    auto* shader = static_cast<Shader*>(CreateObjectFromClassID(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetSubProgramBlob(blob);
    shader->SetScript(EngineString(packed.script.c_str(), packed.script.size()));
    return shader;
}
}
