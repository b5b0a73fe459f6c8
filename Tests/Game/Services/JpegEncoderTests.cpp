/*
 * Encodes small computed pictures with JpegEncoder and checks the bytes at three depths: the
 * marker segments, the Huffman-coded blocks and the picture libjpeg decodes from the file.
 * EncodeImage covers the way from a pixel function through a texture to a copy of the file's
 * bytes. Segments finds the headers and the start of the scan, and ScanReader builds on it to
 * recover the quantized coefficients, so blocks can be compared exactly, without the rounding of a
 * full decode. libjpeg serves as the independent judge, and its warnings are counted because it
 * can recover from damage without failing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Game/Services/JpegEncoder.h"
#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/rendering/Textures.h"
#include "Tests/Game/Services/ServicesFixture.h"
#include "Tests/Support/LogCapture.h"

namespace services
{
namespace
{
using Bytes = std::vector<uint8_t>;
using Pixel = std::function<KemraEngine::Color(int x, int row)>;

constexpr double kPi = 3.14159265358979323846;

// Takes a level from 0 to 255. Equal channels leave the colour components neutral, so whatever
// detail a grey picture has lands in the Y blocks.
KemraEngine::Color Grey(float level)
{
    return KemraEngine::Color{level / 255.0f, level / 255.0f, level / 255.0f, 1.0f};
}

// A texture whose pixel at column x and picture row `row` (0 at the top, as
// the file stores it) is `pixel(x, row)`.
KemraEngine::Texture2D* NewTexture(int width, int height, const Pixel& pixel)
{
    KemraEngine::Texture2D* texture = KemraEngine::Texture2D::New(width, height);
    covane::Array* colours = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Color"), width * height);
    auto* values = reinterpret_cast<KemraEngine::Color*>(covane::ArrayElements(colours));
    // The texture's row 0 is at the bottom and the picture's at the top, so rows are mirrored:
    // with a height of 8, y = 0 is filled from picture row 7.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            values[y * width + x] = pixel(x, height - 1 - y);
    texture->SetPixelsAll(colours);
    texture->ApplyAll();
    return texture;
}

Bytes ToBytes(covane::Array* array)
{
    const auto* first = reinterpret_cast<const uint8_t*>(covane::ArrayElements(array));
    // Copies the bytes, so the result no longer depends on the script array.
    return Bytes(first, first + covane::ArrayLength(array));
}

Bytes Encode(KemraEngine::Texture2D* texture, float quality)
{
    JpegEncoder* encoder = JpegEncoder::New(texture, quality);
    // Encode has to run before GetBytes, which otherwise has no file to give. The texture stays
    // the caller's to destroy.
    encoder->Encode();
    return ToBytes(encoder->GetBytes());
}

Bytes EncodeImage(int width, int height, float quality, const Pixel& pixel)
{
    KemraEngine::Texture2D* texture = NewTexture(width, height, pixel);
    Bytes file = Encode(texture, quality);
    KemraEngine::Object::DestroyImmediateNow(texture);
    return file;
}

// The length counts its own two bytes but not the two of the marker, as JPEG defines it.
struct Segment
{
    int marker;
    size_t offset;  // of the length field
    int length;
};

// The marker segments before the scan, in file order, and where the scan's
// data starts.
std::vector<Segment> Segments(const Bytes& file, size_t* scanStart)
{
    std::vector<Segment> segments;
    // Starts behind the two bytes of the start-of-image marker, which has no length field.
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF)
    {
        const Segment segment{file[at + 1], at + 2, (file[at + 2] << 8) | file[at + 3]};
        segments.push_back(segment);
        // Steps over the marker and the segment: the first one at 2 with length 16 puts the next
        // at 20. The scan header ends the walk, because the coded data behind it carries no
        // length.
        at += 2 + static_cast<size_t>(segment.length);
        if (segment.marker == 0xDA)
            break;
    }
    *scanStart = at;
    return segments;
}

// One coded block as a baseline decoder reads it: the symbols in order (the
// DC category first) and the coefficients in zig-zag order.
struct CodedBlock
{
    std::vector<int> acSymbols;
    int dcCategory = 0;
    // Quantized values as stored. Entry 0 is the difference from the previous block of the same
    // component, as baseline JPEG codes it; it is not summed up here.
    int coefficients[64] = {};
};

struct Scan
{
    std::vector<CodedBlock> blocks;  // Y, Cb, Cr of each block position
    // Counts the bits the blocks consumed, without the padding at the end. dataBytes leaves out
    // the stuffed zeros, so the two can be compared directly.
    size_t bitsUsed = 0;
    size_t stuffedZeros = 0;
    size_t dataBytes = 0;
};

// Reads the scan with the Huffman tables of the file's own DHT segment.
class ScanReader
{
public:
    explicit ScanReader(const Bytes& file) : m_File(file)
    {
        size_t start = 0;
        for (const Segment& segment : Segments(file, &start))
        {
            if (segment.marker == 0xC4)
                ReadTables(segment);
            if (segment.marker == 0xC0)
            {
                // Behind the two length bytes comes one byte of sample precision, then height and
                // width, high byte first.
                m_Height = (file[segment.offset + 3] << 8) | file[segment.offset + 4];
                m_Width = (file[segment.offset + 5] << 8) | file[segment.offset + 6];
            }
        }
        // Unstuff up to the end-of-image marker.
        for (size_t at = start; at + 1 < file.size(); ++at)
        {
            // Inside coded data an 0xFF byte is followed by a zero, so 0xFF 0xD9 can only be the
            // end marker.
            if (file[at] == 0xFF && file[at + 1] == 0xD9)
                break;
            m_Data.push_back(file[at]);
            // Keeps the 0xFF and drops the zero behind it, so FF 00 in the file becomes a single
            // FF in m_Data.
            if (file[at] == 0xFF && file[at + 1] == 0x00)
            {
                ++at;
                ++m_Scan.stuffedZeros;
            }
        }
        m_Scan.dataBytes = m_Data.size();
    }

    Scan Read()
    {
        // Sizes are rounded up to whole blocks: 9 by 9 gives 2 x 2 = 4. Y uses tables 0, Cb and Cr
        // tables 1. Call Read once per reader, since the bit position and the collected blocks
        // carry on from the last call.
        const int blocks = ((m_Width + 7) / 8) * ((m_Height + 7) / 8);
        for (int b = 0; b < blocks; ++b)
            for (int component = 0; component < 3; ++component)
                m_Scan.blocks.push_back(ReadBlock(component == 0 ? 0 : 1));
        m_Scan.bitsUsed = m_Bit;
        return m_Scan;
    }

private:
    using Table = std::map<std::pair<int, int>, int>;  // (length, code) -> symbol

    void ReadTables(const Segment& segment)
    {
        size_t at = segment.offset + 2;
        const size_t end = segment.offset + static_cast<size_t>(segment.length);
        while (at < end)
        {
            // The high half of this byte is 0 for DC and 1 for AC, the low half is the table's
            // number. ReadBlock therefore finds DC under 0 or 1 and AC under 0x10 or 0x11. One
            // segment can hold several tables, hence the loop.
            const int classAndId = m_File[at++];
            int counts[17] = {};
            for (int k = 1; k <= 16; ++k)
                counts[k] = m_File[at++];
            Table& table = m_Tables[classAndId];
            // Codes are not stored but follow from the counts: they go up by one within a length
            // and double when the length grows. With no code of length 1 and two of length 2,
            // those are 00 and 01, and the first of length 3 is 100.
            int code = 0;
            for (int k = 1; k <= 16; ++k)
            {
                for (int j = 0; j < counts[k]; ++j)
                    table[{k, code++}] = m_File[at++];
                code *= 2;
            }
        }
    }

    int Bit()
    {
        if (m_Bit / 8 >= m_Data.size())
            throw std::runtime_error("the scan ended inside a block");
        // Bits are taken from the highest of each byte downwards.
        const int bit = (m_Data[m_Bit / 8] >> (7 - m_Bit % 8)) & 1;
        ++m_Bit;
        return bit;
    }
    int Symbol(const Table& table)
    {
        // The length is part of the key because 0 and 00 have the same numeric value but are
        // different codes.
        int code = 0;
        for (int length = 1; length <= 16; ++length)
        {
            code = code * 2 + Bit();
            const auto found = table.find({length, code});
            if (found != table.end())
                return found->second;
        }
        throw std::runtime_error("no Huffman code matches");
    }
    int Magnitude(int category)
    {
        if (category == 0)
            return 0;
        int value = 0;
        for (int i = 0; i < category; ++i)
            value = value * 2 + Bit();
        // JPEG's signed form: a leading 0 bit marks a negative value. In category 3 the bits 101
        // give 5, while 010 is 2, below 4, and becomes 2 - 8 + 1 = -5.
        return value < (1 << (category - 1)) ? value - (1 << category) + 1 : value;
    }
    CodedBlock ReadBlock(int tables)
    {
        CodedBlock block;
        block.dcCategory = Symbol(m_Tables[tables]);
        block.coefficients[0] = Magnitude(block.dcCategory);
        // k is the zig-zag index of the next coefficient. Symbol 0x00 ends the block and 0xF0
        // skips 16 zeros; otherwise the high half is the number of zeros to skip and the low half
        // the category, so 0x42 skips four and reads two bits. A block whose last value is entry
        // 63 ends through the loop condition, without an end symbol.
        for (int k = 1; k < 64;)
        {
            const int symbol = Symbol(m_Tables[0x10 | tables]);
            block.acSymbols.push_back(symbol);
            if (symbol == 0x00)
                break;
            if (symbol == 0xF0)
            {
                k += 16;
                continue;
            }
            k += symbol >> 4;
            block.coefficients[k] = Magnitude(symbol & 15);
            ++k;
        }
        return block;
    }

    // Read only while the constructor runs; Read itself works on the unstuffed copy in m_Data.
    const Bytes& m_File;
    std::map<int, Table> m_Tables;
    Bytes m_Data;
    size_t m_Bit = 0;
    int m_Width = 0;
    int m_Height = 0;
    Scan m_Scan;
};

// What the system's decoder makes of a file: RGB rows from the top, and its
// warnings.
struct Decoded
{
    bool ok = false;
    int width = 0;
    int height = 0;
    int warnings = 0;
    std::string lastWarning;
    Bytes rgb;
};

struct DecodeErrors
{
    // Must stay the first member: the callbacks get a pointer to this manager and cast it back to
    // the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf failed;
    Decoded* result;
};

Decoded DecodeWithLibjpeg(const Bytes& file)
{
    Decoded result;
    jpeg_decompress_struct info{};
    DecodeErrors errors{};
    errors.result = &result;
    info.err = jpeg_std_error(&errors.manager);
    // libjpeg requires that error_exit does not return, so it jumps back to the setjmp below
    // instead of letting the default handler end the process.
    errors.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<DecodeErrors*>(common->err)->failed, 1);
    };
    errors.manager.emit_message = [](j_common_ptr common, int level) {
        // Negative levels are warnings about damaged data; the others are trace messages and are
        // ignored.
        if (level >= 0)
            return;
        auto* own = reinterpret_cast<DecodeErrors*>(common->err);
        ++own->result->warnings;
        char text[JMSG_LENGTH_MAX];
        common->err->format_message(common, text);
        own->result->lastWarning = text;
    };
    jpeg_create_decompress(&info);
    // Answers 0 when first passed. A fatal error later jumps back here with 1, the decoder is
    // released and the result comes back as not ok.
    if (setjmp(errors.failed) != 0)
    {
        jpeg_destroy_decompress(&info);
        result.ok = false;
        return result;
    }
    // The decoder reads straight from these bytes, so the file has to stay alive until decoding is
    // finished.
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    result.width = static_cast<int>(info.output_width);
    result.height = static_cast<int>(info.output_height);
    result.rgb.resize(static_cast<size_t>(result.width * result.height * 3));
    while (info.output_scanline < info.output_height)
    {
        // output_scanline moves on with each row read, so the target pointer is worked out anew
        // every time and the loop ends by itself.
        JSAMPROW row = result.rgb.data() + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(result.width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    result.ok = true;
    return result;
}

std::string RaisedClass(const std::function<void()>& call, std::string* message = nullptr)
{
    try
    {
        call();
    }
    catch (const covane::ExceptionCarrier& carried)
    {
        if (message != nullptr)
            *message = covane::ExceptionGetMessage(carried.Get());
        // Gives the class name without its namespace, so tests here compare with
        // "OverflowException", not "System.OverflowException".
        return covane::ObjectGetClass(carried.Get())->name;
    }
    return "";
}

class JpegEncoderTests : public ServicesTest
{
};

TEST_F(JpegEncoderTests, QualityChoosesTheScaleFactor)
{
    KemraEngine::Texture2D* texture = NewTexture(1, 1, [](int, int) { return Grey(10.0f); });
    // Quality is held between 1 and 100, and NaN counts as the lowest. Below 50 the factor is 5000
    // / quality, cut to a whole number (30 gives 166); from 50 on it is 200 - 2 x quality (75
    // gives 50, 90 gives 20).
    const struct
    {
        float quality;
        int32_t scaleFactor;
    } cases[] = {{0.0f, 5000}, {-3.0f, 5000}, {std::nanf(""), 5000}, {1.0f, 5000}, {30.0f, 166}, {50.0f, 100},
        {75.0f, 50}, {90.0f, 20}, {100.0f, 0}, {250.0f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.scaleFactor, JpegEncoder::New(texture, c.quality)->scaleFactor) << c.quality;
    KemraEngine::Object::DestroyImmediateNow(texture);
}

TEST_F(JpegEncoderTests, TheQuantizationTablesFollowTheScaleFactor)
{
    // Quality 100 makes every divisor 1; quality 0 clamps them all to 255
    // but the smallest (16 x 5000 / 100 = 800 -> 255).
    for (const float quality : {100.0f, 0.0f, 75.0f})
    {
        const Bytes file = EncodeImage(8, 8, quality, [](int, int) { return Grey(90.0f); });
        size_t scan = 0;
        const std::vector<Segment> segments = Segments(file, &scan);
        ASSERT_EQ(0xDB, segments[1].marker);
        // Each of the two tables is one id byte followed by 64 divisors. The first table's entries
        // thus start at 1, the second id is at 65 and its entries start at 66.
        const size_t tables = segments[1].offset + 2;
        for (int i = 0; i < 64; ++i)
        {
            const int y = file[tables + 1 + static_cast<size_t>(i)];
            const int uv = file[tables + 66 + static_cast<size_t>(i)];
            if (quality == 100.0f)
            {
                EXPECT_EQ(1, y) << i;
                EXPECT_EQ(1, uv) << i;
            }
            else if (quality == 0.0f)
            {
                EXPECT_EQ(255, y) << i;
                EXPECT_EQ(255, uv) << i;
            }
        }
        if (quality == 75.0f)
        {
            // Zig-zag order: entry 0 is (0, 0), entry 1 (0, 1), entry 2 (1, 0).
            EXPECT_EQ(8, file[tables + 1]);    // floor((16 x 50 + 50) / 100)
            EXPECT_EQ(6, file[tables + 2]);    // 11
            EXPECT_EQ(6, file[tables + 3]);    // 12
            EXPECT_EQ(50, file[tables + 64]);  // 99
            EXPECT_EQ(9, file[tables + 66]);   // 17
        }
    }
}

TEST_F(JpegEncoderTests, AWhiteTextureIsAJfifFileWithItsSegmentsInOrder)
{
    const Bytes file = EncodeImage(16, 8, 75.0f, [](int, int) { return Grey(255.0f); });
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ((Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}), Bytes(file.begin(), file.begin() + 6));
    EXPECT_EQ((Bytes{0xFF, 0xD9}), Bytes(file.end() - 2, file.end()));
    size_t scan = 0;
    const std::vector<Segment> segments = Segments(file, &scan);
    // The lengths follow from the contents: 132 = 2 + 2 x 65 for two divisor tables, 17 = 8 + 3 x
    // 3 and 12 = 6 + 2 x 3 for three components, and 418 = 2 + 4 x 17 + 348 for four Huffman
    // tables with 348 symbols together.
    const std::vector<std::pair<int, int>> expected = {{0xE0, 16}, {0xDB, 132}, {0xC0, 17}, {0xC4, 418}, {0xDA, 12}};
    ASSERT_EQ(expected.size(), segments.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, segments[i].marker) << i;
        EXPECT_EQ(expected[i].second, segments[i].length) << i;
    }
    const size_t app0 = segments[0].offset + 2;
    EXPECT_EQ((Bytes{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}), Bytes(file.begin() + static_cast<long>(app0),
        file.begin() + static_cast<long>(app0) + 14));
    // Eight bits per sample, height 8, width 16, three components. Sampling 0x11 for each means
    // the colour components are not reduced, so every block position has one block of Y, Cb and
    // Cr.
    const size_t frame = segments[2].offset + 2;
    EXPECT_EQ((Bytes{8, 0, 8, 0, 16, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}), Bytes(file.begin() + static_cast<long>(frame),
        file.begin() + static_cast<long>(frame) + 15));
    // Y is bound to tables 0 and both colour components to tables 1, the same choice ScanReader
    // makes. 0 and 63 say that one scan carries whole blocks.
    const size_t sos = segments[4].offset + 2;
    EXPECT_EQ((Bytes{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}), Bytes(file.begin() + static_cast<long>(sos),
        file.begin() + static_cast<long>(sos) + 10));
}

TEST_F(JpegEncoderTests, TheHuffmanTablesCodeEverySymbolOnce)
{
    const Bytes file = EncodeImage(8, 8, 75.0f, [](int, int) { return Grey(1.0f); });
    size_t scan = 0;
    const Segment dht = Segments(file, &scan)[3];
    size_t at = dht.offset + 2;
    // DC tables hold the categories 0 to 11. AC tables hold 16 run lengths times 10 sizes plus the
    // end of block and the run of 16 zeros, which makes 162.
    const int expectedSymbols[] = {12, 162, 12, 162};
    for (const int expectedCount : expectedSymbols)
    {
        ++at;
        int total = 0;
        for (int k = 0; k < 16; ++k)
            total += file[at++];
        ASSERT_EQ(expectedCount, total);
        std::vector<int> symbols(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + total);
        at += static_cast<size_t>(total);
        // The file lists symbols by code length, so both lists are sorted before comparing. Equal
        // lists then mean that none is missing or there twice.
        std::sort(symbols.begin(), symbols.end());
        std::vector<int> wanted;
        if (total == 12)
            for (int s = 0; s < 12; ++s)
                wanted.push_back(s);
        else
        {
            wanted = {0x00, 0xF0};
            for (int run = 0; run < 16; ++run)
                for (int size = 1; size <= 10; ++size)
                    wanted.push_back(run * 16 + size);
            std::sort(wanted.begin(), wanted.end());
        }
        EXPECT_EQ(wanted, symbols);
    }
}

TEST_F(JpegEncoderTests, OnePixelFillsOneBlockAndNineByNineRepeatsTheEdgesInFourBlocks)
{
    // Neighbouring pixels differ in every channel, so repeating the wrong column or row would
    // change the coefficients.
    const auto pattern = [](int x, int row) {
        return KemraEngine::Color{static_cast<float>(x * 23 % 256) / 255.0f, static_cast<float>(row * 29 % 256) / 255.0f,
            static_cast<float>((x + row) * 11 % 256) / 255.0f, 1.0f};
    };
    const struct
    {
        int size;
        int blocks;
    } cases[] = {{1, 1}, {9, 4}};
    for (const auto& c : cases)
    {
        // At quality 100 every divisor is 1, so even small differences between the two pictures
        // survive quantization.
        const Bytes small = EncodeImage(c.size, c.size, 100.0f, pattern);
        // The same picture with its last column and row written out to the
        // block edge: the coded blocks must be the same.
        const int padded = c.blocks == 1 ? 8 : 16;
        const Bytes full = EncodeImage(padded, padded, 100.0f, [&](int x, int row) {
            return pattern(std::min(x, c.size - 1), std::min(row, c.size - 1));
        });
        const Scan smallScan = ScanReader(small).Read();
        const Scan fullScan = ScanReader(full).Read();
        ASSERT_EQ(static_cast<size_t>(c.blocks * 3), smallScan.blocks.size()) << c.size;
        for (size_t b = 0; b < smallScan.blocks.size(); ++b)
            for (int k = 0; k < 64; ++k)
                EXPECT_EQ(fullScan.blocks[b].coefficients[k], smallScan.blocks[b].coefficients[k]) << c.size << " " << b << " " << k;
        // The padding must not show in the header: libjpeg has to report a width of 1 or 9, not 8
        // or 16.
        const Decoded decoded = DecodeWithLibjpeg(small);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(c.size, decoded.width);
        EXPECT_EQ(0, decoded.warnings) << decoded.lastWarning;
    }
}

TEST_F(JpegEncoderTests, BlockEndsFollowTheLastNonZeroCoefficient)
{
    // A grey picture of one cosine: coefficient (6, 0) is zig-zag entry 21,
    // (7, 7) entry 63; the rest quantize to zero.
    const auto cosine = [](int u, int v, float amplitude) {
        // This is one basis function of the 8 x 8 transform around mid grey 128. JPEG subtracts
        // 128 first, so a single coefficient carries the picture. Amplitudes of 90 and 100 keep
        // the levels within 0 to 255.
        return [=](int x, int row) {
            const double value = 128.0 + amplitude * std::cos((2 * x + 1) * u * kPi / 16.0) *
                std::cos((2 * (row % 8) + 1) * v * kPi / 16.0);
            return Grey(static_cast<float>(std::round(value)));
        };
    };
    {
        const Scan flat = ScanReader(EncodeImage(8, 8, 75.0f, [](int, int) { return Grey(200.0f); })).Read();
        EXPECT_EQ(std::vector<int>{0x00}, flat.blocks[0].acSymbols) << "end of block straight after DC";
    }
    {
        const Scan run = ScanReader(EncodeImage(8, 8, 50.0f, cosine(0, 6, 90.0f))).Read();
        const CodedBlock& y = run.blocks[0];
        ASSERT_NE(0, y.coefficients[21]);
        // The category is the number of bits of the magnitude: 5 gives floor(2.32) + 1 = 3.
        const int category = static_cast<int>(std::floor(std::log2(std::abs(y.coefficients[21])))) + 1;
        // Entries 1 to 20 are zero. One 0xF0 takes 16 of them and the remaining four go into the
        // high half of the next symbol, 0x40 plus the category.
        EXPECT_EQ((std::vector<int>{0xF0, 0x40 + category, 0x00}), y.acSymbols);
    }
    {
        const Scan last = ScanReader(EncodeImage(8, 8, 50.0f, cosine(7, 7, 100.0f))).Read();
        const CodedBlock& y = last.blocks[0];
        ASSERT_NE(0, y.coefficients[63]);
        const int category = static_cast<int>(std::floor(std::log2(std::abs(y.coefficients[63])))) + 1;
        // The 62 zeros before entry 63 are three runs of 16 and 14 more, hence 0xE0 plus the
        // category.
        EXPECT_EQ((std::vector<int>{0xF0, 0xF0, 0xF0, 0xE0 + category}), y.acSymbols) << "no end of block after 63";
    }
}

TEST_F(JpegEncoderTests, AnEntropyByteOfAllOnesIsFollowedByAZeroByte)
{
    // A fixed seed gives the same noise on every run. Noise at quality 100 makes a long scan in
    // which 0xFF bytes are likely; the check on allOnes below makes sure that some occurred.
    uint32_t seed = 12345u;
    const Bytes file = EncodeImage(32, 32, 100.0f, [&](int, int) {
        seed = seed * 1664525u + 1013904223u;
        return Grey(static_cast<float>(seed >> 24));
    });
    size_t scan = 0;
    Segments(file, &scan);
    size_t allOnes = 0;
    // The bound stops short of the last two bytes, the end marker, whose 0xFF is not followed by
    // zero.
    for (size_t at = scan; at + 2 < file.size(); ++at)
        if (file[at] == 0xFF)
        {
            EXPECT_EQ(0x00, file[at + 1]) << "at " << at;
            ++allOnes;
            ++at;
        }
    EXPECT_GT(allOnes, 0u);
    const Decoded decoded = DecodeWithLibjpeg(file);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(0, decoded.warnings) << decoded.lastWarning;
}

TEST_F(JpegEncoderTests, AGradientDecodesCloseToItsSourceAndAnyViewerOpensTheFile)
{
    const int width = 64;
    const int height = 48;
    // Over 64 by 48 pixels red reaches 252, green 235, and blue falls to 82, so no channel is
    // clipped.
    const auto gradient = [](int x, int row) {
        return KemraEngine::Color{static_cast<float>(x * 4) / 255.0f, static_cast<float>(row * 5) / 255.0f,
            static_cast<float>(255 - x * 2 - row) / 255.0f, 1.0f};
    };
    const Bytes file = EncodeImage(width, height, 90.0f, gradient);
    // Leaves the file on disk so it can be opened in a viewer; the temporary stream is flushed and
    // closed at the end of the statement.
    std::ofstream(KEMRA_CHECK_JPEG_PATH, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
        static_cast<std::streamsize>(file.size()));
    const Decoded decoded = DecodeWithLibjpeg(file);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(0, decoded.warnings) << decoded.lastWarning;
    ASSERT_EQ(width, decoded.width);
    ASSERT_EQ(height, decoded.height);
    double squaredError = 0.0;
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
        {
            const KemraEngine::Color source = gradient(x, row);
            const float channels[3] = {source.r, source.g, source.b};
            for (int c = 0; c < 3; ++c)
            {
                const double difference = std::round(channels[c] * 255.0f) -
                    decoded.rgb[static_cast<size_t>((row * width + x) * 3 + c)];
                squaredError += difference * difference;
            }
        }
    const double meanSquared = squaredError / (width * height * 3);
    // 38 dB allows a mean squared error of about 10.3, roughly 3 levels per channel. The lower
    // bound on the error avoids dividing by zero for an identical picture.
    const double psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(meanSquared, 1e-12));
    EXPECT_GE(psnr, 38.0);
}

TEST_F(JpegEncoderTests, AFlatBlockDecodesToItsColour)
{
    const KemraEngine::Color colour{200.0f / 255.0f, 60.0f / 255.0f, 130.0f / 255.0f, 1.0f};
    // A flat block has no detail to lose, so a difference of one level is enough for the rounding
    // of the colour conversion and of the DC value.
    const Decoded decoded = DecodeWithLibjpeg(EncodeImage(8, 8, 75.0f, [&](int, int) { return colour; }));
    ASSERT_TRUE(decoded.ok);
    const int expected[3] = {200, 60, 130};
    for (size_t i = 0; i < decoded.rgb.size(); ++i)
        EXPECT_NEAR(expected[i % 3], decoded.rgb[i], 1) << i;
}

TEST_F(JpegEncoderTests, AScanEndingOnAByteBoundaryGetsNoPaddingByte)
{
    // Flat pictures of different levels and sizes end their scans at
    // different bit counts; among them is one that ends on a byte boundary.
    int aligned = 0;
    // The limit of three aligned scans is tested between levels, so the three sizes of a level are
    // always run together.
    for (int level = 0; level < 256 && aligned < 3; level += 7)
        for (const int size : {8, 16, 24})
        {
            // The picture is a ramp that starts at `level` on the left, rises by one per column
            // and wraps from 255 to 0.
            const Bytes file = EncodeImage(size, size, 75.0f, [&](int x, int) { return Grey(static_cast<float>((level + x) % 256)); });
            ScanReader reader(file);
            const Scan scan = reader.Read();
            const Decoded decoded = DecodeWithLibjpeg(file);
            ASSERT_TRUE(decoded.ok);
            EXPECT_EQ(0, decoded.warnings) << level << " " << size << ": " << decoded.lastWarning;
            // The coded data fills exactly the bytes before the end marker.
            EXPECT_EQ((scan.bitsUsed + 7) / 8, scan.dataBytes) << level << " " << size;
            if (scan.bitsUsed % 8 == 0)
            {
                ++aligned;
                ASSERT_GE(file.size(), 4u);
                // A needless padding byte of eight ones would be stuffed and stand as FF 00 right
                // before the end marker, at these two positions.
                EXPECT_FALSE(file[file.size() - 4] == 0xFF && file[file.size() - 3] == 0x00) << level << " " << size;
            }
        }
    EXPECT_GT(aligned, 0) << "no picture of the set ends on a byte boundary";
}

TEST_F(JpegEncoderTests, BytesAskedForBeforeEncodingAreOneZeroByteAndAnError)
{
    KemraEngine::Texture2D* texture = NewTexture(2, 2, [](int, int) { return Grey(3.0f); });
    JpegEncoder* encoder = JpegEncoder::New(texture, 75.0f);
    LogCapture log;
    EXPECT_EQ(Bytes{0}, ToBytes(encoder->GetBytes()));
    EXPECT_EQ(1u, log.CountContaining(JpegEncoder::kNotEncodedError));
    encoder->Encode();
    // The headers alone take 607 bytes with their markers, so anything above 600 shows that a real
    // file came back instead of the single zero byte.
    EXPECT_GT(ToBytes(encoder->GetBytes()).size(), 600u);
    EXPECT_EQ(nullptr, encoder->image) << "the pixels are let go after encoding";
    EXPECT_EQ("NullReferenceException", RaisedClass([&] { encoder->Encode(); })) << "a second encoding has no pixels";
    KemraEngine::Object::DestroyImmediateNow(texture);
}

TEST_F(JpegEncoderTests, AStreamLongerThanAnArrayCanHoldOverflows)
{
    JpegByteBuffer* buffer = JpegByteBuffer::New();
    buffer->WriteByte(7);
    EXPECT_EQ(Bytes{7}, ToBytes(buffer->GetAllBytes()));
    // The length is set by hand to 2^31, one more than a 32-bit array length can express, so the
    // limit is tested without writing two gigabytes.
    buffer->length = static_cast<int64_t>(INT32_MAX) + 1;
    std::string message;
    EXPECT_EQ("OverflowException", RaisedClass([&] { buffer->GetAllBytes(); }, &message));
    EXPECT_EQ(JpegByteBuffer::kOverflowText, message);
}
}
}
