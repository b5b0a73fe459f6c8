#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Runtime/Shaders/ShaderClasses.h"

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
}
