/*
 * Drives the Substance linker and engine through their C interface and checks error codes, image
 * sizes and exact output bytes. A typical test pushes an assembly text into a KitLinker, builds a
 * KitEngine from that linker, pushes the identifiers of the wanted outputs, computes, and reads
 * the results by identifier. KitRun takes the assembly and the wanted outputs in one step. Linker
 * settings, such as a constant input or an output selection, are made before the engine is built
 * from that linker. The list of renumbered identifiers and the compute counter do not belong to
 * one object, so tests check them against a known start.
 */
#include "Platform/Substance/substance.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/Platform/Substance/SubstanceKitTestSupport.h"

namespace
{
// The expected bytes below depend on these numbers. The two components of $outputsize are powers
// of two, so 3 3 gives 2^3 = 8 pixels a side. Output 100 takes its colour from input 10 through
// @tint, while 101 and 102 do not read the tint.
const char kSolidAssembly[] =
    "kpkg 1\n"
    "# one solid output tinted by an input\n"
    "graph Solid\n"
    "input 10 tint 3 0.25 0.5 0.75 1\n"
    "input 11 $outputsize 8 3 3\n"
    "input 12 $randomseed 4 0\n"
    "output 100 diffuse solid @tint\n"
    "output 101 pattern checker 0,0,0,1 1,1,1,1 2\n"
    "output 102 grain noise 4\n"
    "end\n";

TEST(SubstanceKitTests, LinkerContextAcceptsOnlyItsVersionAndPlatform)
{
    struct Case
    {
        uint32_t version, platform;
        int expected;
    };
    // One row passes, one changes the version alone, one the platform alone, and the last changes
    // both. A mismatch in either number gives the same BadVersion code.
    const Case cases[] = {{65537, 27, Substance_Error_None}, {65536, 27, Substance_Error_BadVersion},
        {65537, 26, Substance_Error_BadVersion}, {0, 0, Substance_Error_BadVersion}};
    for (const Case& c : cases)
    {
        SubstanceLinkerContext* context = nullptr;
        EXPECT_EQ(c.expected, substanceLinkerContextInit(&context, c.version, c.platform)) << c.version << " " << c.platform;
        // Only the accepted row has a context to use and release; for the others the pointer is
        // not touched again.
        if (c.expected == 0)
        {
            // The callback slot is checked by number: 3 is refused and 4 is accepted, although
            // both calls pass a null function.
            EXPECT_NE(0, substanceLinkerContextSetCallback(context, 3, nullptr));
            EXPECT_EQ(0, substanceLinkerContextSetCallback(context, 4, nullptr));
            EXPECT_EQ(0, substanceLinkerContextRelease(context));
        }
    }
}

TEST(SubstanceKitTests, AssemblyParseErrorsGiveTheAssemblyCode)
{
    // The rows after the header checks are kept small so that one rule fails at a time. For
    // example, type 3 takes four components, as tint shows above, and the sixth row gives it two.
    const char* const bad[] = {
        "",                                                  // no header
        "kpkg 2\n",                                          // unknown version
        "kpkg 1\ngraph A\n",                                 // graph never ends
        "kpkg 1\ninput 1 a 0 1\n",                           // input outside a graph
        "kpkg 1\ngraph A\ninput 1 a 6\nend\n",               // unsupported kit type
        "kpkg 1\ngraph A\ninput 1 a 3 1 2\nend\n",           // too few components
        "kpkg 1\ngraph A\noutput 1 o solid @missing\nend\n", // unknown input
        "kpkg 1\ngraph A\noutput 1 o swirl 1\nend\n",        // unknown generator
        "kpkg 1\ngraph A\noutput x o solid 1,1,1,1\nend\n",  // bad identifier
        "kpkg 1\nshuffle 1 0 0 0\n",                         // binary lines are not assembly
    };
    for (const char* text : bad)
    {
        // A new linker for each text keeps what one failed push left behind from deciding the next
        // result.
        KitLinker linker;
        EXPECT_EQ(Substance_Error_BadAssembly, substanceLinkerHandlePushAssemblyMemory(linker.handle, text, strlen(text)))
            << text;
    }
}

TEST(SubstanceKitTests, SolidOutputGivesTruncatedRoundedBytesEverywhere)
{
    // The third field is the number of levels wanted. With 1 the result holds the 8 × 8 level
    // alone, which is 256 bytes at four bytes a pixel.
    KitRun run(kSolidAssembly, {{100, Substance_PF_RGBA, 1}});
    ASSERT_EQ(1u, run.results.size());
    const KitResult& result = run.results.begin()->second;
    EXPECT_EQ(8, result.width);
    EXPECT_EQ(8, result.height);
    ASSERT_EQ(8u * 8u * 4u, result.bytes.size());
    for (size_t i = 0; i < result.bytes.size(); i += 4)
    {
        // Each component is scaled by 255, has a half added and is cut to a whole number: 0.25
        // gives 63.75 + 0.5 = 64.25, so 64; 0.5 gives 128.0, so 128; 0.75 gives 191.25 + 0.5 =
        // 191.75, so 191.
        ASSERT_EQ(64, result.bytes[i]);
        ASSERT_EQ(128, result.bytes[i + 1]);
        ASSERT_EQ(191, result.bytes[i + 2]);
        ASSERT_EQ(255, result.bytes[i + 3]);
    }
}

TEST(SubstanceKitTests, NotANumberAndInfinitiesGiveTheirClampedBytes)
{
    // A NaN compares false with every number, so the outcome of a clamp depends on how its
    // comparisons are written. This colour fixes the outcome: NaN of either sign becomes 0,
    // positive infinity 255 and negative infinity 0.
    const char assembly[] = "kpkg 1\n"
                            "graph Odd\n"
                            "input 11 $outputsize 8 2 2\n"
                            "output 100 odd solid nan,inf,-inf,-nan\n"
                            "end\n";
    KitRun run(assembly, {{100, Substance_PF_RGBA, 1}});
    ASSERT_EQ(1u, run.results.size());
    const std::vector<uint8_t>& bytes = run.results.begin()->second.bytes;
    ASSERT_EQ(4u * 4u * 4u, bytes.size());
    for (size_t i = 0; i < bytes.size(); i += 4)
    {
        ASSERT_EQ(0, bytes[i]);
        ASSERT_EQ(255, bytes[i + 1]);
        ASSERT_EQ(0, bytes[i + 2]);
        ASSERT_EQ(0, bytes[i + 3]);
    }
}

TEST(SubstanceKitTests, MipsAreBoxFilteredDownToOnePixel)
{
    // A level count of 0 asks for the whole chain, here 8, 4, 2 and 1 pixels a side.
    KitRun run(kSolidAssembly, {{101, Substance_PF_RGBA, 0}});
    const KitResult& result = run.results.begin()->second;
    ASSERT_EQ(4, result.mipmapCount);
    // 8×8 + 4×4 + 2×2 + 1×1 pixels; a 2-cell checker averages to mid grey at 2×2.
    ASSERT_EQ((64u + 16u + 4u + 1u) * 4u, result.bytes.size());
    // Levels lie one after another, largest first, so the 2 × 2 level starts after 80 pixels, at
    // byte 320. Two cells across 8 pixels are 4 pixels each, so at this level a cell is exactly
    // one pixel and still pure black or white.
    const size_t twoByTwo = (64 + 16) * 4;
    EXPECT_EQ(0, result.bytes[0]);
    EXPECT_EQ(0, result.bytes[twoByTwo]);
    EXPECT_EQ(255, result.bytes[twoByTwo + 4]);
    // Sixteen bytes further, at 336, is the single pixel of the last level: two blacks and two
    // whites average to 127.5, which rounds to 128.
    EXPECT_EQ(128, result.bytes[twoByTwo + 16]);
}

TEST(SubstanceKitTests, LinkingReportsRenumberedIdentifiersOfARepeatedPush)
{
    KitLinker linker;
    // The size is passed without the array's closing null, which is not part of the text.
    ASSERT_EQ(0, substanceLinkerHandlePushAssemblyMemory(linker.handle, kSolidAssembly, sizeof(kSolidAssembly) - 1));
    EXPECT_TRUE(KitLinker::changes.empty());
    // The second copy brings the same identifiers again. The push still succeeds, and the
    // collisions are settled by giving new numbers and reporting them through the callback.
    ASSERT_EQ(0, substanceLinkerHandlePushAssemblyMemory(linker.handle, kSolidAssembly, sizeof(kSolidAssembly) - 1));
    // Three outputs (kind 0) and three inputs (kind 1) of the second copy move.
    ASSERT_EQ(6u, KitLinker::changes.size());
    std::map<uint32_t, uint32_t> kinds;
    for (const KitLinker::Change& change : KitLinker::changes)
    {
        ++kinds[change.kind];
        EXPECT_NE(change.oldIdentifier, change.newIdentifier);
    }
    EXPECT_EQ(3u, kinds[0]);
    EXPECT_EQ(3u, kinds[1]);
    // Outputs are reported before inputs or at least start the list: the first entry is output
    // 100.
    EXPECT_EQ(100u, KitLinker::changes[0].oldIdentifier);
}

TEST(SubstanceKitTests, ShuffleLevelsInvertAndMoveChannels)
{
    // ARGB-style slots: red into slot 1, alpha (inverted through levels) into slot 0.
    SubstanceShuffleDesc desc = {};
    // A channel entry names the source output, the source channel and the levels that 0 and 1 map
    // to. Alpha is 1 here, so levels 1 to 0 give 1 + 1 × (0 − 1) = 0, while levels 0 to 1 leave a
    // value as it was.
    desc.channels[0] = {100, 3, 1.0f, 0.0f};
    desc.channels[1] = {100, 0, 0.0f, 1.0f};
    desc.channels[2] = {100, 1, 0.0f, 1.0f};
    desc.channels[3] = {100, 2, 0.0f, 1.0f};
    desc.useLevels = 1;
    KitRun run(kSolidAssembly, {{100, Substance_PF_RGBA, 1, &desc}});
    const std::vector<uint8_t>& bytes = run.results.begin()->second.bytes;
    EXPECT_EQ(0, bytes[0]);
    EXPECT_EQ(64, bytes[1]);
    EXPECT_EQ(128, bytes[2]);
    EXPECT_EQ(191, bytes[3]);
}

TEST(SubstanceKitTests, ConstantInputsLeaveTheEngineInputList)
{
    KitLinker linker;
    ASSERT_EQ(0, substanceLinkerHandlePushAssemblyMemory(linker.handle, kSolidAssembly, sizeof(kSolidAssembly) - 1));
    const int32_t size[4] = {2, 1, 0, 0};
    // The constant is set while only the linker exists; the engine built below then has no input
    // 11 to offer.
    EXPECT_EQ(0, substanceLinkerHandleSetConstantInput(linker.handle, 11, size));
    const int32_t none[4] = {};
    EXPECT_EQ(Substance_Error_UnknownIdentifier, substanceLinkerHandleSetConstantInput(linker.handle, 999, none));
    // Input 10 is the four-float tint, and this call takes whole numbers, so the type is refused
    // even though the identifier exists.
    EXPECT_EQ(Substance_Error_BadInputType, substanceLinkerHandleSetConstantInput(linker.handle, 10, none));
    KitEngine engine(linker);
    std::vector<uint32_t> identifiers;
    SubstanceInputDesc desc;
    // The first index past the last input returns an error, which ends the loop without a separate
    // count.
    for (uint32_t i = 0; substanceHandleGetInputDesc(engine.handle, i, &desc) == 0; ++i)
        identifiers.push_back(desc.identifier);
    EXPECT_EQ((std::vector<uint32_t>{10, 12}), identifiers);
    uint32_t output = 100;
    ASSERT_EQ(0, substanceHandlePushOutputs(engine.handle, kSubstanceOutputsPush, &output, 1));
    ASSERT_EQ(0, substanceHandleCompute(engine.handle, 0));
    // The constant 2, 1 replaces the assembly's 3, 3: 2^2 = 4 pixels wide and 2^1 = 2 high.
    EXPECT_EQ(4, engine.results[100].width);
    EXPECT_EQ(2, engine.results[100].height);
}

TEST(SubstanceKitTests, SelectionModesAndUnknownIdentifiers)
{
    KitLinker linker;
    ASSERT_EQ(0, substanceLinkerHandlePushAssemblyMemory(linker.handle, kSolidAssembly, sizeof(kSolidAssembly) - 1));
    EXPECT_EQ(0, substanceLinkerHandleSelectOutputs(linker.handle, Substance_Linker_Select_UnselectAll, 0));
    // The failed selection of 555 must not disturb the linker, since 101 is selected right after
    // it and has to work.
    EXPECT_EQ(Substance_Error_UnknownIdentifier,
        substanceLinkerHandleSelectOutputs(linker.handle, Substance_Linker_Select_Select, 555));
    EXPECT_EQ(0, substanceLinkerHandleSelectOutputs(linker.handle, Substance_Linker_Select_Select, 101));
    KitEngine engine(linker);
    uint32_t unselected = 100, selected = 101;
    // An output left unselected is not known to the engine at all, so pushing it fails as an
    // unknown identifier, not as a disabled one.
    EXPECT_EQ(Substance_Error_UnknownIdentifier,
        substanceHandlePushOutputs(engine.handle, kSubstanceOutputsPush, &unselected, 1));
    EXPECT_EQ(0, substanceHandlePushOutputs(engine.handle, kSubstanceOutputsPush, &selected, 1));
}

TEST(SubstanceKitTests, SetInputChecksTypeAndHintsChangeNothing)
{
    KitLinker linker;
    ASSERT_EQ(0, substanceLinkerHandlePushAssemblyMemory(linker.handle, kSolidAssembly, sizeof(kSolidAssembly) - 1));
    KitEngine engine(linker);
    const float red[4] = {1, 0, 0, 1};
    // The engine addresses inputs by index, not by identifier: 0 is the tint, the first input
    // line, and 9 lies past the three inputs.
    EXPECT_EQ(Substance_Error_BadInputType, substanceHandleSetInput(engine.handle, 0, 0, Substance_IType_Float3, red));
    EXPECT_EQ(Substance_Error_IndexOutOfRange, substanceHandleSetInput(engine.handle, 0, 9, Substance_IType_Float4, red));
    // A hint carries no value, so null is accepted here, and the computation below must still see
    // the default red of 0.25, which is byte 64.
    EXPECT_EQ(0, substanceHandleSetInput(engine.handle, kSubstanceInputHint, 0, Substance_IType_Float4, nullptr));
    uint32_t output = 100;
    ASSERT_EQ(0, substanceHandlePushOutputs(engine.handle, kSubstanceOutputsPush, &output, 1));
    ASSERT_EQ(0, substanceHandleCompute(engine.handle, 0));
    EXPECT_EQ(64, engine.results[100].bytes[0]);
    ASSERT_EQ(0, substanceHandleSetInput(engine.handle, 0, 0, Substance_IType_Float4, red));
    // The output is pushed again before the second computation, so the test does not rely on a
    // push outlasting the first.
    ASSERT_EQ(0, substanceHandlePushOutputs(engine.handle, kSubstanceOutputsPush, &output, 1));
    ASSERT_EQ(0, substanceHandleCompute(engine.handle, 0));
    EXPECT_EQ(255, engine.results[100].bytes[0]);
    EXPECT_EQ(0, engine.results[100].bytes[1]);
}

TEST(SubstanceKitTests, ImageInputIsCopied)
{
    // An $outputsize of 1 1 gives 2 × 2 pixels, the size of the source image, so the copy needs no
    // scaling and can be compared byte for byte.
    const char assembly[] = "kpkg 1\ngraph Copy\ninput 1 source 5\ninput 2 $outputsize 8 1 1\n"
                            "output 3 copy image source\nend\n";
    KitLinker linker;
    ASSERT_EQ(0, substanceLinkerHandlePushAssemblyMemory(linker.handle, assembly, sizeof(assembly) - 1));
    KitEngine engine(linker);
    uint8_t pixels[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    SubstanceTextureDesc image = {};
    image.buffer = pixels;
    image.width = 2;
    image.height = 2;
    // Guards the layout of the structure: a changed field or pointer width shows here before the
    // engine reads the image through it.
    ASSERT_EQ(24u, sizeof(image));
    ASSERT_EQ(0, substanceHandleSetInput(engine.handle, 0, 0, Substance_IType_Image, &image));
    uint32_t output = 3;
    ASSERT_EQ(0, substanceHandlePushOutputs(engine.handle, kSubstanceOutputsPush, &output, 1));
    ASSERT_EQ(0, substanceHandleCompute(engine.handle, 0));
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 16), std::vector<uint8_t>(engine.results[3].bytes.begin(),
                                                              engine.results[3].bytes.begin() + 16));
}

TEST(SubstanceKitTests, BudgetBelowTheOutputsFailsTheComputation)
{
    struct Case
    {
        uint32_t budget;
        int expected;
    };
    // 8 × 8 RGBA, one level: 256 bytes.
    const Case cases[] = {{67108864, 0}, {256, 0}, {255, Substance_Error_OutOfBudget}, {1, Substance_Error_OutOfBudget},
        {0, 0}};
    for (const Case& c : cases)
    {
        KitLinker linker;
        ASSERT_EQ(0, substanceLinkerHandlePushAssemblyMemory(linker.handle, kSolidAssembly, sizeof(kSolidAssembly) - 1));
        KitEngine engine(linker);
        SubstanceHardResources resources = {};
        resources.memoryBudget = c.budget;
        ASSERT_EQ(0, substanceHandleSetResources(engine.handle, 0, &resources, nullptr, 0));
        uint32_t output = 100;
        ASSERT_EQ(0, substanceHandlePushOutputs(engine.handle, kSubstanceOutputsPush, &output, 1));
        // The budget is enforced by the computation; setting it and pushing the output succeed in
        // every row.
        EXPECT_EQ(c.expected, substanceHandleCompute(engine.handle, 0)) << c.budget;
        // A computation that runs out of budget delivers no result, not a partial one.
        EXPECT_EQ(c.expected == 0 ? 1u : 0u, engine.results.size()) << c.budget;
    }
}

TEST(SubstanceKitTests, EqualInputsGiveEqualBytes)
{
    // The noise output is the one whose bytes could differ between runs. Two separate runs for
    // each format cover both the generator and the encoder.
    for (uint32_t format : {Substance_PF_RGBA, Substance_PF_DXT1, Substance_PF_DXT5, Substance_PF_PVRTC4, Substance_PF_ETC1})
    {
        KitRun first(kSolidAssembly, {{102, format, 0}});
        KitRun second(kSolidAssembly, {{102, format, 0}});
        // Without this check two empty results would count as equal.
        ASSERT_FALSE(first.results.begin()->second.bytes.empty());
        EXPECT_EQ(first.results.begin()->second.bytes, second.results.begin()->second.bytes) << format;
    }
}

TEST(SubstanceKitTests, ComputeCounterCountsComputations)
{
    // The counter is shared by the whole process and other tests move it, so only the difference
    // is checked: one run adds exactly one.
    const uint64_t before = substanceGetComputeCount();
    KitRun run(kSolidAssembly, {{100, Substance_PF_RGBA, 1}});
    EXPECT_EQ(before + 1, substanceGetComputeCount());
}
} // namespace
