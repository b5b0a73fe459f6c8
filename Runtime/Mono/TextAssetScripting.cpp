/*
 * Gives scripts a text asset's content in two forms: as a string that ends at the first zero byte,
 * or as a byte array of the full content.
 */
#include "Runtime/Mono/TextAssetScripting.h"

#include <cstring>

#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/TextAsset.h"

ScriptingStringPtr TextAssetGetText(const TextAsset& asset)
{
    const EngineString& bytes = asset.GetScript();
    // Scripts see the text only up to the first zero byte.
    return ScriptingStringNewLength(bytes.data(), std::strlen(bytes.c_str()));
}

// Copies the content, so script changes to the array do not reach the asset.
ScriptingArrayPtr TextAssetGetBytes(const TextAsset& asset)
{
    ScriptingClassPtr byteClass = nullptr;
    if (ScriptingManager* manager = GetScriptingManager())
        byteClass = manager->GetCoreClasses().byte;
    // Falls back to a lookup by name when the manager is absent or holds no byte class.
    if (byteClass == nullptr)
        byteClass = FindScriptingClassQuiet("mscorlib.dll", "System", "Byte");
    if (byteClass == nullptr)
        return nullptr;
    const EngineString& bytes = asset.GetScript();
    ScriptingArrayPtr array = ScriptingNewArray(byteClass, static_cast<int>(bytes.size()));
    // An empty asset yields an array of length 0, with no element address taken.
    if (array != nullptr && !bytes.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, 1), bytes.data(), bytes.size());
    return array;
}
