#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProfileStore;

// The profile file: the store's lists as five self-describing object graphs
// (format version, profiles, objective progress, run objectives, reserved
// records), scrambled, written to a temporary file and moved over the old
// one, so that a save cut off anywhere leaves the previous profile whole.
namespace profile
{
constexpr int32_t kFormatVersion = 1;
// Larger files are refused unread: a profile is a few kilobytes.
constexpr size_t kMaxFileSize = 1u << 20;
constexpr const char* kTemporarySuffix = ".tmp";
constexpr const char* kRejectedSuffix = ".rejected";

// The calls the writer makes; tests replace them to cut a save short.
struct FileWriteLayer
{
    ssize_t (*write)(int fd, const void* bytes, size_t count);
    int (*rename)(const char* from, const char* to);
    // Of the temporary file before the rename, then of its folder after it.
    int (*fsync)(int fd);
};
void SetFileWriteLayer(const FileWriteLayer* layer);

// The payload bytes of the store's lists (graphs 1-5).
std::vector<uint8_t> WritePayload(ProfileStore& store);
// Replaces the store's lists from a payload when all five graphs read;
// otherwise answers false with the reason and leaves the store as it was.
bool ReadPayload(ProfileStore& store, const std::vector<uint8_t>& payload, std::string& reason);

// The store's lists from a whole file's bytes: both checksums, the
// unscrambling and the payload; false with the reason, the store unchanged.
bool ReadFileBytes(ProfileStore& store, const std::vector<uint8_t>& bytes, std::string& reason);

// Writes `bytes` to a temporary file beside `path`, syncs it and moves it
// over `path`, so a write cut off anywhere leaves the earlier file whole (or
// none); a failure logs "<what> not saved to <path>: ..." and leaves no
// temporary file. The save files of the game share it.
bool WriteFileAtomically(const std::vector<uint8_t>& bytes, const std::string& path, const char* what);
bool WriteProfileFile(ProfileStore& store, const std::string& path);
// Missing: nothing. Refused: one error naming the path and the reason, the
// file kept beside as "<file>.rejected", the store unchanged.
void ReadProfileFile(ProfileStore& store, const std::string& path);
void DeleteProfileFile(const std::string& path);
}
