/*
 * Makes bundle bytes by passing real engine objects through the serialized file writer and packing
 * the result into an archive. SerializedFileBytes creates the objects under the path
 * BundleFixtureFilePath gives, fills them from the options, writes them and destroys them again;
 * MakeBundleArchive then wraps the bytes in one of the two archive forms. Between creation and
 * cleanup the objects are in the engine's global state, so the cleanup has to follow the write and
 * come before the next fixture with the same cab name.
 */
#include "Tools/BundleFixtures/BundleFixtures.h"

#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/Managers/AssetBundle.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tools/ArchiveFixtures/ArchiveFixtures.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Fixtures share the default cab name, so without this cleanup the next one would meet the last
// one's objects under the same file and path IDs.
void ForgetWrittenObjects(const std::string& file, const std::vector<SerializedFileWriterObject>& objects)
{
    Object::LockRegistry();
    for (const SerializedFileWriterObject& written : objects)
        Object::DestroyAndFree(written.object);
    Object::UnlockRegistry();
    GetPersistentManager().RemoveFileMappings(file.c_str());
}

std::string SerializedFileBytes(const BundleFixtureOptions& options)
{
    const std::string file = BundleFixtureFilePath(options);
    std::vector<SerializedFileWriterObject> objects;
    // Assets are numbered upward from just after the bundle: bundle at 1, assets from 2; bundle at
    // 2, assets from 3. Other bundle IDs have to stay clear of the asset range, since nothing here
    // checks for a clash.
    const int64_t firstAsset = options.bundlePathID == 1 ? 2 : 3;
    AssetBundle* bundle = nullptr;
    if (options.withBundleObject)
    {
        bundle = static_cast<AssetBundle*>(CreateObjectForFile(file.c_str(), kAssetBundleClassID, options.bundlePathID));
        objects.push_back({bundle, options.bundlePathID});
    }
    for (size_t i = 0; i < options.assets.size(); ++i)
    {
        const int64_t pathID = firstAsset + static_cast<int64_t>(i);
        TextAsset* text = static_cast<TextAsset*>(CreateObjectForFile(file.c_str(), kTextAssetClassID, pathID));
        text->SetName(AssetBundleShortName(options.assets[i].path.c_str()).c_str());
        text->SetScriptText(EngineString(options.assets[i].text.data(), options.assets[i].text.size()));
        objects.push_back({text, pathID});
        if (bundle == nullptr)
            continue;
        AssetInfo info;
        // Read before the push below, so it is the slot this asset is about to take: the second
        // asset gets index 1, size 1.
        info.preloadIndex = static_cast<int32_t>(bundle->m_PreloadTable.size());
        info.preloadSize = 1;
        info.asset = PPtr<Object>(text);
        bundle->m_PreloadTable.push_back(PPtr<Object>(text));
        bundle->m_Container.insert(std::make_pair(EngineString(options.assets[i].path.c_str()), info));
        if (i == 0)
            bundle->m_MainAsset = info;
    }
    if (bundle != nullptr)
    {
        bundle->SetName(options.bundleName.c_str());
        bundle->m_AssetBundleName = ConstantString(options.bundleName.c_str());
        for (const std::string& dependency : options.dependencies)
            bundle->m_Dependencies.push_back(ConstantString(dependency.c_str()));
        bundle->m_RuntimeCompatibility = options.runtimeCompatibility;
        bundle->m_IsStreamedSceneAssetBundle = options.sceneBundle;
        bundle->BuildLookupTables();
    }
    SerializedFileWriterOptions writer;
    writer.typeTrees = options.typeTrees;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    const bool stale = options.staleTypeHash;
    const bool built = BuildSerializedFile(file.c_str(), objects, writer, bytes, [stale](SerializedFileLayout& layout) {
        // The running hashes of a player without build settings are zero.
        for (SerializedFileLayout::Type& type : layout.types)
        {
            type.typeHash = Hash128();
            // Spoils the hash of one type and leaves the others at zero, so a mismatch can be
            // traced to the TextAsset alone.
            if (stale && type.typeID == kTextAssetClassID)
                type.typeHash.bytes[0] = 0x5a;
        }
    });
    // Runs whether or not the build succeeded, and after it, because the writer's list holds plain
    // pointers to these objects.
    ForgetWrittenObjects(file, objects);
    return built ? std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) : std::string();
}
}

std::string BundleFixtureFilePath(const BundleFixtureOptions& options)
{
    return "archive:/" + options.cabName + "/" + options.cabName;
}

std::string MakeBundleArchive(const BundleFixtureOptions& options)
{
    const std::string file = SerializedFileBytes(options);
    if (file.empty())
        return file;
    // The web form takes just the name and the bytes; blockType, areaAtEnd and noSerializedFile
    // have no effect on it.
    if (options.web)
        return MakeWebArchive(3, {{options.cabName, file}});
    FixtureArchive archive;
    archive.blocks.push_back({file, options.blockType, false});
    archive.nodes.push_back(
        {options.cabName, 0, file.size(), options.noSerializedFile ? 0u : static_cast<uint32_t>(kArchiveNodeSerializedFile)});
    archive.areaAtEnd = options.areaAtEnd;
    return MakeCurrentArchive(archive);
}

std::vector<std::pair<std::string, std::string>> AllBundleFixtures()
{
    std::vector<std::pair<std::string, std::string>> fixtures;
    BundleFixtureOptions stored;
    fixtures.push_back({"bundle_stored", MakeBundleArchive(stored)});
    BundleFixtureOptions lz4;
    lz4.blockType = 2;
    // Added to the default Stone.txt, so this bundle holds two text assets, at path IDs 2 and 3.
    lz4.assets.push_back({"Assets/Text/Moss.txt", "moss"});
    fixtures.push_back({"bundle_lz4", MakeBundleArchive(lz4)});
    BundleFixtureOptions web;
    web.web = true;
    fixtures.push_back({"bundle_web", MakeBundleArchive(web)});
    BundleFixtureOptions bare;
    bare.typeTrees = false;
    bare.dependencies = {"ground"};
    fixtures.push_back({"bundle_without_trees", MakeBundleArchive(bare)});
    return fixtures;
}
