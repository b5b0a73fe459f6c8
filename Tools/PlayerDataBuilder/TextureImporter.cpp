#include "Tools/PlayerDataBuilder/TextureImporter.h"

#include "Runtime/Graphics/Texture2D.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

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
    texture->SetIsReadable(false);
    texture->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}
