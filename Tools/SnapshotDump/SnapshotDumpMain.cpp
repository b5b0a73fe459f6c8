// snapshot-dump [--seed N] FILE: prints the run snapshot FILE as its XML
// text, decoded by the save scrambler with the snapshot seed (the setting's
// default unless --seed names another). A damaged file prints the reason and
// exits 1. The file is only read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Game/Gameplay/RunSnapshot.h"
#include "Game/Gameplay/SaveScrambler.h"

int main(int argc, char** argv)
{
    int32_t seed = RunSnapshot::kDefaultSeed;
    int first = 1;
    if (argc == 4 && std::strcmp(argv[1], "--seed") == 0)
    {
        seed = static_cast<int32_t>(std::strtol(argv[2], nullptr, 0));
        first = 3;
    }
    if (argc != first + 1)
    {
        std::fprintf(stderr, "usage: snapshot-dump [--seed N] FILE\n");
        return 2;
    }
    std::ifstream in(argv[first], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "snapshot-dump: cannot read %s\n", argv[first]);
        return 1;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto payload = SaveScrambler(seed).Decode(bytes);
    if (!payload)
    {
        std::fprintf(stderr, "snapshot-dump: %s is damaged: a checksum does not match\n", argv[first]);
        return 1;
    }
    std::fputs(SaveScrambler::BytesToText(*payload).c_str(), stdout);
    return 0;
}
