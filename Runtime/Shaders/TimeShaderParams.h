#pragma once

// Writes the built-in time values ("_Time", "_SinTime", "_CosTime",
// "_PiTime", "kemra_DeltaTime") and the colour-space constants into the
// current device's built-in value block, so no material has to carry them.
// `time` 0 or more is the time used; a negative time reads the installed
// clock's frame time since the last level load. The steps always come from
// that clock, kept within [0.005, 0.2] seconds.
// Thread safety: main thread (camera set-up and graphics start-up).
void UpdateTimeShaderParams(float time);
