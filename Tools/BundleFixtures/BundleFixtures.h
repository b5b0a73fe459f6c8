#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Asset-bundle archives made in memory for tests and fuzz seeds: one
// serialized file (node "CAB-<name>") holding an AssetBundle and text
// assets, packed in the current archive layout or as "KemraWeb".
// Needs the persistent manager and the class list registered.

struct BundleFixtureAsset
{
    // The container key, e.g. "Assets/Text/Stone.txt".
    std::string path;
    std::string text;
};

struct BundleFixtureOptions
{
    std::string cabName = "CAB-00ff";
    // The bundle's m_AssetBundleName.
    std::string bundleName = "stones";
    std::vector<std::string> dependencies;
    std::vector<BundleFixtureAsset> assets = {{"Assets/Text/Stone.txt", "stone"}};
    // No AssetBundle object at all, or one at path ID 2 instead of 1.
    bool withBundleObject = true;
    int64_t bundlePathID = 1;
    uint32_t runtimeCompatibility = 1;
    // Without type trees the stored type hashes are compared; a stale hash
    // makes the TextAsset's differ from the running one (16 zero bytes here).
    bool typeTrees = true;
    bool staleTypeHash = false;
    bool sceneBundle = false;
    // 0 stored, 2 LZ4; `web` writes the older "KemraWeb" form instead.
    int blockType = 0;
    bool web = false;
    // The directory area before the data, as a download streams best.
    bool areaAtEnd = false;
    // No serialized-file flag on the node.
    bool noSerializedFile = false;
};

// The archive path of a node: "archive:/<cab>/<cab>".
std::string BundleFixtureFilePath(const BundleFixtureOptions& options);
// The archive bytes; empty when the serialized file cannot be made.
std::string MakeBundleArchive(const BundleFixtureOptions& options);
// Named fixtures for the fuzz seeds.
std::vector<std::pair<std::string, std::string>> AllBundleFixtures();
