#include "Tools/PlayerDataBuilder/TextureImporter.h"

#include <nlohmann/json.hpp>

#include "Runtime/Graphics/Texture2D.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

namespace
{
// "<file>.texture.json" beside a PNG: {"streamed": true} keeps the pixels in
// the scene's resource file, read when the texture loads. Absent: defaults.
struct TextureImportSettings
{
    bool streamed = false;
};

bool ReadTextureSidecar(const AssetImportSource& source, TextureImportSettings& settings, std::string& error)
{
    std::string text;
    if (!source.readFile || !source.readFile(source.path + ".texture.json", text))
        return true;
    const nlohmann::json sidecar = nlohmann::json::parse(text, nullptr, false);
    if (sidecar.is_discarded() || !sidecar.is_object())
    {
        error = source.path + ".texture.json: a texture's settings are a JSON object";
        return false;
    }
    for (auto it = sidecar.begin(); it != sidecar.end(); ++it)
    {
        if (it.key() != "streamed")
        {
            error = source.path + ".texture.json: \"" + it.key() + "\": unknown key";
            return false;
        }
        if (!it.value().is_boolean())
        {
            error = source.path + ".texture.json: \"streamed\": true or false";
            return false;
        }
        settings.streamed = it.value().get<bool>();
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
