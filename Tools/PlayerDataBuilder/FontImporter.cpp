#include "Tools/PlayerDataBuilder/FontImporter.h"

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/TextAsset.h"
#include "Tools/BitmapFontMaker/BitmapFontMaker.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

bool ImportBitmapFontDescription(const AssetImportSource& source, std::string& error)
{
    BitmapFontRequest request;
    if (!ReadBitmapFontDescription(source.bytes, request, error))
        return false;
    const std::string name = AssetNameOf(source.path, *FindAssetImporter(source.path));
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
    // Labels face the screen, where anisotropic filtering adds nothing; a
    // sampler that filters anisotropically (Mesa's does) blurs the glyphs
    // even where a label draws the page one texel to a pixel.
    page->SetAnisoLevel(0);
    page->SetName(name.c_str());
    const std::string json = BitmapFontTableJson(font);
    table->SetScriptText(EngineString(json.data(), json.size()));
    table->SetName(name.c_str());
    if (source.alsoLoadable)
        source.alsoLoadable(table);
    return true;
}
