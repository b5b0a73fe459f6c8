/*
 * Copies the optional sample picture from the content folder into the player data, replacing an
 * earlier copy.
 */
#include "Tools/PlayerDataBuilder/SamplePicture.h"

#include <filesystem>
#include <system_error>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

bool CopySamplePicture(const std::string& dataFolder, const PlayerDataBuildOptions& options)
{
    namespace fs = std::filesystem;
    if (options.contentFolder.empty())
        return true;
    const fs::path source = fs::path(options.contentFolder) / "UI" / "Sample.png";
    std::error_code error;
    // The error code overload does not throw, and an unreadable path counts as no sample.
    if (!fs::is_regular_file(source, error))
        return true;
    const fs::path target = fs::path(dataFolder) / "UI" / "Sample.png";
    // A failure here skips the copy, and the one check below reports either step.
    fs::create_directories(target.parent_path(), error);
    if (!error)
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
    if (error)
    {
        LogError(FormatString("player-data-builder: cannot copy the sample picture \"%s\" to \"%s\": %s",
            source.string().c_str(), target.string().c_str(), error.message().c_str()));
        return false;
    }
    return true;
}
