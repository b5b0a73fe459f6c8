#include "Classes/Kemra/KemraAds.h"

extern "C" void KemraDestroyADBanner(void*)
{
}

extern "C" void KemraDestroyInterstitialAd(void*)
{
}
