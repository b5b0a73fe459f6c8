#include "Platform/AVFoundation/MovieFile.h"

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "Platform/CoreVideo/CVPixelBuffer.h"

namespace
{
// Network reads must end: a server that stops answering fails the read after
// five seconds instead of holding its thread for good.
constexpr const char* kReadTimeoutMicroseconds = "5000000";

AVFormatContext* OpenFormat(const std::string& location, std::string* error)
{
    static std::once_flag networkInit;
    std::call_once(networkInit, [] { avformat_network_init(); });
    AVDictionary* options = nullptr;
    av_dict_set(&options, "rw_timeout", kReadTimeoutMicroseconds, 0);
    AVFormatContext* format = nullptr;
    int status = avformat_open_input(&format, location.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (status >= 0)
        status = avformat_find_stream_info(format, nullptr);
    if (status < 0)
    {
        *error = MovieErrorText(status);
        avformat_close_input(&format);
        return nullptr;
    }
    return format;
}

CMTime StreamTime(int64_t timestamp, AVRational timeBase)
{
    if (timestamp == AV_NOPTS_VALUE || timeBase.den <= 0)
        return kCMTimeInvalid;
    return CMTimeMake(timestamp * timeBase.num, timeBase.den);
}
}

std::string MovieErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

MovieProbe ProbeMovie(const std::string& location)
{
    MovieProbe probe;
    AVFormatContext* format = OpenFormat(location, &probe.error);
    if (format == nullptr)
        return probe;
    probe.opened = true;
    if (format->duration != AV_NOPTS_VALUE)
        probe.duration = StreamTime(format->duration, AVRational{1, AV_TIME_BASE});
    for (unsigned i = 0; i < format->nb_streams; ++i)
    {
        const AVCodecParameters* parameters = format->streams[i]->codecpar;
        MovieTrackInfo track;
        track.trackID = int(i) + 1;
        track.isVideo = parameters->codec_type == AVMEDIA_TYPE_VIDEO;
        track.isAudio = parameters->codec_type == AVMEDIA_TYPE_AUDIO;
        track.width = track.isVideo ? parameters->width : 0;
        track.height = track.isVideo ? parameters->height : 0;
        probe.tracks.push_back(track);
    }
    avformat_close_input(&format);
    return probe;
}

MovieFrameDecoder::~MovieFrameDecoder()
{
    sws_freeContext(m_Scaler);
    av_frame_free(&m_Frame);
    av_packet_free(&m_Packet);
    avcodec_free_context(&m_Codec);
    avformat_close_input(&m_Format);
}

bool MovieFrameDecoder::Open(const std::string& location, std::string* error)
{
    m_Format = OpenFormat(location, error);
    if (m_Format == nullptr)
        return false;
    const AVCodec* decoder = nullptr;
    m_Stream = av_find_best_stream(m_Format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_Stream < 0 || decoder == nullptr)
    {
        *error = "no decodable video track";
        return false;
    }
    m_Codec = avcodec_alloc_context3(decoder);
    m_Packet = av_packet_alloc();
    m_Frame = av_frame_alloc();
    if (m_Codec == nullptr || m_Packet == nullptr || m_Frame == nullptr)
    {
        *error = "out of memory";
        return false;
    }
    int status = avcodec_parameters_to_context(m_Codec, m_Format->streams[m_Stream]->codecpar);
    if (status >= 0)
        status = avcodec_open2(m_Codec, decoder, nullptr);
    if (status < 0)
    {
        *error = MovieErrorText(status);
        return false;
    }
    return true;
}

bool MovieFrameDecoder::ReadFrame(CVPixelBuffer** frame, CMTime* presentationTime)
{
    if (m_Codec == nullptr)
        return false;
    for (;;)
    {
        if (ReceiveFrame(frame, presentationTime))
            return true;
        if (m_FlushSent)
            return false;
        const int status = av_read_frame(m_Format, m_Packet);
        if (status < 0)
        {
            // End of the file (or a read error): drain what the decoder holds.
            avcodec_send_packet(m_Codec, nullptr);
            m_FlushSent = true;
            continue;
        }
        if (m_Packet->stream_index == m_Stream)
            avcodec_send_packet(m_Codec, m_Packet);
        av_packet_unref(m_Packet);
    }
}

bool MovieFrameDecoder::ReceiveFrame(CVPixelBuffer** frame, CMTime* presentationTime)
{
    if (avcodec_receive_frame(m_Codec, m_Frame) < 0)
        return false;
    *presentationTime = StreamTime(m_Frame->best_effort_timestamp, m_Format->streams[m_Stream]->time_base);
    *frame = ConvertFrame();
    av_frame_unref(m_Frame);
    return *frame != nullptr;
}

CVPixelBuffer* MovieFrameDecoder::ConvertFrame()
{
    const int width = m_Frame->width;
    const int height = m_Frame->height;
    m_Scaler = sws_getCachedContext(m_Scaler, width, height, AVPixelFormat(m_Frame->format), width, height,
        AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    CVPixelBuffer* buffer = nullptr;
    CVPixelBufferAttributes attributes;
    attributes.width = width;
    attributes.height = height;
    attributes.openGLESCompatible = true;
    attributes.metalCompatible = true;
    if (m_Scaler == nullptr || CVPixelBuffer::Create(width, height, kCVPixelFormatType_32BGRA, attributes, &buffer) != 0)
        return nullptr;
    uint8_t* planes[4] = {buffer->GetBaseAddress(), nullptr, nullptr, nullptr};
    int strides[4] = {int(buffer->GetBytesPerRow()), 0, 0, 0};
    sws_scale(m_Scaler, m_Frame->data, m_Frame->linesize, 0, height, planes, strides);
    return buffer;
}
