/*
 * Makes dynamic fonts, which carry the whole font file along with an empty glyph texture and a
 * material that draws from it. The two importers, one for a bare font file and one for a JSON
 * description with settings, both fill a `DynamicFontSettings` and hand it on to be built. The
 * font shader is looked up and the three objects are created first; `MakeDynamicFont` then fills
 * them, and it can also be called directly with objects made elsewhere.
 */
#include "Tools/PlayerDataBuilder/DynamicFontImporter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <nlohmann/json.hpp>

#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Text/Font.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

namespace
{
constexpr int kGlyphTextureSize = 256;
// The upper bound for "fontSize" in a description; the error text below spells the number out, so
// the two must change together.
constexpr int kMaxFontSize = 500;
const char* const kFontShaderPath = "Shaders/Font.shader";

// The family the font file names, or false when FreeType cannot open it.
bool ReadFamilyName(const std::string& bytes, std::string& family)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    // FreeType reads from the caller's bytes without copying them, so `bytes` must stay alive
    // until the face is closed.
    const bool opened = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                            FT_Long(bytes.size()), 0, &face) == 0;
    if (opened)
    {
        // The name belongs to the face, so it is copied before the face is released. A font
        // without a family name gives an empty string and still counts as opened.
        family = face->family_name != nullptr ? face->family_name : "";
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return opened;
}

// The font, then its texture and material, made in the source's file.
bool ImportFont(const AssetImportSource& source, const DynamicFontSettings& settings, std::string& error)
{
    Object* shader = nullptr;
    // The shader is looked up before anything is created, so a missing shader leaves no font
    // objects behind.
    if (!source.findAsset || !source.findAsset(kFontShaderPath, shader, error))
    {
        error = std::string("the font shader \"") + kFontShaderPath + "\" cannot be had: " + error;
        return false;
    }
    Font* font = static_cast<Font*>(source.create(Font::kClassID));
    // Each object is created only if the one before it was, so a null material stands for a
    // failure at any of the three steps.
    Texture2D* texture = font != nullptr ? static_cast<Texture2D*>(source.create(Texture2D::kClassID)) : nullptr;
    Material* material = texture != nullptr ? static_cast<Material*>(source.create(Material::kClassID)) : nullptr;
    if (material == nullptr)
    {
        error = "no font, texture and material could be made";
        return false;
    }
    const std::string name = AssetNameOf(source.path, *FindAssetImporter(source.path));
    return MakeDynamicFont(settings, name.c_str(), static_cast<Shader*>(shader), *font, *texture, *material, error);
}
} // namespace

bool MakeDynamicFont(const DynamicFontSettings& settings, const char* name, Shader* shader, Font& font,
    Texture2D& texture, Material& material, std::string& error)
{
    std::string family;
    // Opening the file with FreeType also serves as the check that it is a font, and it comes
    // before any of the three objects is touched.
    if (!ReadFamilyName(settings.fileBytes, family))
    {
        error = "the file is no font FreeType can read";
        return false;
    }
    texture.Reset();
    if (!texture.InitTexture(kGlyphTextureSize, kGlyphTextureSize, kTexFormatAlpha8, 0, 1))
    {
        error = "the glyph texture cannot be made";
        return false;
    }
    // Every texel starts at zero alpha, so the sheet holds no glyphs and shows nothing until some
    // are drawn into it.
    std::memset(texture.GetRawImageData(), 0, texture.GetRawImageDataSize());
    texture.SetName(name);
    material.Reset();
    material.SetShader(shader);
    // What a file carries is the saved sheet: the texture goes there.
    KemraTexEnv glyphs;
    glyphs.m_Texture = PPtr<Texture>(&texture);
    material.GetSavedProperties().m_TexEnvs[FastPropertyName(FastPropertyName::IDFromName("_MainTex"))] = glyphs;
    material.SetName(name);
    font.Reset();
    font.SetName(name);
    font.SetConvertCase(Font::kDynamicFont);
    font.SetFontSize(settings.fontSize);
    // The complete file is copied into the font, so `settings` may go away afterwards.
    font.GetFontData().assign(reinterpret_cast<const uint8_t*>(settings.fileBytes.data()),
        reinterpret_cast<const uint8_t*>(settings.fileBytes.data()) + settings.fileBytes.size());
    // Names given in the settings replace the file's own family name, which is used only when the
    // list is empty. An empty "fontNames" array therefore acts like a missing one.
    font.GetFontNames() = settings.fontNames.empty() ? std::vector<std::string>{family} : settings.fontNames;
    // Font and material refer to the same texture object, so glyphs put into the font's sheet are
    // what the material samples.
    font.GetTexturePtr() = PPtr<Texture>(&texture);
    font.GetDefaultMaterialPtr() = PPtr<Material>(&material);
    return true;
}

bool ImportTrueTypeFont(const AssetImportSource& source, std::string& error)
{
    // A bare font file brings no settings, so size and names keep the struct's defaults and the
    // family name is taken from the file.
    DynamicFontSettings settings;
    settings.fileBytes = source.bytes;
    return ImportFont(source, settings, error);
}

bool ImportDynamicFontDescription(const AssetImportSource& source, std::string& error)
{
    const nlohmann::json description = nlohmann::json::parse(source.bytes, nullptr, false);
    if (description.is_discarded() || !description.is_object() || !description.contains("file") ||
        !description["file"].is_string())
    {
        error = "a dynamic font description is a JSON object naming its \"file\" (a font file under Data)";
        return false;
    }
    DynamicFontSettings settings;
    for (const auto& [key, value] : description.items())
    {
        if (key == "file")
            continue;
        // The range is tested on the 64-bit value before it is narrowed to int. 500 is accepted;
        // 0, 501 and 12.5 fail this condition and drop to the last branch, which words the error
        // by key.
        if (key == "fontSize" && value.is_number_integer() && value.get<int64_t>() >= 1 &&
            value.get<int64_t>() <= kMaxFontSize)
            settings.fontSize = int(value.get<int64_t>());
        else if (key == "fontNames" && value.is_array())
        {
            for (const nlohmann::json& entry : value)
            {
                if (!entry.is_string())
                {
                    error = "\"fontNames\": a list of family names";
                    return false;
                }
                settings.fontNames.push_back(entry.get<std::string>());
            }
        }
        else
        {
            // Reached by unknown keys and by known keys with an unusable value alike, so a
            // misspelt key stops the import instead of being ignored.
            error = "\"" + key + "\": " +
                (key == "fontSize" ? "a whole number of 1 to 500 pixels" :
                 key == "fontNames" ? "a list of family names" : "unknown key");
            return false;
        }
    }
    // The font file is read last, once all other keys have been accepted. Its path is resolved by
    // the source's `readBeside`, which may be unset and is tested first.
    const std::string file = description["file"].get<std::string>();
    if (!source.readBeside || !source.readBeside(file, settings.fileBytes))
    {
        error = "\"file\": \"" + file + "\" is no file of the content folder";
        return false;
    }
    return ImportFont(source, settings, error);
}
