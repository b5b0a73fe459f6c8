/*
 * Registers a component with two public object fields and no methods, so it does nothing by itself
 * and serves to hold references.
 */
#include "Tests/Runtime/Mono/AssetSampleProbe.h"

#include "Platform/ScriptRuntime/Metadata.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
namespace
{
using namespace covane;

// Both fields are declared by the name of the base object class, matching their C++ pointer type.
constexpr FieldDef kProbeFields[] = {
    COVANE_FIELD_TYPED(AssetSampleProbe, texture, "KemraEngine.Object", kFieldPublic),
    COVANE_FIELD_TYPED(AssetSampleProbe, mesh, "KemraEngine.Object", kFieldPublic),
};
constexpr ClassDef kProbe = WithFields(DeclareClass(kAssembly, "KemraTests", "AssetSampleProbe",
                                           "KemraEngine.MonoBehaviour", kTypePublic, sizeof(AssetSampleProbe)),
    kProbeFields);
COVANE_REGISTER_CLASS(RegisteredAssetSampleProbe, kProbe)
}
}
