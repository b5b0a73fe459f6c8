/*
 * Forwards releases of ad wrappers to an installed hook table, checking wrapper, table and member
 * before each call.
 */
#include "Classes/Kemra/KemraAds.h"

namespace
{
const KemraAdHooks* s_Hooks = nullptr;
}

extern "C" void KemraSetAdHooks(const KemraAdHooks* hooks)
{
    // The table is not copied, so later changes to its members take effect too.
    s_Hooks = hooks;
}

extern "C" const KemraAdHooks* KemraGetAdHooks(void)
{
    return s_Hooks;
}

extern "C" void KemraDestroyADBanner(void* banner)
{
    if (banner != nullptr && s_Hooks != nullptr && s_Hooks->destroyADBanner != nullptr)
        s_Hooks->destroyADBanner(banner);
}

extern "C" void KemraDestroyInterstitialAd(void* ad)
{
    if (ad != nullptr && s_Hooks != nullptr && s_Hooks->destroyInterstitialAd != nullptr)
        s_Hooks->destroyInterstitialAd(ad);
}
