#pragma once

#include <string>
#include <vector>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Text/Font.h"

// Dynamic fonts' faces through FreeType: one library on the engine
// allocator, the faces of a font's embedded file, family names resolved
// through the font's own faces, its fallback fonts and the system's fonts,
// and one glyph rasterised into 8-bit coverage.
// Thread safety: main thread (the library and the system table are unlocked).

// The font class's initialisation and clean-up.
void InitializeFontClass();
void CleanupFontClass();

// Opens the font's embedded faces and, when its ascent is 0, takes ascent
// and line spacing from the first named face at the font's own size.
void LoadFontFaces(Font& font);
// Closes a face of a font's face map.
void CloseFontFace(FT_FaceRec_* face);

// The coverage rows of `character` (null when no face has it or it has no
// pixels; the outputs are written either way when a face was found).
const uint8_t* RenderGlyph(Font& font, int character, int size, float scale, int style, int& width, int& rows,
    int& pitch, Rectf& vert, int& advance);

// The first face of the names, then of the system fallback families, that
// maps `character` to a glyph.
FT_FaceRec_* FindFaceForGlyph(FontFaceMap& faces, const std::vector<std::string>& names,
    const std::vector<PPtr<Font>>& fallbacks, int style, int character);

// "Arial", ... the platform's names ..., "LastResort"; built once.
const std::vector<std::string>& GetOSFallbackFontNames();

// Tests only: forgets the system font table so that it is read again.
void ForgetSystemFontTableForTests();
