// Writes the seed corpora of the type-tree fuzz targets from the stored-tree
// writer, so no binary seeds are kept in the repository:
//   make_typetree_seeds typetree_read <folder>
//   make_typetree_seeds transfer_read <folder>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Tests/fuzz/TransferFuzzSupport.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

namespace
{
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write, and
    // an error while flushing counts as failure too.
    return fclose(file) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s typetree_read|transfer_read <folder>\n", argv[0]);
        return 2;
    }
    // Has to come before the record and the tree are built, since it sets up the memory manager
    // and the type-tree registries.
    StartTransferFuzzing();
    const std::string kind = argv[1];
    const std::string folder = argv[2];
    TransferFuzzRecord record;
    TypeTree tree;
    GenerateFuzzRecordTree(record, tree);
    const std::vector<uint8_t> data = WriteFuzzRecord(record);

    // Eight selectors cover the eight entries of the FuzzTreeVersion table once each.
    for (uint8_t selector = 0; selector < 8; ++selector)
    {
        for (uint8_t options = 0; options < 4; ++options)
        {
            const bool treeSwapped = (options & 1) != 0;
            const bool dataSwapped = (options & 2) != 0;
            // A tree seed holds no record data, so the data order bit would only repeat the same
            // tree. This leaves 8 x 2 = 16 seeds for typetree_read and 8 x 4 = 32 for
            // transfer_read.
            if (kind == "typetree_read" && dataSwapped)
                continue;
            dynamic_array<uint8_t> stored(kMemDefault);
            WriteTypeTree(tree, FuzzTreeVersion(selector), treeSwapped, stored);
            std::vector<uint8_t> seed = {selector, options};
            if (kind == "transfer_read")
            {
                const uint32_t treeSize = (uint32_t)stored.size();
                // Copied in the machine's own byte order, as the read target takes it back with
                // memcpy. With the two selector bytes it makes the 6-byte header that target
                // expects.
                seed.insert(seed.end(), (const uint8_t*)&treeSize, (const uint8_t*)&treeSize + 4);
            }
            seed.insert(seed.end(), stored.begin(), stored.end());
            if (kind == "transfer_read")
            {
                // The swap works in place, so each seed gets its own copy and data stays in native
                // order for the next round.
                std::vector<uint8_t> object = data;
                if (dataSwapped && !ByteSwapObjectData(TypeTreeIterator(tree), object.data(), object.size(), false))
                    return 1;
                seed.insert(seed.end(), object.begin(), object.end());
            }
            char name[32];
            // Named by version and not by selector: selector 2 with options 1 gives "/v5_1".
            snprintf(name, sizeof(name), "/v%d_%d", FuzzTreeVersion(selector), options);
            if (!WriteFile(folder + name, seed))
            {
                fprintf(stderr, "cannot write %s%s\n", folder.c_str(), name);
                return 1;
            }
        }
    }
    return 0;
}
