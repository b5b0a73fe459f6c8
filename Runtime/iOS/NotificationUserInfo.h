#pragma once

#include "Platform/Foundation/PropertyList.h"
#include "Runtime/Mono/ScriptingObject.h"

// A notification's user info between the platform's property-list values
// and script collections. Both directions raise KemraEngine.KemraException
// "Invalid key/value type." into the calling script for what they cannot
// carry (a key that is not a string, a value of another class, collections
// nested more than kMaxUserInfoNesting deep, as a table that holds itself);
// what was converted so far is dropped.
// Thread safety: main thread (script calls).

constexpr int kMaxUserInfoNesting = 64;

// A new script Hashtable of the dictionary's entries, filled through its
// "Add". Arrays and data become script lists (List`1 of System.Object, data
// as boxed bytes, through the list's "Add"), strings strings, dates DateTime
// values of kind UTC (fractions of a second kept), numbers by their type code
// ("c" Boolean, "d" Double, "f" Single, "i" Int32, "q" Int64; any other
// code, and a value converted to nothing, leaves the entry or element out).
ScriptingObjectPtr PlatformDictionaryToScriptHashtable(const PropertyListValue& dictionary);

// A platform dictionary of a script dictionary (Hashtable, Dictionary`2, any
// System.Collections.IDictionary) with string keys, read through members
// looked up by name: "GetEnumerator", then "MoveNext" and "get_Key" /
// "get_Value" (else the explicit IDictionaryEnumerator members). Values:
// dictionaries recursively; a collection ("get_Count", "get_Item",
// "GetEnumerator", "get_Current", each else its explicit interface member)
// or array whose first element is a byte becomes data (every element must be
// one), any other an array (null elements left out); strings; DateTime values
// through "ToUniversalTime" and "get_Ticks"; Int32 "i", Int64 "q", Single
// "f", Double "d"; Booleans. A null value leaves its key out; what a called
// member raises passes on to the caller.
PropertyListValue ScriptDictionaryToPlatformDictionary(ScriptingObjectPtr dictionary);
