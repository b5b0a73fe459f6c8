#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/PlayerPrefs.h"

TEST(PlayerPrefsTests, ValuesKeepTheirKind)
{
    PlayerPrefsDeleteAll();
    EXPECT_TRUE(PlayerPrefsSetString("name", "runner"));
    PlayerPrefsSetInt("score", 12);
    PlayerPrefsSetFloat("volume", 0.5f);
    EXPECT_EQ("runner", PlayerPrefsGetString("name", "default"));
    EXPECT_EQ("default", PlayerPrefsGetString("score", "default"));
    EXPECT_EQ("default", PlayerPrefsGetString("volume", "default"));
    EXPECT_EQ("default", PlayerPrefsGetString("absent", "default"));
    EXPECT_EQ(12, PlayerPrefsGetInt("score", -1));
    EXPECT_EQ(-1, PlayerPrefsGetInt("name", -1));
    EXPECT_FLOAT_EQ(0.5f, PlayerPrefsGetFloat("volume", 2.0f));
    EXPECT_FLOAT_EQ(2.0f, PlayerPrefsGetFloat("score", 2.0f));
    // Storing another kind under a key replaces the value and its kind.
    PlayerPrefsSetInt("name", 3);
    EXPECT_EQ("", PlayerPrefsGetString("name"));
    EXPECT_EQ(3, PlayerPrefsGetInt("name"));
    EXPECT_TRUE(PlayerPrefsHasKey("name"));
    PlayerPrefsDeleteKey("name");
    EXPECT_FALSE(PlayerPrefsHasKey("name"));
}

TEST(PlayerPrefsTests, ThreadsShareOneStore)
{
    PlayerPrefsDeleteAll();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
            {
                std::string key = "k" + std::to_string(t) + "." + std::to_string(i);
                PlayerPrefsSetString(key, std::to_string(i));
                PlayerPrefsGetString(key);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ("199", PlayerPrefsGetString("k3.199"));
}
