/*
 * Turns a family name, style and character into a FreeType face, and that face into a grey bitmap.
 * A lookup goes through the font's own face map, then its fallback fonts, then a table of system
 * faces filled on demand from the files the platform reports; newly opened system faces are kept
 * in the asking font's map. RenderGlyph drives this search and rasterises the result. The library,
 * the tables and one conversion bitmap are shared globals, so InitializeFontClass must come before
 * faces are opened. After CleanupFontClass the library is null, which the entry points test before
 * using it.
 */
#include "Runtime/Text/FontFaces.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H

#include "Platform/CoreText/SystemFont.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Runtime/Text/TextPlatformHooks.h"

Font* GetDefaultFont();

namespace
{
// Null before initialisation, after clean-up and when FreeType failed to start; code that opens or
// closes faces checks it first.
FT_Library s_Library = nullptr;
// FreeType keeps this pointer for its allocations, so the record has to outlive s_Library.
FT_Memory s_Memory = nullptr;
// Created on the first glyph that is not 8-bit grey and reused after that, so its pixels last
// until the next conversion.
FT_Bitmap* s_ConvertedBitmap = nullptr;

struct SystemFace
{
    // An empty path marks a family already looked up without success, which spares another system
    // query.
    std::string path;
    int index = 0;
};
std::map<FontNameKey, SystemFace>* s_SystemFonts = nullptr;
// Paths already handed to ScanSystemFile, so that several styles resolving to one file do not
// reopen all its faces.
std::set<std::string>* s_ScannedFiles = nullptr;
std::vector<std::string>* s_FallbackNames = nullptr;

// The three hooks share one memory label and a 16-byte alignment, because FreeType may pass a
// block from any of them to another.
void* FontAlloc(FT_Memory, long size)
{
    return KEMRA_MALLOC_ALIGNED(kMemFont, size_t(size), 16);
}

void FontFree(FT_Memory, void* block)
{
    KEMRA_FREE(kMemFont, block);
}

void* FontRealloc(FT_Memory, long, long newSize, void* block)
{
    return KEMRA_REALLOC_ALIGNED(kMemFont, block, size_t(newSize), 16);
}

// Does the work of FT_Init_FreeType by hand, since that call offers no way to supply an allocator.
// On failure the memory record is released again and s_Memory is null.
FT_Error InitFreeTypeWithMemory(FT_Library& library)
{
    s_Memory = static_cast<FT_Memory>(KEMRA_MALLOC_ALIGNED(kMemFont, sizeof(FT_MemoryRec_), 16));
    if (s_Memory == nullptr)
    {
        LogError("FT_Init_FreeType: cannot allocate memory manager");
        return 7;
    }
    s_Memory->user = nullptr;
    s_Memory->alloc = FontAlloc;
    s_Memory->free = FontFree;
    s_Memory->realloc = FontRealloc;
    const FT_Error error = FT_New_Library(s_Memory, &library);
    if (error != 0)
    {
        KEMRA_FREE(kMemFont, s_Memory);
        s_Memory = nullptr;
        return error;
    }
    // FT_New_Library starts without any font drivers or renderers; without this step no face could
    // be opened.
    FT_Add_Default_Modules(library);
    return 0;
}

// FT_Done_Library also destroys the faces still open and frees them through s_Memory, so the
// record is released after it.
void DoneFreeType()
{
    if (s_Library != nullptr)
        FT_Done_Library(s_Library);
    s_Library = nullptr;
    KEMRA_FREE(kMemFont, s_Memory);
    s_Memory = nullptr;
}

int StyleBitsOf(FT_Face face)
{
    int style = 0;
    if (face->style_flags & FT_STYLE_FLAG_BOLD)
        style |= kFontStyleBold;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC)
        style |= kFontStyleItalic;
    return style;
}

// Creates both tables together. ScanSystemFile dereferences s_ScannedFiles unchecked and relies on
// FindSystemFace having called this first.
std::map<FontNameKey, SystemFace>& SystemFonts()
{
    if (s_SystemFonts == nullptr)
        s_SystemFonts = new std::map<FontNameKey, SystemFace>();
    if (s_ScannedFiles == nullptr)
        s_ScannedFiles = new std::set<std::string>();
    return *s_SystemFonts;
}

// Enters every scalable face of a system file under its own key; the first
// registration of a key wins.
void ScanSystemFile(const std::string& path)
{
    if (!s_ScannedFiles->insert(path).second || s_Library == nullptr)
        return;
    FT_Face face = nullptr;
    // Face 0 is opened just to read how many faces the file holds; a collection has several, and
    // each is then opened by index.
    if (FT_New_Face(s_Library, path.c_str(), 0, &face) != 0)
        return;
    const long count = face->num_faces;
    FT_Done_Face(face);
    for (long index = 0; index < count; ++index)
    {
        if (FT_New_Face(s_Library, path.c_str(), index, &face) != 0)
            continue;
        if ((face->face_flags & FT_FACE_FLAG_SCALABLE) && face->family_name != nullptr)
            SystemFonts().emplace(FontNameKey{face->family_name, StyleBitsOf(face)}, SystemFace{path, int(index)});
        FT_Done_Face(face);
    }
}

// Answers from the table, else asks the platform and records the outcome, found or not, under the
// requested key. The pointer refers into the map: later insertions leave it valid, deleting the
// table does not.
const SystemFace* FindSystemFace(const FontNameKey& key)
{
    std::map<FontNameKey, SystemFace>& table = SystemFonts();
    auto found = table.find(key);
    if (found != table.end())
        return found->second.path.empty() ? nullptr : &found->second;
    SystemFontRecord record;
    FindSystemFontFile(record, key.name.c_str(), (key.style & kFontStyleBold) != 0,
        (key.style & kFontStyleItalic) != 0);
    if (record.filePath.empty())
    {
        table[key] = SystemFace();
        return nullptr;
    }
    ScanSystemFile(record.filePath);
    if (record.familyName != key.name)
    {
        // The system substituted another family: alias it when it is known.
        const int style = (record.bold ? kFontStyleBold : 0) | (record.italic ? kFontStyleItalic : 0);
        // The style comes from the record, not the request: asking for a bold "Foo" that is
        // answered with a regular "Arial" looks up {"Arial", 0} and stores a copy of that entry
        // under the bold "Foo" key.
        auto substitute = table.find(FontNameKey{record.familyName, style});
        if (substitute == table.end())
        {
            table.emplace(FontNameKey{record.familyName, style}, SystemFace());
            table.emplace(key, SystemFace());
            return nullptr;
        }
        table.emplace(key, substitute->second);
    }
    // The family may match while the scanned file lacks the requested style, so the key can still
    // be absent here and is then recorded as not found.
    found = table.find(key);
    if (found == table.end())
    {
        table.emplace(key, SystemFace());
        return nullptr;
    }
    return found->second.path.empty() ? nullptr : &found->second;
}

FT_Face LookupSystemFace(FontFaceMap& faces, const FontNameKey& key)
{
    const SystemFace* system = FindSystemFace(key);
    if (system == nullptr || s_Library == nullptr)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(s_Library, system->path.c_str(), system->index, &face) != 0)
        face = nullptr;
    // A failed open is stored as null too, so GetFace finds the entry and does not try the file
    // again.
    faces[key] = face;
    return face;
}

// An entry in the font's own map ends the search even when it is null. Fallback fonts are searched
// just for faces they already hold; nothing is opened on their behalf.
FT_Face GetFace(FontFaceMap& faces, const FontNameKey& key, const std::vector<PPtr<Font>>& fallbacks)
{
    auto own = faces.find(key);
    if (own != faces.end())
        return own->second;
    for (const PPtr<Font>& pointer : fallbacks)
    {
        Font* fallback = pointer.Dereference();
        if (fallback == nullptr)
            continue;
        auto found = fallback->GetFaces().find(key);
        if (found != fallback->GetFaces().end())
            return found->second;
    }
    return LookupSystemFace(faces, key);
}

// Glyph index 0 means the face does not map the character. A styled key then retries once with
// style 0, so a bold request can end on the regular face, which RenderGlyph emboldens itself.
FT_Face GetFaceForGlyph(FontFaceMap& faces, const FontNameKey& key, const std::vector<PPtr<Font>>& fallbacks,
    int character)
{
    FT_Face face = GetFace(faces, key, fallbacks);
    if (face != nullptr && FT_Get_Char_Index(face, FT_ULong(character)) != 0)
        return face;
    if (key.style != 0)
        return GetFaceForGlyph(faces, FontNameKey{key.name, 0}, fallbacks, character);
    return nullptr;
}

// " Bold" and " Italic" in a family name become style bits.
bool StripStyleWord(std::string& name, const char* word, size_t minimumLength)
{
    if (name.size() <= minimumLength)
        return false;
    const size_t at = name.find(word);
    if (at == std::string::npos)
        return false;
    name.erase(at, std::strlen(word));
    return true;
}

// Ascent and line spacing from a face at the font's own size: outline faces
// by their design units, bitmap-only faces (units_per_EM 0) by their size
// metrics. False when the face gives neither.
bool TakeVerticalMetrics(FT_Face face, Font& font)
{
    // The clamp keeps a negative stored size from becoming a huge unsigned one.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(font.GetFontSize(), 0)));
    if (face->units_per_EM != 0 && face->size != nullptr)
    {
        // With 2048 units per EM, an ascender of 1536 and a height of 2304, 16 pixels per EM give
        // an ascent of 12 and a line spacing of 18.
        const float ppem = float(face->size->metrics.y_ppem);
        font.SetAscent(float(face->ascender) * ppem / float(face->units_per_EM));
        font.SetLineSpacing(ppem * float(face->height) / float(face->units_per_EM));
        return true;
    }
    if (face->size == nullptr || face->size->metrics.height == 0)
        return false;
    // Size metrics are in 1/64 pixel: 960 becomes 15.
    font.SetAscent(float(face->size->metrics.ascender) / 64.0f);
    font.SetLineSpacing(float(face->size->metrics.height) / 64.0f);
    return true;
}

// Tries the regular style of the font's names, then of the system fallback families, and stops at
// the first face with usable metrics. If none has them, ascent and line spacing stay as they were.
void ComputeAscent(Font& font)
{
    for (const std::string& name : font.GetFontNames())
    {
        FT_Face face = GetFace(font.GetFaces(), FontNameKey{name, 0}, font.GetFallbackFonts());
        if (face != nullptr && TakeVerticalMetrics(face, font))
            return;
    }
    for (const std::string& name : GetOSFallbackFontNames())
    {
        FT_Face face = GetFace(font.GetFaces(), FontNameKey{name, 0}, font.GetFallbackFonts());
        if (face != nullptr && TakeVerticalMetrics(face, font))
            return;
    }
}

// The flags also carry the render mode in bits 16 to 19, which RenderGlyph reads back, so both
// stay in step.
FT_Int32 LoadFlagsFor(int renderingMode)
{
    switch (renderingMode)
    {
        case 0: return FT_LOAD_NO_HINTING;
        case 1: return FT_LOAD_DEFAULT;
        case 2: return FT_LOAD_TARGET_MONO;
        case 3: return FT_LOAD_NO_HINTING;
        default:
            LogError("Unknown font rendering mode.");
            return FT_LOAD_NO_HINTING;
    }
}

// The slot's bitmap as 8-bit coverage of 256 levels.
FT_Bitmap* GrayBitmapOf(FT_GlyphSlot slot)
{
    FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (s_ConvertedBitmap == nullptr)
        {
            s_ConvertedBitmap = KEMRA_NEW(FT_Bitmap, kMemFont);
            FT_Bitmap_New(s_ConvertedBitmap);
        }
        // The 4 pads rows to a multiple of four bytes, so a 5-pixel row has a pitch of 8; readers
        // must step by pitch, not width.
        if (FT_Bitmap_Convert(s_Library, bitmap, s_ConvertedBitmap, 4) != 0)
            return nullptr;
        bitmap = s_ConvertedBitmap;
    }
    // A converted 1-bit glyph has 2 levels, so the factor is 255 and its values 0 and 1 become 0
    // and 255. Requiring more than one level avoids dividing by zero.
    if (bitmap->num_grays != 256 && bitmap->num_grays > 1)
    {
        const float factor = 1.0f / float(bitmap->num_grays - 1) * 255.0f;
        const size_t bytes = size_t(bitmap->rows) * size_t(std::abs(bitmap->pitch));
        for (size_t i = 0; i < bytes; ++i)
            bitmap->buffer[i] = uint8_t(int(factor * float(bitmap->buffer[i])));
    }
    return bitmap;
}
} // namespace

void InitializeFontClass()
{
    if (s_FallbackNames == nullptr)
        s_FallbackNames = new std::vector<std::string>();
    if (s_Library == nullptr && InitFreeTypeWithMemory(s_Library) != 0)
    {
        s_Library = nullptr;
        LogError("Could not initialize FreeType");
    }
    RegisterFieldRename("CharacterInfo", "width", "advance");
}

void CleanupFontClass()
{
    // The bitmap's pixels were allocated through the library, so they must be released while it
    // still exists.
    if (s_ConvertedBitmap != nullptr)
    {
        FT_Bitmap_Done(s_Library, s_ConvertedBitmap);
        KEMRA_DELETE(s_ConvertedBitmap, kMemFont);
        s_ConvertedBitmap = nullptr;
    }
    DoneFreeType();
    delete s_SystemFonts;
    s_SystemFonts = nullptr;
    delete s_ScannedFiles;
    s_ScannedFiles = nullptr;
    delete s_FallbackNames;
    s_FallbackNames = nullptr;
}

// Both tables go together: with the scanned paths kept, ScanSystemFile would skip those files and
// the new table would lack their faces.
void ForgetSystemFontTableForTests()
{
    delete s_SystemFonts;
    s_SystemFonts = nullptr;
    delete s_ScannedFiles;
    s_ScannedFiles = nullptr;
    ForgetSystemFontsForTests();
}

// With the library gone its faces were already destroyed, so a font cleaned up later must not
// close them again.
void CloseFontFace(FT_FaceRec_* face)
{
    if (face != nullptr && s_Library != nullptr)
        FT_Done_Face(face);
}

void LoadFontFaces(Font& font)
{
    FontFaceMap& faces = font.GetFaces();
    dynamic_array<uint8_t>& data = font.GetFontData();
    if (!data.empty() && faces.empty() && s_Library != nullptr)
    {
        FT_Face face = nullptr;
        // FreeType reads from this buffer without copying it, so the font data must stay in place
        // for as long as the face is open.
        if (FT_New_Memory_Face(s_Library, data.data(), FT_Long(data.size()), 0, &face) != 0)
            LogError("Failed to load font from memory");
        else
        {
            const std::string family = face->family_name != nullptr ? face->family_name : "Unreadeable font name.";
            std::vector<std::string>& names = font.GetFontNames();
            // The embedded family goes first so that name lookups reach the embedded face before
            // any system font.
            if (names.empty() || names.front() != family)
                names.insert(names.begin(), family);
            const int style = StyleBitsOf(face);
            faces[FontNameKey{family, style}] = face;
            FT_Face regular = nullptr;
            // A file that is bold or italic is also entered as the regular style, so plain
            // requests find it. It is opened a second time to give each map entry a face that can
            // be closed on its own.
            if (style != 0 && FT_New_Memory_Face(s_Library, data.data(), FT_Long(data.size()), 0, &regular) == 0)
                faces[FontNameKey{family, 0}] = regular;
        }
    }
    if (font.GetAscent() == 0.0f)
        ComputeAscent(font);
}

// Each name is tried as written, then with its style words turned into bits: "Arial Bold" with
// style 0 becomes "Arial" with the bold bit. System fallback families come after all the names.
FT_FaceRec_* FindFaceForGlyph(FontFaceMap& faces, const std::vector<std::string>& names,
    const std::vector<PPtr<Font>>& fallbacks, int style, int character)
{
    for (const std::string& name : names)
    {
        if (FT_Face face = GetFaceForGlyph(faces, FontNameKey{name, style}, fallbacks, character))
            return face;
        std::string stripped = name;
        int strippedStyle = style;
        if (StripStyleWord(stripped, " Bold", 4))
            strippedStyle |= kFontStyleBold;
        if (StripStyleWord(stripped, " Italic", 6))
            strippedStyle |= kFontStyleItalic;
        if (FT_Face face = GetFaceForGlyph(faces, FontNameKey{stripped, strippedStyle}, fallbacks, character))
            return face;
    }
    for (const std::string& family : GetOSFallbackFontNames())
        if (FT_Face face = GetFaceForGlyph(faces, FontNameKey{family, style}, fallbacks, character))
            return face;
    return nullptr;
}

const std::vector<std::string>& GetOSFallbackFontNames()
{
    if (s_FallbackNames == nullptr)
        s_FallbackNames = new std::vector<std::string>();
    // Emptiness, not a null pointer, triggers the filling, because InitializeFontClass creates the
    // list empty. The platform's array ends with a null pointer.
    if (s_FallbackNames->empty())
    {
        *s_FallbackNames = {"Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim",
            "Malgun Gothic", "MS Gothic", "Nirmala UI"};
        if (GetTextPlatformHooks().getSystemFallbackFontNames != nullptr)
            if (const char* const* platform = GetTextPlatformHooks().getSystemFallbackFontNames())
                for (; *platform != nullptr; ++platform)
                    s_FallbackNames->push_back(*platform);
        s_FallbackNames->push_back("LastResort");
    }
    return *s_FallbackNames;
}

// A size of 0 means the font's own size. The returned pixels belong to FreeType or the shared
// conversion bitmap, so they must be copied before the next glyph is rendered. Returns taken
// before the bitmap is ready leave the outputs untouched.
const uint8_t* RenderGlyph(Font& font, int character, int size, float scale, int style, int& width, int& rows,
    int& pitch, Rectf& vert, int& advance)
{
    if (s_Library == nullptr)
        return nullptr;
    if (size == 0)
        size = font.GetFontSize();
    FT_Face face = FindFaceForGlyph(font.GetFaces(), font.GetFontNames(), font.GetFallbackFonts(), style, character);
    if (face == nullptr)
        if (Font* builtin = GetDefaultFont(); builtin != nullptr && builtin != &font)
            face = FindFaceForGlyph(builtin->GetFaces(), builtin->GetFontNames(), builtin->GetFallbackFonts(), style,
                character);
    if (face == nullptr)
        return nullptr;
    const int faceStyle = StyleBitsOf(face);
    FT_Matrix matrix;
    // Styles the face lacks are imitated: bold widens by 1.25, and italic shears by 0.25, moving a
    // point 8 pixels up by 2 to the right. The transform stays on the face, so it is set on each
    // call, identity included.
    matrix.xx = (style & kFontStyleBold) && !(faceStyle & kFontStyleBold) ? FT_Fixed(1.25 * 65536) : 0x10000;
    matrix.xy = (style & kFontStyleItalic) && !(faceStyle & kFontStyleItalic) ? FT_Fixed(0.25 * 65536) : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    FT_Set_Transform(face, &matrix, nullptr);
    // At 72 dpi a point equals a pixel, and sizes are in 1/64: size 16 at scale 2 passes 2048,
    // which is 32 pixels.
    FT_Set_Char_Size(face, 0, FT_F26Dot6(int(scale * float(size) * 64.0f)), 72, 72);
    const FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(character));
    if (glyph == 0)
        return nullptr;
    const FT_Int32 flags = LoadFlagsFor(font.GetFontRenderingMode());
    if (FT_Load_Glyph(face, glyph, flags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // Bits 16 to 19 of the load flags hold the render mode: FT_LOAD_TARGET_MONO yields
    // FT_RENDER_MODE_MONO, the other flags used here the normal mode. Embedded bitmaps are already
    // pixels and skip rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode((flags >> 16) & 15)) != 0)
        return nullptr;
    const FT_Bitmap* bitmap = GrayBitmapOf(slot);
    if (bitmap == nullptr)
        return nullptr;
    width = int(bitmap->width);
    rows = int(bitmap->rows);
    pitch = bitmap->pitch;
    const float k = 1.0f / scale;
    // Dividing by scale returns to unscaled units, with the height negative because the quad runs
    // down from its top. At scale 2, a 20 x 24 bitmap with left 2 and top 22 gives (1, 11, 10,
    // -12).
    vert = Rectf(k * float(slot->bitmap_left), k * float(slot->bitmap_top), k * float(width), -(k * float(rows)));
    // The advance is in 1/64 pixel and rounds to the nearest whole one: 1350 at scale 2 is about
    // 10.55, so 11.
    advance = int(std::floor(k * float(slot->metrics.horiAdvance) / 64.0f + 0.5f));
    return rows * width != 0 ? bitmap->buffer : nullptr;
}
