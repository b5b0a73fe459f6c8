#pragma once

#include "Game/Screens/ScreenBase.h"

struct CategoryTab;
struct OrthoSizeFitter;
struct UILabel;
struct UIViewport;

// The store: a scrolling list of store items whose category tabs choose the
// kinds it holds, the coin balance, and the links the wallpaper items build.
// Opened from the results (or the mini-game) and closed back to it.
struct StoreScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "StoreScreen";
    static constexpr const char* kLayoutRoutineName = "LayoutRoutine";
    static constexpr const char* kShownLog = "StoreScreen: shown";
    static constexpr const char* kShownMessage = "OnStoreShown";
    // Under the screen: the object whose anchor camera gives the list's
    // bottom edge; under the window: the object placed at that edge.
    static constexpr const char* kAnchorPath = "Anchor";
    static constexpr const char* kBottomEdgePath = "BottomEdge";
    static constexpr const char* kShownEvent = "StoreShown";
    static constexpr const char* kMuteEventA = "Store";
    static constexpr const char* kMuteEventB = "Music";
    static constexpr const char* kMuteEventC = "Mute";
    static constexpr const char* kMutedIcon = "icon-music-off";
    static constexpr const char* kUnmutedIcon = "icon-music-on";

    KemraEngine::Ref<KemraEngine::GameObject> window;
    KemraEngine::Ref<KemraEngine::GameObject> musicToggle;
    KemraEngine::Ref<CategoryTab> coinTab;
    KemraEngine::Ref<UILabel> coinLabel;
    KemraEngine::Ref<KemraEngine::Behaviour> broadcastTarget;
    covane::String* wallpaperBaseUrl;
    covane::String* phoneFolder;
    covane::String* tabletFolder;
    KemraEngine::Ref<KemraEngine::GameObject> cameraObject;
    KemraEngine::Ref<KemraEngine::GameObject> listCameraObject;
    KemraEngine::Ref<UIViewport> viewport;
    KemraEngine::Ref<OrthoSizeFitter> orthoFitter;

    static StoreScreen* Instance;

    void Awake();
    void Init();
    void Show();
    void OpenFrom(ScreenBase* from);
    void Close();
    void OnBack() { Close(); }
    void RefreshCoins() { RefreshCoinLabel(); }
    void RefreshCoinLabel();
    void SelectCoinTab();
    void UseFullScreenCamera();
    void UseViewportCamera();
    void MuteMusic();
    void UnmuteMusic();
    // The balance follows the profile every frame (a purchase shows at once).
    void Update() { RefreshCoins(); }

    covane::CoroutineEnumerator* LayoutRoutine();
};
