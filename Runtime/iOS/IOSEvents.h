#pragma once

// Shell callbacks (ads, display changes, activation changes, the keyboard)
// never run script code themselves: each raises one flag, and the frame
// delivers it at a fixed point. A flag is a level, not a counter: two raises
// before one delivery give one call.
// Thread safety: main thread only (UIKit and the ad kit call back there).

void QueueDisplaysUpdatedEvent();
void QueueBannerWasClickedEvent();
void QueueBannerWasLoadedEvent();
void QueueBannerFailedToLoadEvent();
void QueueInterstitialWasLoadedEvent();
void QueueInterstitialWasViewedEvent();
// OnApplicationPause(true), then (false), to every active game object.
void QueueWillResignActiveEvent();
void QueueDidBecomeActiveEvent();
// Asks for the on-screen keyboard; ShowKeyboardIfRequested shows it.
void RequestKeyboardShow();

// Called by the player loop after the time manager's update: examines the
// first eight flags in their fixed order, clearing each after its check.
// The first six call their script class's static method ("Display",
// "ADBannerView", "ADInterstitialAd"); an exception one of them throws is
// logged and the rest still run. The last two send OnApplicationPause.
void DispatchPendingIOSEvents();
// The shell's KemraShowKeyboard when a show was requested, clearing the request.
void ShowKeyboardIfRequested();
// Host only, for tests: clears every flag.
void ResetPendingIOSEvents();
