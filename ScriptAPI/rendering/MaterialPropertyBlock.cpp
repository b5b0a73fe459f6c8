/*
 * Gives scripts an object that owns a native property sheet. New makes the object and Construct
 * has the engine create the sheet, which must happen before a value is set. The setters then pass
 * values on by property id, colours taking the vector path. When the object is finalised, the
 * sheet is destroyed if the pointer is still set.
 */
#include "ScriptAPI/rendering/MaterialPropertyBlock.h"

#include <cstddef>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/HandleFinalizer.h"

// The engine looks for the sheet right after the object header, so a field placed ahead of m_Ptr
// would be taken for the sheet's address.
static_assert(offsetof(KemraEngine::MaterialPropertyBlock, m_Ptr) == covane::kObjectHeaderSize,
    "the native sheet is the first field");

namespace KemraEngine
{
using namespace covane;

MaterialPropertyBlock* MaterialPropertyBlock::New()
{
    MaterialPropertyBlock* block = NewOf<MaterialPropertyBlock>();
    block->Construct();
    return block;
}

void MaterialPropertyBlock::Construct()
{
    InitBlock();
}

void MaterialPropertyBlock::InitBlock()
{
    KEMRA_INTERNAL_CALL("KemraEngine.MaterialPropertyBlock::InitBlock()", void(ScriptingObjectPtr))(this);
}

void MaterialPropertyBlock::DestroyBlock()
{
    KEMRA_INTERNAL_CALL("KemraEngine.MaterialPropertyBlock::DestroyBlock()", void(ScriptingObjectPtr))(this);
}

// The null test keeps a sheet that is already released from being destroyed a second time.
void MaterialPropertyBlock::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self,
        [](covane::Object* object) {
            auto* block = static_cast<MaterialPropertyBlock*>(object);
            if (block->m_Ptr != nullptr)
                block->DestroyBlock();
        },
        "System.Object");
}

void MaterialPropertyBlock::INTERNAL_CALL_SetVector(MaterialPropertyBlock* self, int32_t nameID, Vector4* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.MaterialPropertyBlock::INTERNAL_CALL_SetVector(KemraEngine.MaterialPropertyBlock,"
                 "System.Int32,KemraEngine.Vector4&)",
        void(ScriptingObjectPtr, int32_t, Vector4f*))(self, nameID, reinterpret_cast<Vector4f*>(value));
}

void MaterialPropertyBlock::SetVector(int32_t nameID, Vector4 value)
{
    INTERNAL_CALL_SetVector(this, nameID, &value);
}

// Red, green, blue and alpha become x, y, z and w unchanged: (1, 0.5, 0, 1) is sent as the vector
// (1, 0.5, 0, 1).
void MaterialPropertyBlock::SetColor(int32_t nameID, Color value)
{
    SetVector(nameID, Vector4(value.r, value.g, value.b, value.a));
}

namespace
{
constexpr uint32_t kPublic = kMethodPublic;
constexpr uint32_t kPrivate = kMethodPrivate;
constexpr uint32_t kPrivateStatic = kMethodPrivate | kMethodStatic;

constexpr FieldDef kBlockFields[] = {
    COVANE_FIELD_TYPED(MaterialPropertyBlock, m_Ptr, "System.IntPtr", kFieldPrivate),
};
constexpr MethodDef kBlockMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &MaterialPropertyBlock::Construct, kPublic),
    COVANE_METHOD(MaterialPropertyBlock, InitBlock, kPrivate),
    COVANE_METHOD(MaterialPropertyBlock, DestroyBlock, kPrivate),
    COVANE_METHOD(MaterialPropertyBlock, SetVector, kPublic),
    COVANE_METHOD(MaterialPropertyBlock, INTERNAL_CALL_SetVector, kPrivateStatic),
    COVANE_METHOD(MaterialPropertyBlock, SetColor, kPublic),
};
// A lambda, because the finaliser is set after the definition is built. Without that step the
// sheet would outlive its block.
KEMRA_ENGINE_CLASS(MaterialPropertyBlockClass, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine", "MaterialPropertyBlock", "System.Object",
        kTypePublic | kTypeSealed, sizeof(MaterialPropertyBlock)), kBlockFields, kBlockMethods);
    def.finalizer = &MaterialPropertyBlock::Finalize;
    return def;
}())
}
}
