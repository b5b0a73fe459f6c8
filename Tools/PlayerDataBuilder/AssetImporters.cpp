#include "Tools/PlayerDataBuilder/AssetImporters.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "Platform/FMOD/SoundDecoder.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/TextAsset.h"
#include "Tools/PlayerDataBuilder/AnimationClipJson.h"
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"
#include "Tools/PlayerDataBuilder/MeshJson.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"
#include "Tools/PlayerDataBuilder/SceneScriptFields.h"
#include "Tools/PlayerDataBuilder/TextureImporter.h"

namespace
{
bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    return text.size() > length && text.compare(text.size() - length, length, suffix) == 0;
}

std::string FileNameOf(const std::string& path)
{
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
    asset->SetScriptText(EngineString(source.bytes.data(), source.bytes.size()));
    asset->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}

// References of an asset's stored fields: other assets ({"asset": PATH}),
// which fit the field's class; an asset has no scene whose objects it could name.
JsonReferenceResolver AssetReferenceResolver(const AssetImportSource& source)
{
    return [&source](const nlohmann::json& reference, const std::string& className, int32_t& instanceID,
               std::string& error) {
        if (!reference.contains("asset"))
        {
            error = "an asset description names other assets only ({\"asset\": \"Path/under/Data\"})";
            return false;
        }
        static const std::vector<SceneGameObjectDescription> kNoGameObjects;
        const int classID = className.empty() ? -1 : FindClassIDByName(className);
        auto fits = [classID](Object& candidate) { return classID < 0 || IsDerivedFrom(candidate.GetClassID(), classID); };
        Object* found = nullptr;
        if (!ResolveSceneReference(SceneObjects{&kNoGameObjects, {}, source.findAsset}, reference, fits, found, error))
            return false;
        instanceID = found->GetInstanceID();
        return true;
    };
}

// ".asset.json": one engine object by "class" and its stored fields, in the
// form of a component's description; it may name other assets.
bool ImportAssetDescription(const AssetImportSource& source, std::string& error)
{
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
    nlohmann::json fields = description;
    fields.erase("class");
    JsonFieldError problem;
    if (!ReadObjectFieldsFromJson(*object, fields, AssetReferenceResolver(source), problem))
    {
        error = className + ": " + (problem.key.empty() ? std::string() : "\"" + problem.key + "\": ") + problem.message;
        return false;
    }
    if (!fields.contains("m_Name"))
        object->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}

// ".anim.json": a legacy animation clip (AnimationClipJson.h gives the form).
bool ImportAnimationClipDescription(const AssetImportSource& source, std::string& error)
{
    AnimationClipDescription description;
    if (!ParseAnimationClipJson(source.bytes, std::string(), description, error))
        return false;
    AnimationClip* clip = static_cast<AnimationClip*>(source.create(AnimationClip::kClassID));
    if (clip == nullptr)
    {
        error = "no animation clip could be made";
        return false;
    }
    ImportAnimationClip(description, *clip);
    return true;
}

// ".wav", ".ogg", ".aac": an audio clip whose bytes, the whole file, lie in
// the scene's resource file. The format comes from decoding the file once,
// which also refuses damaged sounds at build time.
bool ImportAudioClip(const AssetImportSource& source, std::string& error, FMOD_SOUND_TYPE type, int compression)
{
    if (!source.appendResource)
    {
        error = "an audio clip needs a resource file";
        return false;
    }
    DecodedSound decoded;
    if (DecodeSound(reinterpret_cast<const uint8_t*>(source.bytes.data()), source.bytes.size(), type, nullptr,
            decoded) != FMOD_OK || decoded.frequency <= 0)
    {
        error = "not a sound this build can decode";
        return false;
    }
    AudioClip* clip = static_cast<AudioClip*>(source.create(AudioClip::kClassID));
    if (clip == nullptr)
    {
        error = "no audio clip could be made";
        return false;
    }
    const int bits = decoded.format == FMOD_SOUND_FORMAT_PCM8 ? 8
                     : decoded.format == FMOD_SOUND_FORMAT_PCM24 ? 24
                     : decoded.format == FMOD_SOUND_FORMAT_PCM32 || decoded.format == FMOD_SOUND_FORMAT_PCMFLOAT ? 32
                                                                                                                  : 16;
    clip->SetFormat(decoded.frequency, decoded.channels, bits, float(decoded.frames) / float(decoded.frequency));
    clip->SetLoadSettings(SampleClip::kDecompressOnLoad, true, false, compression, false);
    StreamedResource resource;
    std::string file;
    source.appendResource(source.bytes, file, resource.m_Offset);
    resource.m_Source = file.c_str();
    resource.m_Size = source.bytes.size();
    clip->SetResource(resource);
    clip->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}

bool ImportWavClip(const AssetImportSource& source, std::string& error)
{
    return ImportAudioClip(source, error, FMOD_SOUND_TYPE_WAV, 0);
}

bool ImportOggClip(const AssetImportSource& source, std::string& error)
{
    return ImportAudioClip(source, error, FMOD_SOUND_TYPE_OGGVORBIS, 1);
}

bool ImportAacClip(const AssetImportSource& source, std::string& error)
{
    return ImportAudioClip(source, error, FMOD_SOUND_TYPE_AAC, 7);
}

// One row per importable suffix.
const AssetImporter kAssetImporters[] = {
    {".txt", &ImportTextAsset},
    {".bytes", &ImportTextAsset},
    {".asset.json", &ImportAssetDescription},
    {".anim.json", &ImportAnimationClipDescription},
    {".mesh.json", &ImportMeshDescription},
    {".json", &ImportPrefabDescription},
    {".wav", &ImportWavClip},
    {".ogg", &ImportOggClip},
    {".aac", &ImportAacClip},
    {".png", &ImportPNGTexture},
};
}

const AssetImporter* FindAssetImporter(const std::string& path)
{
    const AssetImporter* best = nullptr;
    for (const AssetImporter& importer : kAssetImporters)
        if (EndsWith(FileNameOf(path), importer.suffix) &&
            (best == nullptr || std::strlen(importer.suffix) > std::strlen(best->suffix)))
            best = &importer;
    return best;
}

std::string AssetNameOf(const std::string& path, const AssetImporter& importer)
{
    const std::string name = FileNameOf(path);
    return name.substr(0, name.size() - std::strlen(importer.suffix));
}
