#pragma once

// The frame interval of the display link: how many display refreshes (60 a
// second) one engine frame takes at the scripts' target frame rate.

// The interval at start-up: 60 / rate, where the rate is 30 when not
// positive and at most 60. Rates 60 and 45 give 1, 30 gives 2, 1 gives 60.
int KemraStartupFrameInterval(int targetFrameRate);
// The interval after a change of the target frame rate: 60 / rate, at least
// 1; a rate below 1 gives 1 (every refresh, unlike start-up).
int KemraChangedFrameInterval(int targetFrameRate);
