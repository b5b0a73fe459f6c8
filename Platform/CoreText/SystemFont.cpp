/*
 * Finds an installed font file by family name and traits. A lookup takes the lock of one
 * process-wide face list, fills that list by walking the font folders with FreeType if no scan has
 * completed yet, then picks the family's face with the smallest trait-and-weight distance and
 * copies its record out. Forgetting the list makes the next lookup scan again.
 */
#include "Platform/CoreText/SystemFont.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <strings.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace
{
// The longest file path the record carries, as the platform's file-system
// representation allows.
constexpr size_t kMaxPathBytes = 255;

struct InstalledFace
{
    SystemFontRecord record;
    // The face's weight class (400 regular, 700 bold); among faces of the same
    // traits the one nearest the asked weight wins, so a light or heavy cut
    // never stands in for the regular one.
    int weight = 400;
};

struct InstalledFaces
{
    // Guards `scanned` and `faces`; a pointer into `faces` is good only while it is held.
    std::mutex mutex;
    bool scanned = false;
    std::vector<InstalledFace> faces;
};

InstalledFaces& Faces()
{
    static InstalledFaces s_Faces;
    return s_Faces;
}

// An unset or empty setting gives the default folders. Empty entries are dropped, so "a::b" yields
// a and b. The order matters: on equal distance a face from an earlier folder wins.
std::vector<std::string> FontFolders()
{
    std::vector<std::string> folders;
    const char* setting = std::getenv("KEMRA_FONT_DIRS");
    std::string list = setting != nullptr && *setting != '\0' ? setting : "/usr/share/fonts:/usr/local/share/fonts";
    size_t start = 0;
    while (start <= list.size())
    {
        // Without a further colon, find gives npos and the minimum turns it into the list's end;
        // `start` then becomes size + 1 and the loop stops.
        const size_t end = std::min(list.find(':', start), list.size());
        if (end > start)
            folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

bool IsFontFile(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return extension == ".ttf" || extension == ".otf" || extension == ".ttc";
}

void AddFacesOfFile(FT_Library library, const std::string& path, std::vector<InstalledFace>& faces)
{
    if (path.size() > kMaxPathBytes)
        return;
    // The real count is known only once a face is open: a collection of three starts with count 1,
    // reads 3 from face 0 and goes on to indices 1 and 2.
    FT_Long count = 1;
    for (FT_Long index = 0; index < count; ++index)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), index, &face) != 0)
            return;
        count = face->num_faces;
        InstalledFace installed;
        // FreeType owns these strings, so they are copied before FT_Done_Face frees them.
        installed.record.familyName = face->family_name != nullptr ? face->family_name : "";
        installed.record.styleName = face->style_name != nullptr ? face->style_name : "";
        const char* postscript = FT_Get_Postscript_Name(face);
        installed.record.fontName = postscript != nullptr ? postscript : installed.record.familyName;
        installed.record.filePath = path;
        installed.record.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        installed.record.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        installed.weight = installed.record.bold ? 700 : 400;
        // A non-zero OS/2 weight class replaces the 400 or 700 taken from the bold flag, which
        // tells a 300 light cut from the regular.
        if (const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
            if (os2->usWeightClass > 0)
                installed.weight = os2->usWeightClass;
        FT_Done_Face(face);
        if (!installed.record.familyName.empty())
            faces.push_back(installed);
    }
}

// The caller holds the mutex. If FreeType does not start, `scanned` stays false and the next
// lookup tries again.
void ScanLocked(InstalledFaces& installed)
{
    installed.faces.clear();
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return;
    for (const std::string& folder : FontFolders())
    {
        std::error_code error;
        std::vector<std::string> files;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file(error) && IsFontFile(it->path()))
                files.push_back(it->path().string());
        // Directory order varies between machines; the answer must not.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files)
            AddFacesOfFile(library, file, installed.faces);
    }
    FT_Done_FreeType(library);
    installed.scanned = true;
}

// Traits first, then the weight.
int Distance(const InstalledFace& face, bool bold, bool italic)
{
    // Asked for bold upright, a regular 400 face scores 10000 + 300 and a bold italic 700 face
    // 20000, so the regular one wins: a wrong slant costs more than a wrong boldness.
    const int traits = (face.record.italic != italic ? 2 : 0) + (face.record.bold != bold ? 1 : 0);
    return traits * 10000 + std::abs(face.weight - (bold ? 700 : 400));
}
}

void FindSystemFontFile(SystemFontRecord& record, const char* familyName, bool bold, bool italic)
{
    record = SystemFontRecord();
    if (familyName == nullptr || *familyName == '\0')
        return;
    InstalledFaces& installed = Faces();
    std::lock_guard<std::mutex> lock(installed.mutex);
    if (!installed.scanned)
        ScanLocked(installed);
    const InstalledFace* best = nullptr;
    for (const InstalledFace& face : installed.faces)
    {
        if (strcasecmp(face.record.familyName.c_str(), familyName) != 0)
            continue;
        // Strictly less, so on a tie the face listed first stays.
        if (best == nullptr || Distance(face, bold, italic) < Distance(*best, bold, italic))
            best = &face;
    }
    if (best != nullptr)
        record = best->record;
}

void ForgetSystemFontsForTests()
{
    InstalledFaces& installed = Faces();
    std::lock_guard<std::mutex> lock(installed.mutex);
    installed.scanned = false;
    installed.faces.clear();
}
