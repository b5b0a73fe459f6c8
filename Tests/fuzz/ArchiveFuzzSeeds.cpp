// Writes the seed corpora of the archive fuzz targets from the archive
// fixture maker, so no binary seeds are kept in the repository:
//   seeds_archivefuzzseeds archive_read|archive_directory|block_decompress|archive_convert <folder>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "Tests/fuzz/FuzzSeedFile.h"
#include "Tools/ArchiveFixtures/ArchiveFixtures.h"

namespace
{
// Gathers name and content pairs for the one target named on the command line, then writes each
// pair as a file in the folder. Most archive seeds are valid or break a single rule, so a mutation
// starts close to the check it should reach. Block seeds go through Claimed, which puts the
// selector and a three-byte size before the block, the layout the block fuzzer takes apart.
std::string Claimed(char selector, size_t size, const std::string& block)
{
    std::string out(1, selector);
    // Highest byte first, low 24 bits only: 2000 is stored as 00 07 D0.
    out.push_back((char)(size >> 16));
    out.push_back((char)(size >> 8));
    out.push_back((char)size);
    return out + block;
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s <target> <folder>\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const std::string folder = argv[2];
    std::vector<std::pair<std::string, std::string>> seeds;
    // Both targets take whole archives, so they share these seeds; only the convert target skips
    // fixtures above 65536 bytes.
    if (kind == "archive_read" || kind == "archive_convert")
    {
        for (auto& fixture : AllArchiveFixtures())
        {
            // Small seeds mutate faster: cut the large ones' data short.
            if (fixture.second.size() > 65536 && kind == "archive_convert")
                continue;
            seeds.push_back(fixture);
        }
        std::vector<FixtureFile> small = {{"level0", FixtureBytes(300, 1)}, {"a.assets", "x"}};
        seeds.emplace_back("web-small", MakeWebArchive(3, small));
        seeds.emplace_back("raw-small", MakeRawArchive(small));
        seeds.emplace_back("old-small", MakeOldArchive(small, 3));
        // Blocks that claim more than the nodes hold, and node paths the reader refuses.
        const std::string data = FixtureBytes(300, 2);
        FixtureArchive lying;
        lying.blocks = {{data, 2, false, 0xFFFFFFFFu}};
        lying.nodes = {{"level0", 0, data.size(), 4}};
        seeds.emplace_back("lz4-claims-4gb", MakeCurrentArchive(lying));
        // The nodes are kept from above and still cover 300 bytes, so this block claims 1700 more
        // than they hold.
        lying.blocks = {{data, 2, false, 2000}};
        seeds.emplace_back("lz4-claims-past-nodes", MakeCurrentArchive(lying));
        lying.blocks = {{data, 1, false, 0xFFFFFFFFu}};
        seeds.emplace_back("lzma-claims-4gb", MakeCurrentArchive(lying));
        const char* const badPaths[] = {"..", "a/../../b", "/etc/passwd", ""};
        for (size_t i = 0; i < std::size(badPaths); ++i)
        {
            FixtureArchive badPath;
            badPath.blocks = {{data, 0, false}};
            badPath.nodes = {{badPaths[i], 0, data.size(), 0}};
            // The index names the seed because the paths themselves, with slashes or empty, would
            // not do as file names.
            seeds.emplace_back("node-path-" + std::to_string(i), MakeCurrentArchive(badPath));
        }
        FixtureArchive twice;
        twice.blocks = {{data, 0, false}};
        // The ranges 0 to 99 and 100 to 299 fill the block without overlap, which leaves the
        // repeated path as the only oddity.
        twice.nodes = {{"a", 0, 100, 0}, {"a", 100, 200, 0}};
        seeds.emplace_back("node-path-twice", MakeCurrentArchive(twice));
        FixtureArchive wrapping;
        wrapping.blocks = {{data.substr(0, 8), 0, false}};
        // The offset is 2^64 - 4, so adding the size 8 wraps to 4. That lies inside the 8-byte
        // block, and a bounds check on the plain sum would accept it.
        wrapping.nodes = {{"a", 0xFFFFFFFFFFFFFFFCull, 8, 0}};
        seeds.emplace_back("node-wraps", MakeCurrentArchive(wrapping));
    }
    else if (kind == "archive_directory")
    {
        seeds.emplace_back("two", MakeOlderDirectory({{"level0", "abc"}, {"x.assets", "defg"}}));
        seeds.emplace_back("empty", MakeOlderDirectory({}));
    }
    else if (kind == "block_decompress")
    {
        std::string data = FixtureBytes(2000, 3);
        // Bit 0 of the selector set means LZ4, clear means LZMA.
        seeds.emplace_back("lz4", Claimed(1, data.size(), Lz4Compress(data)));
        seeds.emplace_back("lzma", Claimed(0, data.size(), LzmaRawCompress(data)));
        // Blocks claiming far more than they give.
        seeds.emplace_back("lz4-claims-more", Claimed(1, 0xFFFFFF, Lz4Compress(data)));
        // 0xFFFFFF is the largest size three bytes can carry, against 2000 bytes of real data.
        seeds.emplace_back("lzma-claims-more", Claimed(0, 0xFFFFFF, LzmaRawCompress(data)));
        // Selector 2 keeps bit 0 clear for LZMA and sets bit 1, which opens the stream state with
        // an unknown size. Bytes 5 to 12 of the LZMA-alone form are its size field; cutting them
        // leaves the 5 property bytes followed directly by the stream.
        seeds.emplace_back("lzma-unknown", Claimed(2, data.size(), LzmaAloneCompress(data).substr(0, 5) +
                                                                       LzmaAloneCompress(data).substr(13)));
    }
    else
    {
        fprintf(stderr, "unknown target %s\n", kind.c_str());
        return 2;
    }
    for (const auto& seed : seeds)
    {
        // The first failed write ends the run with exit code 1, and the seeds after it are not
        // written.
        if (!fuzzseeds::WriteSeed(folder + "/" + seed.first, seed.second))
            return 1;
    }
    return 0;
}
