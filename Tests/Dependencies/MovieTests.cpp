/*
 * Fills an 8 by 4 frame with values that depend on position, sends it through an encoder and a
 * decoder context set to the same size and format, and checks the far corner after conversion to
 * BGRA.
 */
#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

// One lossless FFV1 frame encoded and decoded by libavcodec, converted by
// libswscale, and Matroska known to libavformat.
TEST(MovieTests, LosslessFrameRoundTripAndConversion)
{
    ASSERT_NE(nullptr, av_guess_format("matroska", nullptr, nullptr));
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_FFV1);
    ASSERT_NE(nullptr, encoder);
    ASSERT_NE(nullptr, decoder);
    AVCodecContext* encoding = avcodec_alloc_context3(encoder);
    encoding->width = 8;
    encoding->height = 4;
    encoding->pix_fmt = AV_PIX_FMT_0RGB32;
    encoding->time_base = AVRational{1, 10};
    ASSERT_EQ(0, avcodec_open2(encoding, encoder, nullptr));
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_0RGB32;
    frame->width = 8;
    frame->height = 4;
    // The buffer is allocated from the format and size set above. Its rows may be padded, so the
    // loop steps by linesize and not by width * 4.
    ASSERT_EQ(0, av_frame_get_buffer(frame, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // On a little-endian machine this format lays its bytes out as blue, green, red and
            // unused, which matches the order of BGRA.
            uint8_t* p = frame->data[0] + y * frame->linesize[0] + x * 4;
            p[0] = uint8_t(x * 30);
            p[1] = uint8_t(y * 60);
            p[2] = uint8_t(x + y);
            p[3] = 255;
        }
    AVPacket* packet = av_packet_alloc();
    ASSERT_EQ(0, avcodec_send_frame(encoding, frame));
    // The packet must be ready at once: a codec that held frames back would return EAGAIN here
    // until it got more input.
    ASSERT_EQ(0, avcodec_receive_packet(encoding, packet));

    AVCodecContext* decoding = avcodec_alloc_context3(decoder);
    decoding->width = 8;
    decoding->height = 4;
    decoding->pix_fmt = AV_PIX_FMT_0RGB32;
    ASSERT_EQ(0, avcodec_open2(decoding, decoder, nullptr));
    AVFrame* decoded = av_frame_alloc();
    ASSERT_EQ(0, avcodec_send_packet(decoding, packet));
    ASSERT_EQ(0, avcodec_receive_frame(decoding, decoded));

    uint8_t bgra[8 * 4 * 4] = {};
    uint8_t* planes[4] = {bgra, nullptr, nullptr, nullptr};
    int strides[4] = {8 * 4, 0, 0, 0};
    SwsContext* scaler = sws_getContext(8, 4, AVPixelFormat(decoded->format), 8, 4, AV_PIX_FMT_BGRA, SWS_POINT,
        nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, scaler);
    sws_scale(scaler, decoded->data, decoded->linesize, 0, 4, planes, strides);
    // Row 3, column 7 is the last pixel, at byte (3 * 8 + 7) * 4 = 124. Its channels are 7 * 30 =
    // 210, 3 * 60 = 180 and 7 + 3 = 10.
    const uint8_t* corner = bgra + (3 * 8 + 7) * 4;
    EXPECT_EQ(7 * 30, corner[0]);
    EXPECT_EQ(3 * 60, corner[1]);
    EXPECT_EQ(10, corner[2]);

    sws_freeContext(scaler);
    av_frame_free(&decoded);
    avcodec_free_context(&decoding);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoding);
}
