#pragma once

// Installs graphics' answers to loading (LoadOperationHooks): the upload
// fences of the asynchronous upload manager and the waits on the
// procedural-material system. The player's start-up calls this before
// anything loads; a test that loads with uploads calls it in its set-up.
// Main thread.
void InstallLoadOperationGraphicsHooks();
