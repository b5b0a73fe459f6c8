#pragma once

// The legacy network managers' frame step: the managers in the network
// manager and master server slots get their per-frame update, each only when
// its slot holds a manager.
// Thread safety: main thread only.
void NetworkUpdateManagers();
