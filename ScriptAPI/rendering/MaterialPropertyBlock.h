#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/math/MathValueTypes.h"

// KemraEngine.MaterialPropertyBlock: a script object owning a native
// property sheet whose values a draw applies over its material's for that
// draw alone (a command buffer's DrawMesh takes one). The finaliser releases
// the sheet.
namespace KemraEngine
{
struct MaterialPropertyBlock : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.MaterialPropertyBlock";

    // The native sheet; null once released. The engine reads the first field.
    void* m_Ptr;

    // `new MaterialPropertyBlock()`: a block without values.
    static MaterialPropertyBlock* New();
    void Construct();
    void InitBlock();
    void DestroyBlock();
    static void Finalize(covane::Object* self);

    void SetVector(int32_t nameID, Vector4 value);
    static void INTERNAL_CALL_SetVector(MaterialPropertyBlock* self, int32_t nameID, Vector4* value);
    void SetColor(int32_t nameID, Color value);
};
}
