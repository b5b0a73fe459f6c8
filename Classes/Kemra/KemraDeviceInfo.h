#pragma once

// Device facts the shell answers as plain values.
// Thread safety: any thread.

#ifdef __cplusplus
extern "C" {
#endif

// $KEMRA_SCREEN_DPI when it is a positive number, else 0 (the machine's own
// screen reports no density).
float KemraGetScreenDPI(void);
// The hardware model identifier: $KEMRA_DEVICE_MODEL, else the machine name.
const char* KemraGetDeviceModel(void);
// The generation number of a model identifier ("iPhone5,2" 13, "iPad6,7" 27,
// any other "iPad" 10002, an unknown family 0).
int KemraGetDeviceGenerationOf(const char* model);
// Of KemraGetDeviceModel, computed on the first call and kept.
int KemraGetDeviceGeneration(void);
// Generation 27 or 30.
int KemraDeviceIsIPadPro(void);

#ifdef __cplusplus
}
#endif
