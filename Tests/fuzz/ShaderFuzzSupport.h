#pragma once

// What both shader fuzz targets need before their first input: the property
// name, tag and keyword tables, and a console that prints nothing.
#include <cstdarg>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace ShaderFuzz
{
inline int DiscardConsole(int, const char*, va_list)
{
    return 0;
}

// Fresh keyword and tag tables for every input, so one input's names cannot
// fill the 128 keyword slots for the rest; the name table is renewed now and then.
inline void PrepareTables()
{
    static int s_Inputs = 0;
    if (s_Inputs == 0)
        SetConsolePrintHook(DiscardConsole);
    if (s_Inputs++ % 1024 == 0)
    {
        if (ShaderPropertyNamesExist())
            CleanupShaderPropertyNames();
        InitializeShaderPropertyNames();
    }
    CleanupShaderTags();
    RegisterFixedShaderTags();
    ShaderKeyword::CleanupTable();
    ShaderKeyword::InitializeTable();
}
}
