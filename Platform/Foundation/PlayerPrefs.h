#pragma once

#include <string>

// The user-defaults store: values by key, each remembering whether it was
// stored as a string, an integer or a float. Held in memory for the process.
// Thread safety: every call may come from any thread.

// The value under `key` when it is a string, else `defaultValue`.
std::string PlayerPrefsGetString(const std::string& key, const std::string& defaultValue = std::string());
// Stores a string under `key`, replacing any value; always true.
bool PlayerPrefsSetString(const std::string& key, const std::string& value);
// The value under `key` when it is an integer, else `defaultValue`.
int PlayerPrefsGetInt(const std::string& key, int defaultValue = 0);
bool PlayerPrefsSetInt(const std::string& key, int value);
// The value under `key` when it is a float, else `defaultValue`.
float PlayerPrefsGetFloat(const std::string& key, float defaultValue = 0.0f);
bool PlayerPrefsSetFloat(const std::string& key, float value);
bool PlayerPrefsHasKey(const std::string& key);
void PlayerPrefsDeleteKey(const std::string& key);
void PlayerPrefsDeleteAll();
// Writes the store to storage. The store has no file yet, so there is
// nothing to write and the answer is true; callers already sync where the
// platform does (pause, shutdown).
bool PlayerPrefsSync();
