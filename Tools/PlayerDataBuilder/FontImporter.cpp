#include "Tools/PlayerDataBuilder/FontImporter.h"

#include <nlohmann/json.hpp>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/TextAsset.h"
#include "Tools/BitmapFontMaker/BitmapFontMaker.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

bool ImportBitmapFontDescription(const AssetImportSource& source, std::string& error)
{
    const nlohmann::json description = nlohmann::json::parse(source.bytes, nullptr, false);
    if (description.is_discarded() || !description.is_object())
    {
        error = "a font description is a JSON object";
        return false;
    }
    for (const auto& [key, value] : description.items())
    {
        if (key != "face" && key != "pixelSize")
        {
            error = "\"" + key + "\": unknown key";
            return false;
        }
    }
    if (!description.contains("face") || !description["face"].is_string() || !description.contains("pixelSize") ||
        !description["pixelSize"].is_number_integer())
    {
        error = "a font description names its \"face\" (text) and \"pixelSize\" (a whole number)";
        return false;
    }
    const std::string name = AssetNameOf(source.path, *FindAssetImporter(source.path));
    BitmapFontRequest request;
    request.face = description["face"].get<std::string>();
    const int64_t pixelSize = description["pixelSize"].get<int64_t>();
    if (pixelSize < 1 || pixelSize > 256)
    {
        error = "\"pixelSize\": a size of 1 to 256 pixels";
        return false;
    }
    request.pixelSize = static_cast<int32_t>(pixelSize);
    request.pageName = name + ".png";
    BitmapFont font;
    std::string png;
    if (!MakeBitmapFont(request, font, error) || !EncodeBitmapFontPage(font, png, error))
        return false;

    Texture2D* page = static_cast<Texture2D*>(source.create(Texture2D::kClassID));
    TextAsset* table = page != nullptr ? static_cast<TextAsset*>(source.create(TextAsset::kClassID)) : nullptr;
    if (table == nullptr)
    {
        error = "no texture and text asset could be made";
        return false;
    }
    page->Reset();
    if (!page->LoadImageFromMemory(png.data(), png.size()))
    {
        error = "the rendered page does not decode";
        return false;
    }
    page->SetIsReadable(false);
    page->SetName(name.c_str());
    const std::string json = BitmapFontTableJson(font);
    table->SetScriptText(EngineString(json.data(), json.size()));
    table->SetName(name.c_str());
    if (source.alsoLoadable)
        source.alsoLoadable(table);
    return true;
}
