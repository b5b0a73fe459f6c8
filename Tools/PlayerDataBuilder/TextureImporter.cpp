#include "Tools/PlayerDataBuilder/TextureImporter.h"

#include <nlohmann/json.hpp>

#include "Runtime/Graphics/Texture2D.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

namespace
{
// "<file>.texture.json" beside a PNG ("Kit.png.texture.json"), each key
// optional: {"filter": 0, "wrap": 1} are the sampler settings the texture
// keeps; {"streamed": true} keeps the pixels in the scene's resource file,
// read when the texture loads. Absent: the defaults.
struct TextureImportSettings
{
    int filter = -1;
    int wrap = -1;
    bool streamed = false;
};

bool ReadTextureSidecar(const AssetImportSource& source, TextureImportSettings& settings, std::string& error)
{
    const std::string sidecarPath = source.path + ".texture.json";
    std::string text;
    if (!source.readBeside || !source.readBeside(sidecarPath, text))
        return true;
    const nlohmann::json sidecar = nlohmann::json::parse(text, nullptr, false);
    if (sidecar.is_discarded() || !sidecar.is_object())
    {
        error = "\"" + sidecarPath + "\": a texture's settings are a JSON object";
        return false;
    }
    for (auto it = sidecar.begin(); it != sidecar.end(); ++it)
    {
        const nlohmann::json& value = it.value();
        if (it.key() == "streamed" && value.is_boolean())
            settings.streamed = value.get<bool>();
        else if ((it.key() == "filter" || it.key() == "wrap") && value.is_number_integer() && value.get<int>() >= 0 &&
                 value.get<int>() <= 2)
            (it.key() == "filter" ? settings.filter : settings.wrap) = value.get<int>();
        else
        {
            error = "\"" + sidecarPath + "\": \"" + it.key() +
                "\" is not a texture setting (\"filter\" 0-2, \"wrap\" 0-2, \"streamed\" true or false)";
            return false;
        }
    }
    return true;
}
} // namespace

bool ImportPNGTexture(const AssetImportSource& source, std::string& error)
{
    TextureImportSettings settings;
    if (!ReadTextureSidecar(source, settings, error))
        return false;
    if (settings.streamed && !source.appendResource)
    {
        error = "a streamed texture needs the scene's resource file";
        return false;
    }
    Texture2D* texture = static_cast<Texture2D*>(source.create(Texture2D::kClassID));
    if (texture == nullptr)
    {
        error = "no texture could be made";
        return false;
    }
    texture->Reset();
    if (!texture->LoadImageFromMemory(source.bytes.data(), source.bytes.size()))
    {
        error = "not a PNG image this build can decode";
        return false;
    }
    if (settings.filter >= 0)
        texture->SetFilterMode(settings.filter);
    if (settings.wrap >= 0)
        texture->SetWrapMode(settings.wrap);
    texture->SetIsReadable(false);
    texture->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    if (settings.streamed)
    {
        const std::string pixels(reinterpret_cast<const char*>(texture->GetRawImageData()), texture->GetRawImageDataSize());
        std::string file;
        uint64_t offset = 0;
        source.appendResource(pixels, file, offset);
        if (offset > UINT32_MAX || pixels.size() > UINT32_MAX)
        {
            error = "the scene's resource file grew past 4 GiB";
            return false;
        }
        texture->SetStreamedPixels(file.c_str(), uint32_t(offset), uint32_t(pixels.size()));
    }
    return true;
}
