#pragma once

// Releases of the ad wrappers the script side holds. This host shows no ads,
// so no wrapper is ever made: both accept null (and anything else) and do
// nothing.

#ifdef __cplusplus
extern "C" {
#endif

void KemraDestroyADBanner(void* banner);
void KemraDestroyInterstitialAd(void* ad);

#ifdef __cplusplus
}
#endif
