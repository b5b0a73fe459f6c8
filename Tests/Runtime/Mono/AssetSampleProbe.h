#pragma once

#include "ScriptAPI/core/Behaviours.h"

// A script component of "KemraTests.dll" that holds the asset samples of
// Data/ in stored fields, so that a scene names them and the player loads
// them with it. The fields take any engine object: the engine assembly has
// no script texture or mesh class yet, and a reference loads the same native
// object whatever script class wraps it.
namespace kemratests
{
struct AssetSampleProbe : KemraEngine::MonoBehaviour
{
    KemraEngine::Object* texture;
    KemraEngine::Object* mesh;
    static constexpr const char* kScriptTypeName = "KemraTests.AssetSampleProbe";
};
}
