#pragma once

#include "Runtime/Objects/ScriptingTypes.h"

class TextAsset;

// What scripts read of a text asset: the bytes up to the first zero byte as
// a new script string (UTF-8), and all bytes as a new script array of Byte.
// Main thread, the script runtime running; null when the Byte class is unknown.
ScriptingStringPtr TextAssetGetText(const TextAsset& asset);
ScriptingArrayPtr TextAssetGetBytes(const TextAsset& asset);
