#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class Object;

// Sets an engine object's stored fields from a JSON description through the
// object's own transfer, so that no class needs reading code of its own: the
// class's type tree names and types the fields, its streamed writer gives the
// current values (what Reset left), the description's values replace those it
// names, and its streamed reader takes the result back into the object.
//
// Values by the field's stored type: whole numbers in the type's range,
// numbers for floats, true/false for bools, text for strings, an array for
// arrays and vectors, an object (by field name) or an array (in field order)
// for a record ("m_LocalPosition": [0, 1, 0]), an object keyed by text or an
// array of {"first", "second"} records for a map, and for a persistent
// pointer null, {"ref": ...} or {"asset": ...}, which the resolver answers.
// A record given in part keeps the rest of its current value; the fields of
// array elements the description adds start at zero, empty or false.
// The fields that link objects (a component's owner, a transform's father
// and children) are the builder's and cannot be described.

// Where a description fails: the field's path ("m_LocalPosition.x",
// "m_Sizes[2]") and what is wrong with its value.
struct JsonFieldError
{
    std::string key;
    std::string message;
};

// Answers the instance ID of the object a reference names that fits a
// persistent pointer to `className` (the class the field's type names; empty
// when it names none), 0 for null; false with a message when it names
// nothing, two objects, or an object of another class.
typedef std::function<bool(const nlohmann::json& reference, const std::string& className, int32_t& instanceID,
    std::string& error)>
    JsonReferenceResolver;

// Sets the fields `fields` (a JSON object of field name and value) names on
// `object`. False with `error` at the first field that the class does not
// store, cannot be described, or gets a value of the wrong kind or out of
// range; the object is then unchanged.
bool ReadObjectFieldsFromJson(Object& object, const nlohmann::json& fields, const JsonReferenceResolver& resolver,
    JsonFieldError& error);

// Whether the stored form of `object` can be walked: its streamed bytes are
// exactly what its type tree describes (false names a class the reader cannot
// describe).
bool CanDescribeObjectFields(Object& object);

// One stored field of a class as a description would give it: its name, its
// stored type ("float", "Vector3f", "vector of PPtr<Material>") and its value
// (references are null).
struct JsonFieldDescription
{
    std::string name;
    std::string type;
    nlohmann::ordered_json value;
};

// The stored fields `object`'s transfer writes, with their current values, in
// stored order; the fields the builder sets from the hierarchy are left out.
// False when the stored form does not follow the type tree.
bool DescribeObjectFields(Object& object, std::vector<JsonFieldDescription>& fields);
