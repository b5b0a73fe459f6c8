#pragma once

// Writes the standard fixture files (and with them the fuzz seeds) into `dir`:
// a few SerializeTestObjects with a reference inside the file and one into
// another file, in every version the round-trip tests cover, both byte
// orders, with and without type trees. False when a file cannot be written.
// Needs the persistent manager and the test classes registered.
bool WriteSerializedFileFixtures(const char* dir);
