#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Tools/PlayerDataBuilder/JsonFieldReader.h"

class Object;

// The importer table: a source file under the content folder (Data/) turns
// into the asset objects of the player data by its file suffix. Each asset
// class that can be described adds one function and one row to
// kAssetImporters (AssetImporters.cpp).

// What an importer is handed: the source's path under the content folder
// ("Text/intro.txt"), its bytes, the maker of its objects, which creates
// an object of a class where the build stores it (the first object made is
// the asset the path names), and the finder of the assets it names by their
// paths under the content folder (imported beside it; false with a message
// when there is none). A null finder: the source can name no assets.
struct AssetImportSource
{
    std::string path;
    std::string bytes;
    std::function<Object*(int classID)> create;
    std::function<bool(const std::string& path, Object*& found, std::string& error)> findAsset;
    // Appends bytes to the scene's resource file ("sharedassets<n>.resource")
    // and answers the file's name and the bytes' offset in it. Null: the
    // source has no resource file (it cannot be a clip).
    std::function<void(const std::string& bytes, std::string& file, uint64_t& offset)> appendResource;
    // Under a Resources folder, only the first object is loaded by the
    // source's path; this makes another of its objects loadable by it too
    // (Resources.Load tells them apart by class). Null: it cannot.
    std::function<void(Object* object)> alsoLoadable;
    // The bytes of another file of the content folder (by its path there),
    // for settings kept beside a source; false when there is none. Null: the
    // source has no folder.
    std::function<bool(const std::string& path, std::string& bytes)> readBeside;
};

// Makes the source's objects; false with a message (naming no file: the
// caller does) when the source cannot be imported.
typedef bool (*AssetImportFunction)(const AssetImportSource& source, std::string& error);

struct AssetImporter
{
    // Matched against the end of the file name; the longest match wins
    // (".asset.json" before ".json").
    const char* suffix;
    AssetImportFunction import;
};

// References of an asset's stored fields: other assets ({"asset": PATH}),
// which fit the field's class; an asset has no scene whose objects it could name.
JsonReferenceResolver AssetReferenceResolver(const AssetImportSource& source);

// The importer for a path, null when no row matches it.
const AssetImporter* FindAssetImporter(const std::string& path);

// The asset's name: its file name without the matched suffix.
std::string AssetNameOf(const std::string& path, const AssetImporter& importer);

// The name of the Shader statement of each shader imported since the last
// ForgetImportedShaderNames, by the shader's instance ID: the names the
// shader name map lists. Null for any other object.
const std::string* FindImportedShaderName(int instanceID);
void ForgetImportedShaderNames();
