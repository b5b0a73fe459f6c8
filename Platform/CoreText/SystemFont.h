#pragma once

#include <string>
#include <vector>

// The system's font service as far as dynamic fonts ask it: the installed
// font file of a family with the wanted traits. On this host the faces of
// the font folders (KEMRA_FONT_DIRS, colon-separated, else /usr/share/fonts
// and /usr/local/share/fonts) are read once with FreeType.
// Thread safety: any thread; the face list is built once under a lock.

struct SystemFontRecord
{
    std::string fontName;
    std::string familyName;
    std::string styleName;
    std::string filePath;
    bool bold = false;
    bool italic = false;
};

// The face of `familyName` (letter case ignored, the only thing that must
// match) whose bold and italic traits come closest to those asked for: the
// exact traits first, then the same italic, then any face of the family.
// Without such a family the record stays empty.
void FindSystemFontFile(SystemFontRecord& record, const char* familyName, bool bold, bool italic);

// Tests only: reads the font folders again on the next lookup.
void ForgetSystemFontsForTests();
