#pragma once

#include "Game/Screens/ScreenBase.h"

// The links beside the main menu: a web link per language and the more-games
// view. The game's volume is 0 while the screen is open.
struct LinkScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "LinkScreen";
    static constexpr const char* kWebLinkKey = "LinkWebAddress";
    static constexpr const char* kWebLinkEvent = "LinkWeb";
    static constexpr const char* kMoreGamesEvent = "LinkMoreGames";
    static constexpr const char* kShownEvent = "LinkScreenShown";

    KemraEngine::Ref<KemraEngine::GameObject> window;
    float savedVolume;
    // The screen set the volume to 0 and owes the player the saved one.
    bool silenced;

    static LinkScreen* Instance;

    void Awake();
    void OpenFrom(ScreenBase* from);
    // Whenever the screen hides, the volume comes back: a 0 that outlived the
    // screen would be saved with the preferences and mute the game for good.
    void Hide();
    void OpenWebLink();
    void OpenMoreGames();
    void Close();
    // Paused or quit while open, the stored volume is the player's; resumed,
    // the screen silences the game again.
    void OnApplicationPause(bool paused);
    void OnApplicationQuit() { RestoreVolume(); }


private:
    void Silence();
    void RestoreVolume();
};
