#pragma once

// The scripted device input of the headless shell (`-events` lines): sensor
// values for the motion manager, game controllers connecting, pressing,
// moving and disconnecting, and the player's typing on the simulated
// keyboard. A line with bad words is dropped with a message.
// Thread safety: main thread only.
void KemraHandleDeviceInputLine(const char* kind, const char* arguments);
