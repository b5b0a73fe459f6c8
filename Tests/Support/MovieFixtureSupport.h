#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "Tools/MovieFixtures/MovieFixtures.h"

// A folder of this test process under the temporary folder, removed when the
// process ends: ctest runs the cases of one program side by side, and a
// shared folder would be rewritten under another case's reader.
inline std::string ProcessTemporaryFolder(const char* name)
{
    return ::testing::TempDir() + name + "-" + std::to_string(getpid());
}

// The lossless movies, written once per test process.
inline const std::string& MovieFixtureFolder()
{
    struct Fixtures
    {
        std::string folder = ProcessTemporaryFolder("kemra-movies");
        Fixtures()
        {
            std::string error;
            EXPECT_TRUE(WriteMovieFixtures(folder, &error)) << error;
        }
        ~Fixtures()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    };
    static const Fixtures fixtures;
    return fixtures.folder;
}

inline std::string MovieFixturePath(const char* fileName)
{
    return MovieFixtureFolder() + "/" + fileName;
}
