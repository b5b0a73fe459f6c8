#include "Tools/PlayerDataBuilder/TextureImporter.h"

#include <nlohmann/json.hpp>

#include "Runtime/Graphics/Texture2D.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

namespace
{
// "<name>.texture.json" beside "<name>.png": the sampler settings the
// texture keeps, {"filter": 0, "wrap": 1} (each key optional).
bool ApplyTextureSettings(const AssetImportSource& source, Texture2D& texture, std::string& error)
{
    std::string bytes;
    const std::string besidePath = source.path.substr(0, source.path.size() - 4) + ".texture.json";
    if (!source.readBeside || !source.readBeside(besidePath, bytes))
        return true;
    const nlohmann::json settings = nlohmann::json::parse(bytes, nullptr, false);
    if (settings.is_discarded() || !settings.is_object())
    {
        error = "\"" + besidePath + "\": the texture settings are a JSON object";
        return false;
    }
    for (auto it = settings.begin(); it != settings.end(); ++it)
    {
        const bool known = it.key() == "filter" || it.key() == "wrap";
        if (!known || !it.value().is_number_integer() || it.value().get<int>() < 0 || it.value().get<int>() > 2)
        {
            error = "\"" + besidePath + "\": \"" + it.key() + "\" is not a texture setting (\"filter\" 0-2, \"wrap\" 0-2)";
            return false;
        }
    }
    if (settings.contains("filter"))
        texture.SetFilterMode(settings["filter"].get<int>());
    if (settings.contains("wrap"))
        texture.SetWrapMode(settings["wrap"].get<int>());
    return true;
}
}

bool ImportPNGTexture(const AssetImportSource& source, std::string& error)
{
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
    if (!ApplyTextureSettings(source, *texture, error))
        return false;
    texture->SetIsReadable(false);
    texture->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}
