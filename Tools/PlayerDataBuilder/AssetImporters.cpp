/*
 * Finds the importer for a content file by its suffix, and holds the importers for text, described
 * objects and shader sources. FindAssetImporter searches kAssetImporters for the path; the row's
 * function then makes the asset through the source's create callback, and the importers here go
 * back to the same table to cut the suffix off the asset's name. AssetReferenceResolver lets a
 * description point at other assets by way of the source's findAsset. A shader import also leaves
 * an entry in s_ImportedShaderNames, which lasts from one import to the next until
 * ForgetImportedShaderNames empties it.
 */
#include "Tools/PlayerDataBuilder/AssetImporters.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include <nlohmann/json.hpp>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tools/PlayerDataBuilder/AnimationAssetImporters.h"
#include "Tools/PlayerDataBuilder/AudioClipImporters.h"
#include "Tools/PlayerDataBuilder/AudioMixerJson.h"
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"
#include "Tools/PlayerDataBuilder/LightingAssetImporters.h"
#include "Tools/PlayerDataBuilder/MaterialImporters.h"
#include "Tools/PlayerDataBuilder/MeshJson.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"
#include "Tools/PlayerDataBuilder/SceneScriptFields.h"
#include "Tools/PlayerDataBuilder/ShaderPacker.h"
#include "Tools/PlayerDataBuilder/CubeVolumeImporters.h"
#include "Tools/PlayerDataBuilder/DynamicFontImporter.h"
#include "Tools/PlayerDataBuilder/FontImporter.h"
#include "Tools/PlayerDataBuilder/ProceduralImporter.h"
#include "Tools/PlayerDataBuilder/TextureImporter.h"

namespace
{
// A file of that suffix with a name before it (".png" alone is no image).
bool HasSuffixAfterName(const std::string& fileName, const char* suffix)
{
    return fileName.size() > std::strlen(suffix) && StringEndsWith(fileName, suffix);
}

std::string FileNameOf(const std::string& path)
{
    // Only '/' parts folders: "Text/intro.txt" gives "intro.txt", and a path without a slash comes
    // back whole.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".txt", ".bytes": a text asset holding the file's bytes as they are.
bool ImportTextAsset(const AssetImportSource& source, std::string& error)
{
    TextAsset* asset = static_cast<TextAsset*>(source.create(TextAsset::kClassID));
    if (asset == nullptr)
    {
        error = "no text asset could be made";
        return false;
    }
    // The size goes along with the pointer, so a ".bytes" file that holds zero bytes is not cut at
    // the first one.
    asset->SetScriptText(EngineString(source.bytes.data(), source.bytes.size()));
    // The lookup is dereferenced unchecked: a path that came here through the table matches a row
    // again. "Text/intro.txt" names the asset "intro".
    asset->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}


// ".asset.json": one engine object by "class" and its stored fields, in the
// form of a component's description; it may name other assets.
bool ImportAssetDescription(const AssetImportSource& source, std::string& error)
{
    // With exceptions turned off, malformed text gives a discarded value, which the check below
    // turns into an ordinary error.
    const nlohmann::json description = nlohmann::json::parse(source.bytes, nullptr, false);
    if (description.is_discarded() || !description.is_object() || !description.contains("class") ||
        !description["class"].is_string())
    {
        error = "an asset description is a JSON object with its \"class\"";
        return false;
    }
    const std::string className = description["class"].get<std::string>();
    const int classID = FindClassIDByName(className);
    if (classID < 0)
    {
        error = "\"class\": unknown class \"" + className + "\"";
        return false;
    }
    Object* object = source.create(classID);
    if (object == nullptr)
    {
        error = "\"class\": no \"" + className + "\" can be made";
        return false;
    }
    // "class" picked the type and is not a stored field, so it is taken out of a copy before the
    // field reader gets the rest.
    nlohmann::json fields = description;
    fields.erase("class");
    JsonFieldError problem;
    if (!ReadObjectFieldsFromJson(*object, fields, AssetReferenceResolver(source), problem))
    {
        error = className + ": " + (problem.key.empty() ? std::string() : "\"" + problem.key + "\": ") + problem.message;
        return false;
    }
    // The file name is only the fallback: a description with its own "m_Name" keeps the name the
    // field reader has stored.
    if (!fields.contains("m_Name"))
        object->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}


// The Shader statement's name of each imported shader, by instance ID.
std::map<int, std::string> s_ImportedShaderNames;

// ".shader": a Tesslar source, packed as the built-in shaders are: the text
// with "GpuProgramIndex n" in place of each packed sub-program, and the
// sub-programs in the stored blob. A source that does not parse fails.
bool ImportShaderSource(const AssetImportSource& source, std::string& error)
{
    // Packing comes before create, so a source that does not parse leaves no shader object behind.
    PackedShader packed;
    std::string problem;
    if (!PackShaderSource(source.bytes, packed, problem))
    {
        error = "the shader does not parse: " + problem;
        return false;
    }
    Shader* shader = static_cast<Shader*>(source.create(Shader::kClassID));
    if (shader == nullptr)
    {
        error = "no shader could be made";
        return false;
    }
    shader->SetScriptText(EngineString(packed.script.c_str(), packed.script.size()));
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.assign(packed.subProgramBlob.data(), packed.subProgramBlob.data() + packed.subProgramBlob.size());
    shader->SetStoredSubProgramBlob(packed.decompressedSize, blob);
    shader->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    // The statement's name is kept apart from the asset's name, which comes from the file. An
    // entry under the same instance ID is overwritten.
    s_ImportedShaderNames[shader->GetInstanceID()] = packed.name;
    return true;
}




// One row per importable suffix.
const AssetImporter kAssetImporters[] = {
    {".txt", &ImportTextAsset},
    {".bytes", &ImportTextAsset},
    {".asset.json", &ImportAssetDescription},
    {".anim.json", &ImportAnimationClipDescription},
    {".controller.json", &ImportAnimatorControllerDescription},
    {".avatar.json", &ImportAvatarDescription},
    {".mesh.json", &ImportMeshDescription},
    {".mixer.json", &ImportMixerDescription},
    {".mat.json", &ImportMaterialDescription},
    {".font.json", &ImportBitmapFontDescription},
    {".dynfont.json", &ImportDynamicFontDescription},
    {".ttf", &ImportTrueTypeFont},
    {".primitive.json", &ImportPrimitiveDescription},
    {".flare.json", &ImportFlareDescription},
    {".lightprobes.json", &ImportLightProbesDescription},
    {".json", &ImportPrefabDescription},
    {".wav", &ImportWavClip},
    {".ogg", &ImportOggClip},
    {".aac", &ImportAacClip},
    {".png", &ImportImageTexture},
    {".cubemap.json", &ImportCubemapDescription},
    {".texture3d.json", &ImportTexture3DDescription},
    {".jpg", &ImportImageTexture},
    {".shader", &ImportShaderSource},
    {".kpkg", &ImportProceduralPackage},
    {".procedural.json", &ImportProceduralMaterialDescription},
};
}

JsonReferenceResolver AssetReferenceResolver(const AssetImportSource& source)
{
    // The lambda holds the source by reference, so the resolver must not outlive it.
    return [&source](const nlohmann::json& reference, const std::string& className, int32_t& instanceID,
               std::string& error) {
        if (!reference.contains("asset"))
        {
            error = "an asset description names other assets only ({\"asset\": \"Path/under/Data\"})";
            return false;
        }
        // SceneObjects takes a pointer to a list of scene objects. An asset has none, so it gets
        // this empty list, static so that the pointer stays valid.
        static const std::vector<SceneGameObjectDescription> kNoGameObjects;
        // An empty class name gives -1, for which `fits` accepts an object of any class; otherwise
        // the asset must be of the field's class or derived from it.
        const int classID = className.empty() ? -1 : FindClassIDByName(className);
        auto fits = [classID](Object& candidate) { return classID < 0 || IsDerivedFrom(candidate.GetClassID(), classID); };
        Object* found = nullptr;
        if (!ResolveSceneReference(SceneObjects{&kNoGameObjects, {}, source.findAsset}, reference, fits, found, error))
            return false;
        instanceID = found->GetInstanceID();
        return true;
    };
}

// The longest match wins whatever the order of the rows: "Run.anim.json" ends in both ".json" (5
// characters) and ".anim.json" (10), and the second is taken. On equal lengths the earlier row
// stays. A file named just ".anim.json" has nothing before that suffix and so falls to the ".json"
// row.
const AssetImporter* FindAssetImporter(const std::string& path)
{
    const AssetImporter* best = nullptr;
    for (const AssetImporter& importer : kAssetImporters)
        if (HasSuffixAfterName(FileNameOf(path), importer.suffix) &&
            (best == nullptr || std::strlen(importer.suffix) > std::strlen(best->suffix)))
            best = &importer;
    return best;
}

// The importer must be one that matched this path, because its suffix length is subtracted without
// a check. "Props/Crate.mesh.json" with the ".mesh.json" row gives "Crate".
std::string AssetNameOf(const std::string& path, const AssetImporter& importer)
{
    const std::string name = FileNameOf(path);
    return name.substr(0, name.size() - std::strlen(importer.suffix));
}

// The result points into the map: further imports leave it valid, ForgetImportedShaderNames does
// not.
const std::string* FindImportedShaderName(int instanceID)
{
    auto found = s_ImportedShaderNames.find(instanceID);
    return found != s_ImportedShaderNames.end() ? &found->second : nullptr;
}

void ForgetImportedShaderNames()
{
    s_ImportedShaderNames.clear();
}
