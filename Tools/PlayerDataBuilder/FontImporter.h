#pragma once

#include <string>

struct AssetImportSource;

// ".font.json": a bitmap font rendered while the data is built, from a
// description of its installed face and pixel size,
//   {"face": "DejaVu Sans", "pixelSize": 16}
// into two assets named after the file: the page, a 2D texture as a ".png"
// source makes one but never filtered anisotropically, then the glyph table as a text asset (the table's
// "page" entry is "<name>.png"). Under a Resources folder both load by the
// file's path, told apart by class.
bool ImportBitmapFontDescription(const AssetImportSource& source, std::string& error);
