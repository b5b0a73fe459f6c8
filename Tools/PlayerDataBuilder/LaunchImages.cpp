/*
 * Copies the PNG files of the folder KEMRA_LAUNCH_SOURCE_DIR, fixed at compile time, into the
 * output folder. WriteLaunchImages collects and sorts them, then checks and copies one after
 * another, and stops at the first failure with a logged error.
 */
#include "Tools/PlayerDataBuilder/LaunchImages.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <png.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"

namespace
{
namespace fs = std::filesystem;

// Whole file names, compared exactly, with extension and case.
const char* const kCatalogueImages[] = {"LaunchImage~iPad.png", "LaunchImage~568h.png"};

bool IsCatalogueImage(const std::string& name)
{
    return std::find(std::begin(kCatalogueImages), std::end(kCatalogueImages), name) != std::end(kCatalogueImages);
}

// Looks at the eight signature bytes only and does not decode the image. A file that cannot be
// opened or is shorter gives a smaller count and is no PNG.
bool IsPngFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    png_byte signature[8] = {};
    in.read(reinterpret_cast<char*>(signature), sizeof(signature));
    return in.gcount() == sizeof(signature) && png_sig_cmp(signature, 0, sizeof(signature)) == 0;
}

bool CopyInto(const fs::path& from, const fs::path& folder)
{
    std::error_code error;
    // An existing folder is no error. Both steps share `error`, so the copy is skipped when the
    // folder could not be made, and one message covers both.
    fs::create_directories(folder, error);
    if (!error)
        fs::copy_file(from, folder / from.filename(), fs::copy_options::overwrite_existing, error);
    if (!error)
        return true;
    LogError(FormatString("player-data-builder: cannot copy \"%s\" into \"%s\"", from.c_str(), folder.c_str()));
    return false;
}
} // namespace

bool WriteLaunchImages(const char* outFolder)
{
    std::error_code error;
    std::vector<fs::path> images;
    for (const fs::directory_entry& entry : fs::directory_iterator(KEMRA_LAUNCH_SOURCE_DIR, error))
    {
        // The extension is compared with its case, so "a.PNG" is passed over.
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            images.push_back(entry.path());
    }
    if (error)
    {
        LogError(FormatString("player-data-builder: cannot read \"%s\"", KEMRA_LAUNCH_SOURCE_DIR));
        return false;
    }
    // The order of a directory listing is unspecified; sorting makes the copies, and the first
    // error reported, the same on every run.
    std::sort(images.begin(), images.end());
    for (const fs::path& image : images)
    {
        // Each image is checked just before its copy, so those sorted before a bad one have
        // already been written when the build stops.
        if (!IsPngFile(image))
        {
            LogError(FormatString("player-data-builder: launch image \"%s\" is not a PNG image", image.c_str()));
            return false;
        }
        const fs::path folder = IsCatalogueImage(image.filename().string()) ? fs::path(outFolder) / "Assets"
                                                                             : fs::path(outFolder);
        if (!CopyInto(image, folder))
            return false;
    }
    return true;
}
