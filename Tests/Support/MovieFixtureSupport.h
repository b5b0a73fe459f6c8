#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Tools/MovieFixtures/MovieFixtures.h"

// The lossless movies, written once per test program into its temporary
// folder.
inline const std::string& MovieFixtureFolder()
{
    static const std::string folder = [] {
        const std::string made = ::testing::TempDir() + "kemra-movies";
        std::string error;
        EXPECT_TRUE(WriteMovieFixtures(made, &error)) << error;
        return made;
    }();
    return folder;
}

inline std::string MovieFixturePath(const char* fileName)
{
    return MovieFixtureFolder() + "/" + fileName;
}
