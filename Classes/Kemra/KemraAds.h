#pragma once

// Releases of the ad wrappers the script side holds. The wrappers live in the
// shell's media classes above this layer: the application controller
// installs the hooks that release them. Without hooks (or with null members)
// both do nothing; null and unknown wrappers do nothing.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KemraAdHooks
{
    void (*destroyADBanner)(void* banner);
    void (*destroyInterstitialAd)(void* ad);
} KemraAdHooks;
// Kept by pointer (static storage); null removes them.
void KemraSetAdHooks(const KemraAdHooks* hooks);
const KemraAdHooks* KemraGetAdHooks(void);

void KemraDestroyADBanner(void* banner);
void KemraDestroyInterstitialAd(void* ad);

#ifdef __cplusplus
}
#endif
