/*
 * Keeps pairs in two parallel arrays, where slot i of one holds the key and slot i of the other
 * its value, and finds a key by walking them from the start. Lookups, replacements and removals go
 * through HashtableFind, and new pairs go through Append, which makes room first. Changes to the
 * pairs raise the table's version; an enumerator copies that number when it is made and refuses to
 * move on once the two differ.
 */
#include "Platform/ScriptRuntime/Hashtable.h"

#include <cstring>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptString.h"

namespace covane
{
namespace
{
constexpr const char* kHashtable = "System.Collections.Hashtable";
constexpr const char* kEnumerator = "System.Collections.HashtableEnumerator";

// Boxed values match only within one class: two boxed 32-bit 5s are equal, but a 32-bit 5 and a
// 64-bit 5 are not. The bytes are compared as they lie, so a reference inside a boxed struct
// counts by address, not by content.
bool KeysMatch(Object* left, Object* right)
{
    if (left == right)
        return true;
    if (left == nullptr || right == nullptr || left->m_Class != right->m_Class)
        return false;
    if (left->m_Class->kind == kTypeString)
        return StringEquals(static_cast<String*>(left), static_cast<String*>(right));
    if (left->m_Class->isValueType)
        return std::memcmp(reinterpret_cast<char*>(left) + kObjectHeaderSize,
                   reinterpret_cast<char*>(right) + kObjectHeaderSize, ClassGetValueSize(left->m_Class)) == 0;
    return false;
}

// The reference points into the current array, so it must not be kept across Reserve, which may
// put a larger array in its place.
Object*& KeyAt(HashtableObject* table, int32_t index)
{
    return reinterpret_cast<Object**>(ArrayElements(table->_keys))[index];
}

Object*& ValueAt(HashtableObject* table, int32_t index)
{
    return reinterpret_cast<Object**>(ArrayElements(table->_values))[index];
}

// Room for one more pair: the arrays double (from 4) when full.
void Reserve(HashtableObject* table)
{
    const int32_t capacity = table->_keys != nullptr ? static_cast<int32_t>(ArrayLength(table->_keys)) : 0;
    if (table->_count < capacity)
        return;
    static Class* objectClass = ClassFromFullName("System.Object");
    const int32_t grown = capacity == 0 ? 4 : capacity * 2;
    Array* keys = ArrayNew(objectClass, grown);
    Array* values = ArrayNew(objectClass, grown);
    // Both arrays are made before the table is touched, so raising here leaves the old pairs,
    // count and capacity intact.
    if (keys == nullptr || values == nullptr)
        RaiseNew("System", "InvalidOperationException", "Hashtable could not grow");
    if (table->_count > 0)
    {
        std::memcpy(ArrayElements(keys), ArrayElements(table->_keys), sizeof(Object*) * size_t(table->_count));
        std::memcpy(ArrayElements(values), ArrayElements(table->_values), sizeof(Object*) * size_t(table->_count));
    }
    table->_keys = keys;
    table->_values = values;
}

void Append(HashtableObject* table, Object* key, Object* value)
{
    Reserve(table);
    KeyAt(table, table->_count) = key;
    ValueAt(table, table->_count) = value;
    ++table->_count;
    ++table->_version;
}

void RequireKey(Object* key)
{
    if (key == nullptr)
        RaiseNew("System", "ArgumentNullException", "Key cannot be null.");
}
}

// Makes no arrays: Reserve takes a null _keys as capacity 0 and creates both with 4 slots at the
// first add.
HashtableObject* HashtableNew()
{
    static Class* hashtableClass = ClassFromFullName(kHashtable);
    return static_cast<HashtableObject*>(NewObject(hashtableClass));
}

int32_t HashtableFind(HashtableObject* table, Object* key)
{
    for (int32_t i = 0; i < table->_count; ++i)
        if (KeysMatch(KeyAt(table, i), key))
            return i;
    return -1;
}

void HashtableObject::Add(Object* key, Object* value)
{
    RequireKey(key);
    if (HashtableFind(this, key) >= 0)
        RaiseNew("System", "ArgumentException", "Item has already been added.");
    Append(this, key, value);
}

Object* HashtableObject::get_Item(Object* key)
{
    RequireKey(key);
    const int32_t index = HashtableFind(this, key);
    return index >= 0 ? ValueAt(this, index) : nullptr;
}

void HashtableObject::set_Item(Object* key, Object* value)
{
    RequireKey(key);
    const int32_t index = HashtableFind(this, key);
    if (index < 0)
    {
        Append(this, key, value);
        return;
    }
    ValueAt(this, index) = value;
    // Replacing a value counts as a change too, so a walk in progress raises at its next MoveNext.
    ++_version;
}

bool HashtableObject::ContainsKey(Object* key)
{
    RequireKey(key);
    return HashtableFind(this, key) >= 0;
}

void HashtableObject::Remove(Object* key)
{
    RequireKey(key);
    const int32_t index = HashtableFind(this, key);
    if (index < 0)
        return;
    // Later pairs slide down one slot so that the order holds without gaps. Removing index 1 of A,
    // B, C, D moves two pairs, giving A, C, D, and leaves slot 3 to be cleared. The ranges
    // overlap, hence memmove.
    const size_t later = size_t(_count - index - 1);
    std::memmove(&KeyAt(this, index), &KeyAt(this, index) + 1, later * sizeof(Object*));
    std::memmove(&ValueAt(this, index), &ValueAt(this, index) + 1, later * sizeof(Object*));
    --_count;
    // Without this the spare slot would go on holding a reference to an object the table no longer
    // counts.
    KeyAt(this, _count) = nullptr;
    ValueAt(this, _count) = nullptr;
    ++_version;
}

// The arrays are kept, so refilling up to the old capacity allocates nothing.
void HashtableObject::Clear()
{
    for (int32_t i = 0; i < _count; ++i)
        KeyAt(this, i) = ValueAt(this, i) = nullptr;
    _count = 0;
    ++_version;
}

Object* HashtableObject::GetEnumerator()
{
    static Class* enumeratorClass = ClassFromFullName(kEnumerator);
    auto* enumerator = static_cast<HashtableEnumerator*>(NewObject(enumeratorClass));
    enumerator->_table = this;
    enumerator->_index = -1;
    enumerator->_version = _version;
    return enumerator;
}

bool HashtableEnumerator::MoveNext()
{
    // Checked before the end test, so a changed table raises even when the walk was already
    // finished. Reset does not refresh _version and cannot revive such a walk.
    if (_version != _table->_version)
        RaiseNew("System", "InvalidOperationException", "Collection was modified; enumeration operation may not execute.");
    if (_index + 1 >= _table->_count)
    {
        // Parks the index past the last pair, where get_Key and get_Value raise. With two pairs
        // the index goes -1, 0, 1, then 2 with false, and further calls stay there.
        _index = _table->_count;
        return false;
    }
    ++_index;
    return true;
}

Object* HashtableEnumerator::get_Key()
{
    if (_index < 0 || _index >= _table->_count)
        RaiseNew("System", "InvalidOperationException", "Enumeration has either not started or has already finished.");
    return KeyAt(_table, _index);
}

Object* HashtableEnumerator::get_Value()
{
    if (_index < 0 || _index >= _table->_count)
        RaiseNew("System", "InvalidOperationException", "Enumeration has either not started or has already finished.");
    return ValueAt(_table, _index);
}
}
