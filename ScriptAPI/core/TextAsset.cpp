#include "ScriptAPI/core/TextAsset.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
using namespace covane;

String* TextAsset::get_text()
{
    static InternalCallSlot<String*(covane::Object*)> s_Native;
    return s_Native.Get("KemraEngine.TextAsset::get_text()")(this);
}

Array* TextAsset::get_bytes()
{
    static InternalCallSlot<Array*(covane::Object*)> s_Native;
    return s_Native.Get("KemraEngine.TextAsset::get_bytes()")(this);
}

Array* QualitySettings::get_names()
{
    static InternalCallSlot<Array*()> s_Native;
    return s_Native.Get("KemraEngine.QualitySettings::get_names()")();
}

int32_t QualitySettings::GetQualityLevel()
{
    static InternalCallSlot<int32_t()> s_Native;
    return s_Native.Get("KemraEngine.QualitySettings::GetQualityLevel()")();
}

void QualitySettings::SetQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    static InternalCallSlot<void(int32_t, bool)> s_Native;
    s_Native.Get("KemraEngine.QualitySettings::SetQualityLevel(System.Int32,System.Boolean)")(index, applyExpensiveChanges);
}

String* TextAsset::ToString()
{
    return get_text();
}

ColorSpace QualitySettings::get_activeColorSpace()
{
    static InternalCallSlot<int32_t()> s_Native;
    return static_cast<ColorSpace>(s_Native.Get("KemraEngine.QualitySettings::get_activeColorSpace()")());
}

namespace
{
constexpr MethodDef kTextAssetMethods[] = {
    COVANE_METHOD(TextAsset, get_text, kMethodPublic),
    COVANE_METHOD(TextAsset, get_bytes, kMethodPublic),
    COVANE_METHOD(TextAsset, ToString, kMethodPublic | kMethodVirtual),
};
KEMRA_ENGINE_CLASS(TextAssetClass, WithMethods(DeclareEngineClass("KemraEngine", "TextAsset", "KemraEngine.Object",
    kTypePublic | kTypeSealed, sizeof(TextAsset)), kTextAssetMethods))

constexpr MethodDef kQualityMethods[] = {
    COVANE_METHOD(QualitySettings, get_names, kMethodPublic),
    COVANE_METHOD(QualitySettings, GetQualityLevel, kMethodPublic),
    COVANE_METHOD(QualitySettings, SetQualityLevel, kMethodPublic),
    COVANE_METHOD_NAMED("SetQualityLevel", &QualitySettings::SetQualityLevelApplied, kMethodPublic),
    COVANE_METHOD(QualitySettings, get_activeColorSpace, kMethodPublic),
};
KEMRA_ENGINE_ENUM(ColorSpaceEnum, "KemraEngine", "ColorSpace")
KEMRA_ENGINE_CLASS(QualitySettingsClass, WithMethods(DeclareEngineClass("KemraEngine", "QualitySettings", "System.Object",
    kTypePublic | kTypeSealed, sizeof(QualitySettings)), kQualityMethods))
}
}
