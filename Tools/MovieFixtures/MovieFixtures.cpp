/*
 * Encodes a fixed list of small test movies into Matroska files through the FFmpeg libraries.
 * WriteMovieFixture makes and frees the muxer; in between, WriteFile opens the encoders, then the
 * output, and writes header, frames and trailer in that order. A Track whose codec is null stands
 * for a track the fixture lacks, and the frame loop and the final flush test for it. Failures
 * travel up as negative FFmpeg codes until WriteFile or WriteMovieFixture turns them into text.
 */
#include "Tools/MovieFixtures/MovieFixtures.h"

#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

namespace
{
// Must divide evenly by the frame rate: 8000 / 10 gives 800 samples per video frame, so 20 frames
// of sound last exactly 2 seconds.
constexpr int kAudioSampleRate = 8000;

// The result of av_strerror can be ignored, since it writes a generic text for codes it does not
// know.
std::string ErrorText(const char* step, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return std::string(step) + ": " + text;
}

// One encoder and its stream in the muxer.
struct Track
{
    // Owned by the track and freed in its destructor, which accepts null for a track that was
    // never opened.
    AVCodecContext* codec = nullptr;
    // Owned by the muxer and freed with it, so the destructor leaves it alone.
    AVStream* stream = nullptr;
    ~Track() { avcodec_free_context(&codec); }
};

// Opens the track's set-up encoder and gives it a stream of the muxer.
int OpenStream(AVFormatContext* format, const AVCodec* encoder, Track* track)
{
    // Opening comes before the parameters are copied, because the encoder fills in its extradata
    // while opening and the stream needs that too.
    const int status = avcodec_open2(track->codec, encoder, nullptr);
    if (status < 0)
        return status;
    track->stream = avformat_new_stream(format, nullptr);
    track->stream->time_base = track->codec->time_base;
    return avcodec_parameters_from_context(track->stream->codecpar, track->codec);
}

int OpenVideo(AVFormatContext* format, const MovieFixture& fixture, Track* track)
{
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (encoder == nullptr)
        return AVERROR_ENCODER_NOT_FOUND;
    track->codec = avcodec_alloc_context3(encoder);
    track->codec->width = fixture.width;
    track->codec->height = fixture.height;
    // FFV1 takes this packed RGB format directly and codes it losslessly, so no YUV conversion
    // rounds the colours.
    track->codec->pix_fmt = AV_PIX_FMT_0RGB32;
    // One tick per frame, which lets VideoFrame use the frame index as its timestamp.
    track->codec->time_base = AVRational{1, kMovieFixtureFramesPerSecond};
    track->codec->framerate = AVRational{kMovieFixtureFramesPerSecond, 1};
    // Matroska keeps the codec's setup data in the file header instead of in the packets, hence
    // the global header flag.
    track->codec->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_GLOBAL_HEADER;
    // One thread keeps the encoder's work from being split differently from one machine to
    // another.
    track->codec->thread_count = 1;
    return OpenStream(format, encoder, track);
}

int OpenAudio(AVFormatContext* format, Track* track)
{
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (encoder == nullptr)
        return AVERROR_ENCODER_NOT_FOUND;
    track->codec = avcodec_alloc_context3(encoder);
    track->codec->sample_fmt = AV_SAMPLE_FMT_S16;
    track->codec->sample_rate = kAudioSampleRate;
    av_channel_layout_default(&track->codec->ch_layout, 1);
    // One tick per sample, so audio timestamps count samples.
    track->codec->time_base = AVRational{1, kAudioSampleRate};
    track->codec->flags |= AV_CODEC_FLAG_BITEXACT;
    return OpenStream(format, encoder, track);
}

// Sends one frame and writes the packets that are ready. A null frame flushes the encoder. Running
// out of packets (EAGAIN) or reaching the end of a flush (EOF) is the normal way out and gives 0.
int WritePackets(AVFormatContext* format, Track& track, AVFrame* frame)
{
    AVPacket* packet = av_packet_alloc();
    int status = avcodec_send_frame(track.codec, frame);
    while (status >= 0)
    {
        status = avcodec_receive_packet(track.codec, packet);
        if (status < 0)
            break;
        // Each video frame lasts one tick, so the movie lasts to the end of its last frame.
        if (packet->duration == 0 && track.codec->codec_type == AVMEDIA_TYPE_VIDEO)
            packet->duration = 1;
        // The muxer may have replaced the stream's time base while writing the header. With
        // Matroska's usual millisecond ticks, frame 3 at 1/10 s becomes 300 and its duration 1
        // becomes 100, so the duration has to be set before this call.
        av_packet_rescale_ts(packet, track.codec->time_base, track.stream->time_base);
        packet->stream_index = track.stream->index;
        // Takes over the packet's data and leaves the packet blank, ready for the next round.
        status = av_interleaved_write_frame(format, packet);
    }
    av_packet_free(&packet);
    return status == AVERROR(EAGAIN) || status == AVERROR_EOF ? 0 : status;
}

// The caller owns the returned frame; null means that its buffer could not be allocated.
AVFrame* VideoFrame(const MovieFixture& fixture, int index)
{
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_0RGB32;
    frame->width = fixture.width;
    frame->height = fixture.height;
    frame->pts = index;
    if (av_frame_get_buffer(frame, 0) < 0)
    {
        av_frame_free(&frame);
        return nullptr;
    }
    const MovieFixtureRGB colour = MovieFixtureColour(index);
    // Rows are addressed through linesize, since a row may be padded beyond width * 4 bytes.
    for (int y = 0; y < fixture.height; ++y)
        for (int x = 0; x < fixture.width; ++x)
        {
            // 0RGB32 on a little-endian host is B, G, R, X in memory.
            uint8_t* pixel = frame->data[0] + y * frame->linesize[0] + x * 4;
            pixel[0] = colour.b;
            pixel[1] = colour.g;
            pixel[2] = colour.r;
            // This byte holds no colour; a fixed value keeps leftover memory out of the encoder's
            // input.
            pixel[3] = 255;
        }
    return frame;
}

AVFrame* SilentAudioFrame(const Track& track, int index)
{
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = kAudioSampleRate;
    av_channel_layout_copy(&frame->ch_layout, &track.codec->ch_layout);
    frame->nb_samples = kAudioSampleRate / kMovieFixtureFramesPerSecond;
    // Frame 3 starts at sample 2400. The cast makes the product 64-bit.
    frame->pts = int64_t(index) * frame->nb_samples;
    if (av_frame_get_buffer(frame, 0) < 0)
    {
        av_frame_free(&frame);
        return nullptr;
    }
    // The new buffer is not cleared. One channel of 16-bit samples takes 800 * 2 = 1600 bytes.
    std::fill(frame->data[0], frame->data[0] + frame->nb_samples * 2, uint8_t(0));
    return frame;
}

int WriteFrames(AVFormatContext* format, const MovieFixture& fixture, Track& video, Track& audio)
{
    // Encodes one frame (made by the caller, freed here) of a track the fixture has.
    const auto write = [format](Track& track, AVFrame* frame) {
        if (track.codec == nullptr)
            return 0;
        // A null frame here means a failed allocation. It must not reach WritePackets, which would
        // take it as a flush and end the track early.
        const int status = frame != nullptr ? WritePackets(format, track, frame) : AVERROR(ENOMEM);
        av_frame_free(&frame);
        return status;
    };
    for (int index = 0; index < kMovieFixtureFrameCount; ++index)
    {
        int status = write(video, video.codec != nullptr ? VideoFrame(fixture, index) : nullptr);
        if (status >= 0)
            status = write(audio, audio.codec != nullptr ? SilentAudioFrame(audio, index) : nullptr);
        if (status < 0)
            return status;
    }
    // Both encoders may still hold packets after the last frame, so they are flushed before the
    // caller writes the trailer.
    int status = video.codec != nullptr ? WritePackets(format, video, nullptr) : 0;
    if (status >= 0 && audio.codec != nullptr)
        status = WritePackets(format, audio, nullptr);
    return status;
}

int WriteFile(AVFormatContext* format, const MovieFixture& fixture, const std::string& path, std::string* error)
{
    Track video;
    Track audio;
    int status = fixture.width > 0 ? OpenVideo(format, fixture, &video) : 0;
    if (status >= 0 && fixture.withAudio)
        status = OpenAudio(format, &audio);
    // Leaving before avio_open means that an encoder failure creates no output file.
    if (status < 0)
    {
        *error = ErrorText("opening the encoders", status);
        return status;
    }
    status = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (status >= 0)
    {
        // Both streams have to exist by now, as the header describes them.
        status = avformat_write_header(format, nullptr);
        if (status >= 0)
            status = WriteFrames(format, fixture, video, audio);
        if (status >= 0)
            status = av_write_trailer(format);
        avio_closep(&format->pb);
    }
    if (status < 0)
        *error = ErrorText(path.c_str(), status);
    return status;
}
}

const std::vector<MovieFixture>& GetMovieFixtures()
{
    static const std::vector<MovieFixture> fixtures = {
        {"movie.mkv", 32, 16, false},
        {"movie-4x3.mkv", 32, 24, false},
        {"movie-16x9.mkv", 32, 18, false},
        {"movie-audio.mkv", 32, 16, true},
        {"audio-only.mkv", 0, 0, true},
    };
    return fixtures;
}

MovieFixtureRGB MovieFixtureColour(int frame)
{
    // The casts wrap modulo 256: frame 0 is (17, 61, 200), and frame 5 is (282, 546, 345), stored
    // as (26, 34, 89). The multipliers are odd, so no channel repeats a value within 256 frames.
    return MovieFixtureRGB{uint8_t(frame * 53 + 17), uint8_t(frame * 97 + 61), uint8_t(frame * 29 + 200)};
}

bool WriteMovieFixture(const MovieFixture& fixture, const std::string& folder, std::string* error)
{
    const std::string path = folder + "/" + fixture.fileName;
    AVFormatContext* format = nullptr;
    int status = avformat_alloc_output_context2(&format, nullptr, "matroska", path.c_str());
    if (status < 0)
    {
        *error = ErrorText("making the muxer", status);
        return false;
    }
    // No random identifiers or dates: the same bytes every run.
    format->flags |= AVFMT_FLAG_BITEXACT;
    status = WriteFile(format, fixture, path, error);
    // Frees the streams as well; the tracks' encoders and the output were already released inside
    // WriteFile.
    avformat_free_context(format);
    return status >= 0;
}

bool WriteMovieFixtures(const std::string& folder, std::string* error)
{
    // Not checked here: if the folder could not be made, opening the first movie fails and gives
    // the message.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    for (const MovieFixture& fixture : GetMovieFixtures())
        if (!WriteMovieFixture(fixture, folder, error))
            return false;
    return true;
}
