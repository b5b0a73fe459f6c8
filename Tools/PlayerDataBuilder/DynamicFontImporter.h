#pragma once

#include <string>
#include <vector>

struct AssetImportSource;
class Font;
class Material;
class Shader;
class Texture2D;

// What a dynamic font is made with: the font file's bytes, the size its
// glyphs are rasterised at by default and the family names to try.
struct DynamicFontSettings
{
    std::string fileBytes;
    int fontSize = 16;
    // Empty: the family the file names.
    std::vector<std::string> fontNames;
};

// Fills a dynamic font (glyphs made at run time from its embedded file) with
// its glyph texture (256 x 256, alpha only) and a material on `shader`
// drawing that texture. False with a message when the bytes are no font.
bool MakeDynamicFont(const DynamicFontSettings& settings, const char* name, Shader* shader, Font& font,
    Texture2D& texture, Material& material, std::string& error);

// ".ttf": a dynamic font of the file at size 16 under its family name.
bool ImportTrueTypeFont(const AssetImportSource& source, std::string& error);
// ".dynfont.json": {"file": "Fonts/x.ttf", "fontSize": 24, "fontNames": ["A", "B"]},
// a dynamic font of another file of the content folder with its own size
// and names ("fontSize" and "fontNames" are optional).
bool ImportDynamicFontDescription(const AssetImportSource& source, std::string& error);
