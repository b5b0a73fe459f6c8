#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptObject.h"

namespace covane
{
// System.Collections.Hashtable: keys and values of any class, kept in the
// order they were added (native code may walk `_keys` and `_values` from 0
// to `_count`). Keys compare as the runtime's dictionaries compare them:
// strings by text, boxed values by class and bytes, other objects by
// identity. The tables are small (notification user info, plug-in records),
// so a key is searched in order.
struct HashtableObject : Object
{
    Array* _keys;
    Array* _values;
    int32_t _count;
    int32_t _version;

    void Construct() {}
    // A null key raises ArgumentNullException, a key already present ArgumentException.
    void Add(Object* key, Object* value);
    // Null for a key that is not there.
    Object* get_Item(Object* key);
    // Replaces the value of a key that is there, else adds the pair.
    void set_Item(Object* key, Object* value);
    bool ContainsKey(Object* key);
    bool Contains(Object* key) { return ContainsKey(key); }
    void Remove(Object* key);
    void Clear();
    int32_t get_Count() { return _count; }
    // A System.Collections.IDictionaryEnumerator over the pairs in order.
    Object* GetEnumerator();
};

// The enumerator of a Hashtable: get_Key and get_Value name the pair
// MoveNext moved to; get_Current answers the key (no DictionaryEntry value
// type is modelled). A change to the table ends the walk with
// InvalidOperationException, as the runtime's other collections do.
struct HashtableEnumerator : Object
{
    HashtableObject* _table;
    int32_t _index;
    int32_t _version;

    bool MoveNext();
    Object* get_Key();
    Object* get_Value();
    Object* get_Current() { return get_Key(); }
    void Reset() { _index = -1; }
};

HashtableObject* HashtableNew();
// The index of `key`, or -1.
int32_t HashtableFind(HashtableObject* table, Object* key);
}
