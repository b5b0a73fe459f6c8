/*
 * Starts SDL's video and audio, then opens and closes a window and an audio device, checking that
 * they report the settings asked for.
 */
#include <cstdlib>
#include <cstring>

#include <SDL.h>
#include <gtest/gtest.h>

// The dummy drivers let the desktop back end start on a machine with no display
// and no sound card, as CI is.
TEST(Sdl2Tests, StartsWithDummyVideoAndAudio)
{
    // Both variables must be set before SDL_Init, which reads them when it picks its drivers.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");

    SDL_Window* window = SDL_CreateWindow("Kemra", 0, 0, 320, 240, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    SDL_DestroyWindow(window);

    SDL_AudioSpec wanted = {};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    SDL_AudioSpec obtained = {};
    // Passing 0 for the allowed changes makes SDL convert to the wanted format itself, so obtained
    // must match wanted.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    ASSERT_NE(device, 0u) << SDL_GetError();
    EXPECT_EQ(obtained.freq, 44100);
    EXPECT_EQ(obtained.channels, 2);
    SDL_CloseAudioDevice(device);

    SDL_Quit();
}
