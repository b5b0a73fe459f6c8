/*
 * Binds two unrelated script classes, the text asset and the quality settings, to the engine's
 * internal calls. Asset calls hand over the instance as first argument, while the quality calls
 * pass none. The results come back unchanged apart from the colour space, which is cast to its
 * enum.
 */
#include "ScriptAPI/core/TextAsset.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
using namespace covane;

// The text ends at the first zero byte, so data of the bytes 65, 0, 66 reads as "A"; get_bytes
// gives all three.
String* TextAsset::get_text()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.TextAsset::get_text()", String*(covane::Object*))(this);
}

Array* TextAsset::get_bytes()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.TextAsset::get_bytes()", Array*(covane::Object*))(this);
}

Array* QualitySettings::get_names()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.QualitySettings::get_names()", Array*())();
}

int32_t QualitySettings::GetQualityLevel()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.QualitySettings::GetQualityLevel()", int32_t())();
}

// Scripts see two methods of this name. The one-argument form is SetQualityLevelApplied, so
// SetQualityLevel(2) runs as SetQualityLevel(2, true).
void QualitySettings::SetQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    KEMRA_INTERNAL_CALL("KemraEngine.QualitySettings::SetQualityLevel(System.Int32,System.Boolean)",
        void(int32_t, bool))(index, applyExpensiveChanges);
}

String* TextAsset::ToString()
{
    return get_text();
}

// The engine answers a plain integer, and the cast does not check it: 1 becomes Linear.
ColorSpace QualitySettings::get_activeColorSpace()
{
    return static_cast<ColorSpace>(KEMRA_INTERNAL_CALL("KemraEngine.QualitySettings::get_activeColorSpace()",
        int32_t())());
}

namespace
{
// ToString alone is marked virtual, as System.Object declares it so.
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
