#pragma once

#include "Game/Screens/ScreenBase.h"

// The link screen: three external links, the static page and two ways back.
// It is the reference slide-in: the window drops in, then the screen logs
// that it was shown.
struct ExternalLinkButtons : ScreenBase
{
    static constexpr const char* kScriptTypeName = "ExternalLinkButtons";
    static constexpr const char* kShownEvent = "LinkScreenShown";
    static constexpr const char* kFirstLink = "https://www.example.com/kemra";
    static constexpr const char* kSecondLink = "https://www.example.com/kemra/news";
    static constexpr const char* kThirdLink = "https://www.example.com/kemra/support";
    static constexpr const char* kOpeningLinkText = "ExternalLinkButtons: opening a link";

    KemraEngine::Ref<KemraEngine::GameObject> window;

    static ExternalLinkButtons* Instance;

    void Awake();
    void OpenFrom(ScreenBase* from);
    void OpenLinkScreen();
    void OpenFirstLink() { OpenLink(kFirstLink); }
    void OpenSecondLink() { OpenLink(kSecondLink); }
    void OpenThirdLink() { OpenLink(kThirdLink); }
    void OnBack() { Back(); }
    void OnClose() { Back(); }

private:
    static void OpenLink(const char* link);
};
