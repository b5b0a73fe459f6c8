/*
 * Has the launch images written into a fresh temporary folder, then walks the source folder and
 * compares every image byte for byte with its copy. The source folder drives the loop, so a newly
 * added image is checked without a change here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "Tests/Support/SourceTree.h"
#include "Tools/PlayerDataBuilder/LaunchImages.h"

namespace
{
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
}

// Every launch image of Data/Launch lands in the bundle as it is: the
// catalogue's two under Assets/, the others beside Info.plist.
TEST(LaunchImagesTests, TheCataloguesTwoGoUnderAssetsAndTheOthersBesideInfoPlist)
{
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folders.
    const fs::path folder = fs::temp_directory_path() / ("launch-images-" + std::to_string(getpid()));
    fs::create_directories(folder);
    ASSERT_TRUE(WriteLaunchImages(folder.c_str()));
    const fs::path source = FindSourceTreeFolder("Data/Launch");
    ASSERT_FALSE(source.empty());
    int copied = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(source))
    {
        const std::string name = entry.path().filename().string();
        const bool catalogue = name == "LaunchImage~iPad.png" || name == "LaunchImage~568h.png";
        const fs::path target = catalogue ? folder / "Assets" / name : folder / name;
        EXPECT_EQ(ReadAll(entry.path()), ReadAll(target)) << name;
        // A catalogue image must not also lie at the top level, and any other image must.
        EXPECT_NE(catalogue, fs::exists(folder / name)) << name;
        ++copied;
    }
    // Keeps the test from passing on a nearly empty source folder.
    EXPECT_GE(copied, 3);
    EXPECT_TRUE(fs::exists(folder / "LaunchImage-800-667h@2x.png"));
    fs::remove_all(folder);
}
