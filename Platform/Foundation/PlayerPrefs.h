#pragma once

#include <string>

// The user-defaults store: values by key, each number remembering the type
// code it was stored with ("i" from SetInt, "f" from SetFloat; "q" and "d"
// for <integer> and <real> read from the file), strings as strings. Every
// key is escaped before use: each "@" becomes "_". With a file opened, the
// store is the XML property list there, written by PlayerPrefsSync.
// Thread safety: every call may come from any thread.

// The value under `key` when it is a string, else `defaultValue`.
std::string PlayerPrefsGetString(const std::string& key, const std::string& defaultValue = std::string());
// Stores a string under `key`, replacing any value; always true.
bool PlayerPrefsSetString(const std::string& key, const std::string& value);
// The value under `key` when it is a number of an integral type code (one of
// "cCiIsSlLqQ"), else `defaultValue`.
int PlayerPrefsGetInt(const std::string& key, int defaultValue = 0);
bool PlayerPrefsSetInt(const std::string& key, int value);
// The value under `key` when it is a number of type code "f" or "d", else
// `defaultValue`.
float PlayerPrefsGetFloat(const std::string& key, float defaultValue = 0.0f);
bool PlayerPrefsSetFloat(const std::string& key, float value);
// Any value, of any kind.
bool PlayerPrefsHasKey(const std::string& key);
void PlayerPrefsDeleteKey(const std::string& key);
void PlayerPrefsDeleteAll();
// Writes the store to its file when something changed since the last write
// (to a sibling temporary file renamed over it, so a failed write keeps the
// old file). True without a file, without a change and after a write; false
// when the write failed (the change stays pending).
bool PlayerPrefsSync();

enum PlayerPrefsFileState
{
    kPlayerPrefsFileLoaded,
    kPlayerPrefsFileMissing,
    // The file did not parse as a property list of a dictionary: it was moved
    // aside as "<name>.corrupt" (or the next free ".corrupt.N", at most ten
    // kept) and the store starts empty.
    kPlayerPrefsFileCorrupt,
};
// Makes `path` the store's file and replaces the values in memory with its
// contents (none when missing or corrupt). An empty path keeps the store in
// memory only, emptied.
PlayerPrefsFileState PlayerPrefsOpenFile(const std::string& path);
// The file opened, empty when none.
std::string PlayerPrefsGetFilePath();
