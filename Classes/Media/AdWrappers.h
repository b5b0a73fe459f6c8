#pragma once

// The engine's references to the ad wrappers: a wrapper made for the engine
// is kept here until the engine gives it up through KemraDestroyADBanner or
// KemraDestroyInterstitialAd (Classes/Kemra), which reach these through the
// ad hooks the application controller installs.
class KemraADBanner;
class KemraInterstitialAd;

// The handle the engine keeps; the wrapper is kept until released.
void* RetainADBannerForEngine(KemraADBanner* banner);
void* RetainInterstitialAdForEngine(KemraInterstitialAd* ad);
// Null and handles not made above do nothing.
void ReleaseADBannerOfEngine(void* handle);
void ReleaseInterstitialAdOfEngine(void* handle);
