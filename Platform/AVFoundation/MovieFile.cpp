/*
 * Opens movies through the FFmpeg libraries, either to list their tracks or to decode their video
 * into BGRA pixel buffers. Both ways first ask CodecLayer for a table of function pointers, which
 * the first caller fills under a lock and later callers share. A probe opens, reads and closes the
 * movie in one call. A decoder keeps its table and contexts from Open to its destructor, and
 * ReadFrame feeds it packets until a frame comes out. Calls into the libraries must go through the
 * table, since nothing here is linked to them directly.
 */
#include "Platform/AVFoundation/MovieFile.h"

#include <dlfcn.h>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>
#include <libswscale/swscale.h>
}

#include "Platform/CoreVideo/CVPixelBuffer.h"
#include "Platform/Foundation/NSLog.h"

// The codec layer (libavformat, libavcodec, libswscale, libavutil and the
// eighty-odd libraries they pull in) is loaded when the first movie is
// opened, not with the program: the dynamic loader's walk over them was a
// fifth of every player's start, and most runs never show a movie. The
// functions are looked up by name in the libraries of the versions the
// headers describe.
#define KEMRA_CODEC_FUNCTIONS(X)                                                                                       \
    X(kUtil, av_dict_set)                                                                                              \
    X(kUtil, av_dict_free)                                                                                             \
    X(kUtil, av_strerror)                                                                                              \
    X(kUtil, av_frame_alloc)                                                                                           \
    X(kUtil, av_frame_free)                                                                                            \
    X(kUtil, av_frame_unref)                                                                                           \
    X(kScale, sws_getCachedContext)                                                                                    \
    X(kScale, sws_scale)                                                                                               \
    X(kScale, sws_freeContext)                                                                                         \
    X(kCodec, avcodec_alloc_context3)                                                                                  \
    X(kCodec, avcodec_free_context)                                                                                    \
    X(kCodec, avcodec_parameters_to_context)                                                                           \
    X(kCodec, avcodec_open2)                                                                                           \
    X(kCodec, avcodec_send_packet)                                                                                     \
    X(kCodec, avcodec_receive_frame)                                                                                   \
    X(kCodec, av_packet_alloc)                                                                                         \
    X(kCodec, av_packet_free)                                                                                          \
    X(kCodec, av_packet_unref)                                                                                         \
    X(kFormat, avformat_network_init)                                                                                  \
    X(kFormat, avformat_open_input)                                                                                    \
    X(kFormat, avformat_find_stream_info)                                                                              \
    X(kFormat, avformat_close_input)                                                                                   \
    X(kFormat, av_find_best_stream)                                                                                    \
    X(kFormat, av_read_frame)

struct MovieCodecLayer
{
// decltype takes the type from the library's header without referring to the function at link
// time, so calls through the member are still type-checked.
#define KEMRA_CODEC_MEMBER(library, function) decltype(&::function) function = nullptr;
    KEMRA_CODEC_FUNCTIONS(KEMRA_CODEC_MEMBER)
#undef KEMRA_CODEC_MEMBER
};

namespace
{
// In the order they load: each one's own dependencies first.
enum CodecLibrary
{
    // These values index both the list of names and the array of handles, so DefaultCodecLibraries
    // must keep the same order and the count must stay last.
    kUtil,
    kScale,
    kCodec,
    kFormat,
    kCodecLibraryCount
};

std::vector<std::string> DefaultCodecLibraries()
{
    // The major version from the headers is joined to the name at compile time: a major version N
    // gives "libavutil.so.N". This ties the loaded library to the structure layouts this code was
    // compiled with.
    return {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
        "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
}

// Guards the names, the flag, the current layer, its error and the list of layers below, because
// probes run off the main thread while other movies may be opened on it.
std::mutex s_CodecLock;
std::vector<std::string> s_CodecLibraries = DefaultCodecLibraries();
// The layer of the current names once tried: loaded, or the reason it is not.
bool s_CodecTried = false;
const MovieCodecLayer* s_Codec = nullptr;
std::string s_CodecError;
// A loaded library stays loaded for good and every layer looked up stays
// with it: a decoder keeps the functions it opened with.
std::vector<std::unique_ptr<const MovieCodecLayer>> s_CodecLayers;

// Opens all the libraries before looking up the first function. The first failure ends it with
// null and a reason in `error`, so a layer that exists has no null member and callers need not
// check single functions.
std::unique_ptr<const MovieCodecLayer> LoadCodecLayer(const std::vector<std::string>& names, std::string* error)
{
    if (names.size() != kCodecLibraryCount)
    {
        *error = "the codec libraries are not named";
        return nullptr;
    }
    void* handles[kCodecLibraryCount] = {};
    for (size_t n = 0; n < kCodecLibraryCount; ++n)
    {
        // RTLD_NOW makes a library with unresolved symbols fail here and not in the middle of a
        // later call. RTLD_LOCAL keeps its symbols out of the global scope, so they are reached
        // through the handle.
        handles[n] = dlopen(names[n].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handles[n] == nullptr)
        {
            // dlerror may return null, which must not be appended to a std::string.
            const char* reason = dlerror();
            *error = "the codec library " + names[n] + " could not be loaded (" + (reason != nullptr ? reason : "") + ")";
            return nullptr;
        }
    }
    MovieCodecLayer layer;
// The function's name serves as member, as type and, turned into a string, as the symbol to find,
// so a new function needs just one more entry in the list above.
#define KEMRA_CODEC_LOOKUP(library, function)                                                                          \
    layer.function = reinterpret_cast<decltype(layer.function)>(dlsym(handles[library], #function));                  \
    if (layer.function == nullptr)                                                                                     \
    {                                                                                                                  \
        *error = "the codec library " + names[library] + " has no " #function;                                         \
        return nullptr;                                                                                                \
    }
    KEMRA_CODEC_FUNCTIONS(KEMRA_CODEC_LOOKUP)
#undef KEMRA_CODEC_LOOKUP
    return std::make_unique<const MovieCodecLayer>(layer);
}

// The codec layer, loaded on first use; null, with `error` set, when it
// cannot be. A failed load is logged once and not tried again.
const MovieCodecLayer* CodecLayer(std::string* error)
{
    std::lock_guard<std::mutex> lock(s_CodecLock);
    if (!s_CodecTried)
    {
        s_CodecTried = true;
        std::unique_ptr<const MovieCodecLayer> layer = LoadCodecLayer(s_CodecLibraries, &s_CodecError);
        // The raw pointer stays good after the move below: moving the unique_ptr, or growing the
        // vector that holds it, does not move the layer itself.
        s_Codec = layer.get();
        if (s_Codec != nullptr)
        {
            s_Codec->avformat_network_init();
            s_CodecLayers.push_back(std::move(layer));
        }
        else
            NSLog("Movies cannot be opened: %s", s_CodecError.c_str());
    }
    // This stands outside the first-use block so that later callers also get the stored reason.
    if (s_Codec == nullptr && error != nullptr)
        *error = s_CodecError;
    return s_Codec;
}
// Network reads must end: a server that stops answering fails the read after
// five seconds instead of holding its thread for good.
constexpr const char* kReadTimeoutMicroseconds = "5000000";

std::string ErrorText(const MovieCodecLayer& av, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(code, text, sizeof(text));
    return text;
}

// Opens the movie and reads far enough to know its streams. The caller owns the result and must
// give it to avformat_close_input; on null, `error` holds the library's text.
AVFormatContext* OpenFormat(const MovieCodecLayer& av, const std::string& location, std::string* error)
{
    AVDictionary* options = nullptr;
    av.av_dict_set(&options, "rw_timeout", kReadTimeoutMicroseconds, 0);
    AVFormatContext* format = nullptr;
    int status = av.avformat_open_input(&format, location.c_str(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
    // whether or not the open succeeded.
    av.av_dict_free(&options);
    if (status >= 0)
        status = av.avformat_find_stream_info(format, nullptr);
    if (status < 0)
    {
        *error = ErrorText(av, status);
        // One path serves both failures: a failed open has already left `format` null, which this
        // call accepts, while a failed stream search leaves an open context to close.
        av.avformat_close_input(&format);
        return nullptr;
    }
    return format;
}

CMTime StreamTime(int64_t timestamp, AVRational timeBase)
{
    if (timestamp == AV_NOPTS_VALUE || timeBase.den <= 0)
        return kCMTimeInvalid;
    // The time base's numerator goes into the value, so nothing is rounded: timestamp 5 at
    // 1001/30000 becomes 5005/30000.
    return CMTimeMake(timestamp * timeBase.num, timeBase.den);
}
}

// This may itself load the codec libraries. If they cannot be loaded, the result is the reason for
// that and not a text for `code`.
std::string MovieErrorText(int code)
{
    std::string error;
    const MovieCodecLayer* av = CodecLayer(&error);
    return av != nullptr ? ErrorText(*av, code) : error;
}

std::vector<std::string> GetMovieCodecLibraries()
{
    std::lock_guard<std::mutex> lock(s_CodecLock);
    return s_CodecLibraries;
}

void SetMovieCodecLibrariesForTesting(const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> lock(s_CodecLock);
    s_CodecLibraries = names.empty() ? DefaultCodecLibraries() : names;
    // Clearing the flag makes the next CodecLayer call load again. The list of layers is left
    // alone because open decoders hold pointers into it.
    s_CodecTried = false;
    s_Codec = nullptr;
    s_CodecError.clear();
}

MovieProbe ProbeMovie(const std::string& location)
{
    MovieProbe probe;
    const MovieCodecLayer* av = CodecLayer(&probe.error);
    if (av == nullptr)
        return probe;
    AVFormatContext* format = OpenFormat(*av, location, &probe.error);
    if (format == nullptr)
        return probe;
    probe.opened = true;
    // The container's duration counts in units of 1 / AV_TIME_BASE, so 2500000 becomes 2.5
    // seconds. When it is unknown, the probe's duration stays invalid although the movie opened.
    if (format->duration != AV_NOPTS_VALUE)
        probe.duration = StreamTime(format->duration, AVRational{1, AV_TIME_BASE});
    for (unsigned i = 0; i < format->nb_streams; ++i)
    {
        const AVCodecParameters* parameters = format->streams[i]->codecpar;
        MovieTrackInfo track;
        // Stream 0 becomes track 1; subtract 1 to get back to libavformat's stream index.
        track.trackID = int(i) + 1;
        track.isVideo = parameters->codec_type == AVMEDIA_TYPE_VIDEO;
        track.isAudio = parameters->codec_type == AVMEDIA_TYPE_AUDIO;
        track.width = track.isVideo ? parameters->width : 0;
        track.height = track.isVideo ? parameters->height : 0;
        probe.tracks.push_back(track);
    }
    av->avformat_close_input(&format);
    return probe;
}

MovieFrameDecoder::~MovieFrameDecoder()
{
    // Without a layer, Open created nothing. With one, the calls below accept null members, so a
    // decoder whose Open stopped halfway is freed in the same way.
    if (m_Av == nullptr)
        return;
    m_Av->sws_freeContext(m_Scaler);
    m_Av->av_frame_free(&m_Frame);
    m_Av->av_packet_free(&m_Packet);
    m_Av->avcodec_free_context(&m_Codec);
    m_Av->avformat_close_input(&m_Format);
}

bool MovieFrameDecoder::Open(const std::string& location, std::string* error)
{
    // The layer is kept for the decoder's whole life, since the objects must be used and freed by
    // the same libraries that made them, even if other names are set meanwhile.
    m_Av = CodecLayer(error);
    if (m_Av == nullptr)
        return false;
    const MovieCodecLayer& av = *m_Av;
    m_Format = OpenFormat(av, location, error);
    if (m_Format == nullptr)
        return false;
    const AVCodec* decoder = nullptr;
    // The two -1 arguments ask for no particular stream and no related one, so libavformat picks
    // the video stream it rates best and also returns a decoder for it.
    m_Stream = av.av_find_best_stream(m_Format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_Stream < 0 || decoder == nullptr)
    {
        *error = "no decodable video track";
        return false;
    }
    // From here on a failed step just returns: what was made so far sits in the members until the
    // destructor frees it.
    m_Codec = av.avcodec_alloc_context3(decoder);
    m_Packet = av.av_packet_alloc();
    m_Frame = av.av_frame_alloc();
    if (m_Codec == nullptr || m_Packet == nullptr || m_Frame == nullptr)
    {
        *error = "out of memory";
        return false;
    }
    // The stream's parameters, such as its size and codec setup data, must be in the context
    // before the codec is opened.
    int status = av.avcodec_parameters_to_context(m_Codec, m_Format->streams[m_Stream]->codecpar);
    if (status >= 0)
        status = av.avcodec_open2(m_Codec, decoder, nullptr);
    if (status < 0)
    {
        *error = ErrorText(av, status);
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
        // The decoder is asked before it is fed, because one packet may yield no frame or several.
        // Frames that are stored out of order come out once the decoder has the packets they need.
        if (ReceiveFrame(frame, presentationTime))
            return true;
        // After the flush no more packets follow, so a decoder with nothing to give has reached
        // the end.
        if (m_FlushSent)
            return false;
        const int status = m_Av->av_read_frame(m_Format, m_Packet);
        if (status < 0)
        {
            // End of the file (or a read error): drain what the decoder holds.
            m_Av->avcodec_send_packet(m_Codec, nullptr);
            m_FlushSent = true;
            continue;
        }
        // Packets of other tracks, such as audio, are read from the same file and dropped.
        if (m_Packet->stream_index == m_Stream)
            m_Av->avcodec_send_packet(m_Codec, m_Packet);
        // av_read_frame hands out a new reference each time, so skipped packets need this too. The
        // decoder holds its own reference to what it was sent.
        m_Av->av_packet_unref(m_Packet);
    }
}

bool MovieFrameDecoder::ReceiveFrame(CVPixelBuffer** frame, CMTime* presentationTime)
{
    // A negative status can mean that more input is needed, that the decoder is drained or that
    // decoding failed. ReadFrame treats them alike: it feeds the next packet, or ends if the flush
    // was sent.
    if (m_Av->avcodec_receive_frame(m_Codec, m_Frame) < 0)
        return false;
    *presentationTime = StreamTime(m_Frame->best_effort_timestamp, m_Format->streams[m_Stream]->time_base);
    *frame = ConvertFrame();
    // The pixels have been converted into a separate buffer by now, so the decoder's picture can
    // be let go, also when the conversion failed.
    m_Av->av_frame_unref(m_Frame);
    return *frame != nullptr;
}

CVPixelBuffer* MovieFrameDecoder::ConvertFrame()
{
    const int width = m_Frame->width;
    const int height = m_Frame->height;
    // The old scaler comes back while size and format stay the same; otherwise it is freed and
    // replaced, so the result must overwrite m_Scaler. Source and target sizes are equal, so only
    // the pixel format changes.
    m_Scaler = m_Av->sws_getCachedContext(m_Scaler, width, height, AVPixelFormat(m_Frame->format), width, height,
        AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    CVPixelBuffer* buffer = nullptr;
    CVPixelBufferAttributes attributes;
    attributes.width = width;
    attributes.height = height;
    attributes.openGLESCompatible = true;
    attributes.metalCompatible = true;
    if (m_Scaler == nullptr || CVPixelBuffer::Create(width, height, kCVPixelFormatType_32BGRA, attributes, &buffer) != 0)
        return nullptr;
    // BGRA is packed into one plane, so the other entries stay empty. The stride comes from the
    // buffer because its rows may be longer than width * 4.
    uint8_t* planes[4] = {buffer->GetBaseAddress(), nullptr, nullptr, nullptr};
    int strides[4] = {int(buffer->GetBytesPerRow()), 0, 0, 0};
    m_Av->sws_scale(m_Scaler, m_Frame->data, m_Frame->linesize, 0, height, planes, strides);
    return buffer;
}
