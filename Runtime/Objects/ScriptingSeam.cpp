/*
 * Resolves the scripting interface at each call: the borrowed installed pointer, or a static
 * default when null.
 */
#include "Runtime/Objects/ScriptingSeam.h"

namespace
{
IScriptingSeam s_NoScripts;
IScriptingSeam* s_ScriptingSeam = nullptr;
}

IScriptingSeam& GetScriptingSeam()
{
    return s_ScriptingSeam != nullptr ? *s_ScriptingSeam : s_NoScripts;
}

void SetScriptingSeam(IScriptingSeam* seam)
{
    s_ScriptingSeam = seam;
}
