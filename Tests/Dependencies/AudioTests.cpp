#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <speex/speex.h>

// The one place that compiles the Vorbis decoder; Debian ships it as a header
// holding the whole implementation.
#include <stb_vorbis.h>

TEST(StbVorbisTests, RefusesBufferThatIsNotOgg)
{
    const char text[] = "RIFF....WAVEfmt this is a wave header, not an Ogg page";
    int error = 0;
    stb_vorbis* vorbis = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(text),
        static_cast<int>(sizeof(text)), &error, nullptr);
    EXPECT_EQ(vorbis, nullptr);
    EXPECT_EQ(error, VORBIS_missing_capture_pattern);
    if (vorbis != nullptr)
        stb_vorbis_close(vorbis);
}

namespace
{
double Energy(const short* samples, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return sum;
}
}

TEST(SpeexTests, SineFrameKeepsItsEnergy)
{
    void* encoder = speex_encoder_init(&speex_nb_mode);
    void* decoder = speex_decoder_init(&speex_nb_mode);
    ASSERT_NE(encoder, nullptr);
    ASSERT_NE(decoder, nullptr);
    int frameSize = 0;
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    ASSERT_EQ(frameSize, 160);  // 20 ms at 8 kHz
    int quality = 8;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);

    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<short> input(frameSize), output(frameSize);
    int packetSize = 0;
    // A codec fresh from init starts from silent filter memory, so its first
    // frame comes out quieter (about -2.7 dB); the frame measured is the one
    // after it, in the middle of a running 440 Hz tone at a quarter of full scale.
    for (int frame = 0; frame < 2; ++frame)
    {
        for (int i = 0; i < frameSize; ++i)
        {
            const int t = frame * frameSize + i;
            input[i] = static_cast<short>(std::lround(8000 * std::sin(2 * M_PI * 440 * t / 8000.0)));
        }
        speex_bits_reset(&bits);
        speex_encode_int(encoder, input.data(), &bits);
        char packet[200];
        packetSize = speex_bits_write(&bits, packet, sizeof(packet));
        ASSERT_GT(packetSize, 0);
        speex_bits_read_from(&bits, packet, packetSize);
        ASSERT_EQ(speex_decode_int(decoder, &bits, output.data()), 0);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    speex_decoder_destroy(decoder);

    EXPECT_EQ(packetSize, 38);  // quality 8 is 15 kbit/s: 300 bits per frame
    const double ratioDb = 10 * std::log10(Energy(output.data(), output.size()) / Energy(input.data(), input.size()));
    EXPECT_LT(std::fabs(ratioDb), 1.0) << ratioDb << " dB";
}
