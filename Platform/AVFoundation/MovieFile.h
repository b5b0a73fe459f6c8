#pragma once

#include <string>
#include <vector>

#include "Platform/AVFoundation/CMTime.h"

class CVPixelBuffer;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct MovieCodecLayer;
struct SwsContext;

// What libavformat finds in a movie: its tracks in stream order (IDs count
// from 1, as the platform's track IDs do) and its duration.
struct MovieTrackInfo
{
    int trackID = 0;
    bool isVideo = false;
    bool isAudio = false;
    int width = 0;
    int height = 0;
};

struct MovieProbe
{
    // False when the movie cannot be opened or read; `error` says why.
    bool opened = false;
    std::string error;
    CMTime duration = kCMTimeInvalid;
    std::vector<MovieTrackInfo> tracks;
};

// `location` is a file path or an http/https URL (read by libavformat's own
// client). Blocks while reading the header; call off the main thread.
MovieProbe ProbeMovie(const std::string& location);

// Decodes the first video track of a movie into BGRA pixel buffers, in
// presentation order (libavcodec decodes, libswscale converts).
// Thread safety: one thread at a time.
class MovieFrameDecoder
{
public:
    MovieFrameDecoder() = default;
    MovieFrameDecoder(const MovieFrameDecoder&) = delete;
    MovieFrameDecoder& operator=(const MovieFrameDecoder&) = delete;
    ~MovieFrameDecoder();

    // False, with `error` set, when the movie has no decodable video track.
    bool Open(const std::string& location, std::string* error);
    // The next frame as a new pixel buffer (the caller owns its one
    // reference) and its presentation time; false at the end of the track
    // or on a decoding error.
    bool ReadFrame(CVPixelBuffer** frame, CMTime* presentationTime);

private:
    bool ReceiveFrame(CVPixelBuffer** frame, CMTime* presentationTime);
    CVPixelBuffer* ConvertFrame();
    const MovieCodecLayer* m_Av = nullptr;
    AVFormatContext* m_Format = nullptr;
    AVCodecContext* m_Codec = nullptr;
    SwsContext* m_Scaler = nullptr;
    AVPacket* m_Packet = nullptr;
    AVFrame* m_Frame = nullptr;
    int m_Stream = -1;
    bool m_FlushSent = false;
};

// libavformat's text for one of its error codes.
std::string MovieErrorText(int code);

// The codec libraries are loaded when the first movie is opened, under these
// names (in load order: libavutil, libswscale, libavcodec, libavformat, of
// the versions built against). When they cannot be loaded, every open fails
// with the reason, which is also logged once.
std::vector<std::string> GetMovieCodecLibraries();
// Names other libraries (an empty list: the usual ones) and forgets the
// layer loaded before, so that the next open loads these (a decoder already
// open keeps the functions it opened with).
void SetMovieCodecLibrariesForTesting(const std::vector<std::string>& names);
