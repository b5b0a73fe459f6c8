/*
 * Turns the store's lists into a tagged byte stream and back, and keeps the scrambled result on
 * disk. Saving runs WritePayload, the scrambler's Encode and WriteFileAtomically; loading runs
 * ReadProfileFile, ReadFileBytes and ReadPayload, which undo those steps in reverse. Writer and
 * Reader share the field tables, so one table row decides how a field is written, found again and
 * checked. Loaded lists are built apart from the store and put in only after the payload has read
 * to its last byte, with record arrays brought to their expected length first. The file writes go
 * through s_Layer, which SetFileWriteLayer can swap.
 */
#include "Game/Gameplay/ProfileFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/SaveScrambler.h"
#include "Platform/Foundation/KeptAside.h"
#include "ScriptAPI/core/Debug.h"

namespace profile
{
namespace
{
// Value tags of the graph encoding.
enum Tag : uint8_t
{
    // These numbers are written into the file, so renumbering one makes existing files unreadable.
    // A new field type needs its own case in both Writer::Record and Reader::Record, whose default
    // branches take an int array.
    kNull = 0,
    kInt32 = 1,
    kSingle = 2,
    kBoolean = 3,
    kInt32Array = 4,
    kInt32List = 5,
    kRecordList = 6,
    kRecord = 7,
};
constexpr uint8_t kGraphMark = 0x47;

// One row of a field table. Exactly one of the four member pointers is set, the one that fits the
// tag; Writer and Reader pick the pointer by the tag without a null check, so rows should be made
// through the four helpers below.
template<class R>
struct FieldIO
{
    const char* name;
    Tag tag;
    int32_t R::*i = nullptr;
    float R::*f = nullptr;
    bool R::*b = nullptr;
    covane::Array* R::*a = nullptr;
};
template<class R>
constexpr FieldIO<R> IntField(const char* n, int32_t R::*m) { return {n, kInt32, m, nullptr, nullptr, nullptr}; }
template<class R>
constexpr FieldIO<R> FloatField(const char* n, float R::*m) { return {n, kSingle, nullptr, m, nullptr, nullptr}; }
template<class R>
constexpr FieldIO<R> BoolField(const char* n, bool R::*m) { return {n, kBoolean, nullptr, nullptr, m, nullptr}; }
template<class R>
constexpr FieldIO<R> ArrayField(const char* n, covane::Array* R::*m) { return {n, kInt32Array, nullptr, nullptr, nullptr, m}; }

using PR = ProfileRecord;
// The names go into the file and are matched on reading, so renaming or dropping a row makes files
// with the old name fail as an unknown field. Adding a row is milder: a file without it still
// loads and the record keeps its creation value. Row order does not matter to the reader.
const FieldIO<PR> kRecordFields[] = {
    IntField<PR>("id", &PR::id), BoolField<PR>("firstStart", &PR::firstStart),
    BoolField<PR>("reservedFlag", &PR::reservedFlag), BoolField<PR>("startNoticeShown", &PR::startNoticeShown),
    BoolField<PR>("storeTabSeen", &PR::storeTabSeen), IntField<PR>("bestScore", &PR::bestScore),
    FloatField<PR>("bestScoreFactor", &PR::bestScoreFactor), IntField<PR>("bestPoints", &PR::bestPoints),
    IntField<PR>("bestDistance", &PR::bestDistance), IntField<PR>("runsPlayed", &PR::runsPlayed),
    IntField<PR>("coinMirror", &PR::coinMirror), IntField<PR>("totalDistance", &PR::totalDistance),
    IntField<PR>("coins", &PR::coins), IntField<PR>("bestValueD", &PR::bestValueD),
    IntField<PR>("totalRunCoins", &PR::totalRunCoins), IntField<PR>("totalRunCoinsB", &PR::totalRunCoinsB),
    IntField<PR>("totalValueI", &PR::totalValueI), IntField<PR>("charTotalG", &PR::charTotalG),
    IntField<PR>("charTotalF", &PR::charTotalF), IntField<PR>("charTotalH", &PR::charTotalH),
    IntField<PR>("charTotalDistance", &PR::charTotalDistance), IntField<PR>("charTotalE", &PR::charTotalE),
    IntField<PR>("reservedValue", &PR::reservedValue), IntField<PR>("selectedCharacter", &PR::selectedCharacter),
    ArrayField<PR>("itemCounts", &PR::itemCounts), ArrayField<PR>("settings", &PR::settings),
    BoolField<PR>("dirty", &PR::dirty),
};
using OP = ObjectiveProgress;
const FieldIO<OP> kProgressFields[] = {
    IntField<OP>("profileId", &OP::profileId), IntField<OP>("objectiveId", &OP::objectiveId),
    FloatField<OP>("progress", &OP::progress), BoolField<OP>("changed", &OP::changed),
};

// Gives the templates below the field table and the creator of each record class. The zeros passed
// to New last only until the id fields read from the file overwrite them.
template<class R>
struct RecordKind;
template<>
struct RecordKind<ProfileRecord>
{
    static const FieldIO<PR>* Fields() { return kRecordFields; }
    static size_t Count() { return std::size(kRecordFields); }
    static ProfileRecord* New() { return ProfileRecord::New(0); }
};
template<>
struct RecordKind<ObjectiveProgress>
{
    static const FieldIO<OP>* Fields() { return kProgressFields; }
    static size_t Count() { return std::size(kProgressFields); }
    static ObjectiveProgress* New() { return ObjectiveProgress::New(0, 0); }
};

class Writer
{
public:
    std::vector<uint8_t> bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void U32(uint32_t v)
    {
        // Low byte first, whatever the machine's own order: 5000 (0x1388) becomes 88 13 00 00.
        // Reader::U32 puts the bytes together the same way.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Text(const char* text)
    {
        const size_t n = std::strlen(text);
        // A single length byte and no terminator, so a class or field name must stay within 255
        // bytes; a longer one would store a wrapped length ahead of all its bytes.
        U8(static_cast<uint8_t>(n));
        bytes.insert(bytes.end(), text, text + n);
    }
    void Ints(covane::Array* array)
    {
        // A null array is written as a count of zero and so comes back empty, not null.
        const size_t n = array != nullptr ? covane::ArrayLength(array) : 0;
        U32(static_cast<uint32_t>(n));
        const auto* values = n > 0 ? reinterpret_cast<const int32_t*>(covane::ArrayElements(array)) : nullptr;
        for (size_t i = 0; i < n; ++i)
            U32(static_cast<uint32_t>(values[i]));
    }
    template<class R>
    void Record(R* record)
    {
        // A null record takes one byte and keeps its place in the list count; the reader skips it.
        if (record == nullptr)
        {
            U8(kNull);
            return;
        }
        U8(kRecord);
        Text(R::kScriptTypeName);
        // The count and the names make the record self-describing, so the reader can find fields
        // without relying on their order.
        U32(static_cast<uint32_t>(RecordKind<R>::Count()));
        for (size_t k = 0; k < RecordKind<R>::Count(); ++k)
        {
            const FieldIO<R>& field = RecordKind<R>::Fields()[k];
            Text(field.name);
            U8(field.tag);
            switch (field.tag)
            {
            case kInt32: U32(static_cast<uint32_t>(record->*field.i)); break;
            // The float's bits are copied as they are, so no rounding takes place: 1.0f is stored
            // as 00 00 80 3f.
            case kSingle: { uint32_t raw; std::memcpy(&raw, &(record->*field.f), 4); U32(raw); break; }
            case kBoolean: U8(record->*field.b ? 1 : 0); break;
            default: Ints(record->*field.a); break;
            }
        }
    }
    template<class R>
    void RecordList(covane::ListObject* list)
    {
        // Mark, type, class name and count come first, then the records. The list itself must not
        // be null, since its size is read straight away.
        U8(kGraphMark);
        U8(kRecordList);
        Text(R::kScriptTypeName);
        U32(static_cast<uint32_t>(list->_size));
        for (int32_t i = 0; i < list->_size; ++i)
            Record(ListAt<R>(list, i));
    }
};

// A name read from the file as the log may show it: printable characters as
// they are, every other byte as \xNN (a NUL would cut the message short,
// control bytes would garble the console), at most 64 bytes of it.
std::string Shown(const std::string& name)
{
    // The limit counts bytes of the name, not of the result: 64 unprintable bytes still give 256
    // characters.
    constexpr size_t kMaxShown = 64;
    std::string shown;
    for (size_t i = 0; i < name.size() && i < kMaxShown; ++i)
    {
        // Unsigned, so that a byte such as 0x80 compares as 128 and prints as two hex digits
        // instead of a sign-extended number.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The backslash is escaped too, as \x5c, so a name that contains the text of an escape
        // cannot be mistaken for a real one.
        if (c >= 0x20 && c < 0x7f && c != '\\')
        {
            shown.push_back(static_cast<char>(c));
            continue;
        }
        // Four characters for the escape and one for the terminator.
        char escaped[5];
        std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
        shown += escaped;
    }
    if (name.size() > kMaxShown)
        shown += "...";
    return shown;
}

// Reads outside data: every count and length is checked against the bytes
// left before anything is made, and only the expected classes are made.
class Reader
{
public:
    // Keeps a reference, not a copy, so the bytes must outlive the reader.
    Reader(const std::vector<uint8_t>& b) : m_Bytes(b) {}
    std::string error;

    // Cannot wrap below zero, because m_At moves on only after a check against this value.
    size_t Left() const { return m_Bytes.size() - m_At; }
    bool Fail(const std::string& why)
    {
        // The first reason is kept, as it lies nearest the cause; callers further up may call Fail
        // again without hiding it. The false result lets a check fail and return in one
        // expression.
        if (error.empty())
            error = why;
        return false;
    }
    bool U8(uint8_t& v)
    {
        if (Left() < 1)
            return Fail("ends early");
        v = m_Bytes[m_At++];
        return true;
    }
    bool U32(uint32_t& v)
    {
        if (Left() < 4)
            return Fail("ends early");
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(m_Bytes[m_At++]) << (8 * i);
        return true;
    }
    bool Text(std::string& out)
    {
        uint8_t n = 0;
        if (!U8(n) || Left() < n)
            return Fail("ends early");
        out.assign(reinterpret_cast<const char*>(&m_Bytes[m_At]), n);
        m_At += n;
        return true;
    }
    bool Expect(uint8_t want, const char* what)
    {
        uint8_t got = 0;
        if (!U8(got))
            return false;
        return got == want || Fail(std::string("unexpected ") + what);
    }
    bool Count(uint32_t& n, size_t elementSize)
    {
        if (!U32(n))
            return false;
        // Multiplied in 64 bits: a count of 0x40000000 with 4-byte elements is 2^32, which would
        // wrap to 0 in 32 bits and pass. The check comes before the count sizes an allocation or a
        // loop.
        return static_cast<uint64_t>(n) * elementSize <= Left() || Fail("count " + std::to_string(n) + " beyond the file");
    }
    bool Ints(std::vector<int32_t>& out)
    {
        uint32_t n = 0;
        if (!Count(n, 4))
            return false;
        out.resize(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            uint32_t v = 0;
            // The result can be ignored, since Count has already found four bytes for each value.
            U32(v);
            out[i] = static_cast<int32_t>(v);
        }
        return true;
    }
    template<class R>
    bool Record(R*& out)
    {
        out = nullptr;
        uint8_t tag = 0;
        if (!U8(tag))
            return false;
        if (tag == kNull)
            return true;
        if (tag != kRecord)
            return Fail("unexpected value type");
        std::string className;
        if (!Text(className))
            return false;
        if (className != R::kScriptTypeName)
            return Fail("foreign class " + Shown(className));
        uint32_t fieldCount = 0;
        // The smallest possible field takes three bytes: an empty name's length, the tag and a
        // one-byte flag.
        if (!Count(fieldCount, 3))
            return false;
        // Starts from the creation values, so a field absent from the file keeps its default. The
        // record reaches the caller only after every field has read.
        R* record = RecordKind<R>::New();
        for (uint32_t k = 0; k < fieldCount; ++k)
        {
            std::string name;
            uint8_t fieldTag = 0;
            if (!Text(name) || !U8(fieldTag))
                return false;
            const FieldIO<R>* field = nullptr;
            for (size_t j = 0; j < RecordKind<R>::Count(); ++j)
                if (name == RecordKind<R>::Fields()[j].name)
                    field = &RecordKind<R>::Fields()[j];
            if (field == nullptr)
                return Fail("unknown field " + Shown(name));
            // The tag must match before the switch, because the value is read by the table's type;
            // a mismatch would take the wrong number of bytes and shift all that follows.
            if (field->tag != fieldTag)
                return Fail("field " + Shown(name) + " of another type");
            uint32_t raw = 0;
            uint8_t flag = 0;
            std::vector<int32_t> values;
            switch (field->tag)
            {
            case kInt32:
                if (!U32(raw)) return false;
                record->*field->i = static_cast<int32_t>(raw);
                break;
            case kSingle:
                if (!U32(raw)) return false;
                std::memcpy(&(record->*field->f), &raw, 4);
                break;
            case kBoolean:
                // A flag other than 0 or 1 is refused. If the byte is absent, the earlier "ends
                // early" reason stands.
                if (!U8(flag) || flag > 1) return Fail("bad flag");
                record->*field->b = flag == 1;
                break;
            default:
                if (!Ints(values)) return false;
                // The array takes the length the file gives; Repair corrects that later for
                // profile records.
                covane::Array* array = NewIntArray(static_cast<int32_t>(values.size()));
                if (!values.empty())
                    std::memcpy(covane::ArrayElements(array), values.data(), values.size() * 4);
                record->*field->a = array;
                break;
            }
        }
        out = record;
        return true;
    }
    template<class R>
    bool RecordList(covane::ListObject* into)
    {
        if (!Expect(kGraphMark, "graph") || !Expect(kRecordList, "graph type"))
            return false;
        std::string className;
        if (!Text(className))
            return false;
        if (className != R::kScriptTypeName)
            return Fail("foreign class " + Shown(className));
        uint32_t n = 0;
        // One byte is the least a record can take, as a null one does.
        if (!Count(n, 1))
            return false;
        // Records are added as they are read, so a failure leaves the list partly filled. The
        // caller must pass a list it can throw away.
        for (uint32_t i = 0; i < n; ++i)
        {
            R* record = nullptr;
            if (!Record(record))
                return false;
            // Null records are dropped.
            if (record != nullptr)
                covane::ListAdd(into, &record);
        }
        return true;
    }
    bool IntList(covane::ListObject* into)
    {
        if (!Expect(kGraphMark, "graph") || !Expect(kInt32List, "graph type"))
            return false;
        // All values are read before the first is added, so a failed read leaves the list
        // untouched.
        std::vector<int32_t> values;
        if (!Ints(values))
            return false;
        for (int32_t v : values)
            covane::ListAdd(into, &v);
        return true;
    }
    bool Version()
    {
        // The number is read past but not compared; only the shape of the graph decides the
        // result.
        uint32_t ignored = 0;
        return Expect(kGraphMark, "graph") && Expect(kInt32, "graph type") && U32(ignored);
    }
    bool AtEnd() { return Left() == 0 || Fail("bytes after the last graph"); }

private:
    const std::vector<uint8_t>& m_Bytes;
    size_t m_At = 0;
};

void LogError(const std::string& text)
{
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(text.c_str()));
}

void LogWarning(const std::string& text)
{
    KemraEngine::Debug::LogWarningMessage(covane::StringNew(text.c_str()));
}

// Brings a loaded array to `length` entries, filling with the creation values.
covane::Array* Resized(covane::Array* array, int32_t length, int32_t (*fill)(int32_t), const char* what, int32_t id)
{
    // A null array counts as holding nothing, so every entry then comes from fill.
    const size_t have = array != nullptr ? covane::ArrayLength(array) : 0;
    if (have == static_cast<size_t>(length))
        return array;
    LogWarning(std::string("Profile ") + std::to_string(id) + " holds " + std::to_string(have) + " " + what +
        ", expected " + std::to_string(length));
    covane::Array* resized = NewIntArray(length);
    auto* to = reinterpret_cast<int32_t*>(covane::ArrayElements(resized));
    const auto* from = have > 0 ? reinterpret_cast<const int32_t*>(covane::ArrayElements(array)) : nullptr;
    // Grown from 3 to 5 entries, indexes 0 to 2 are copied and 3 and 4 come from fill; cut from 5
    // to 3, the last two are dropped.
    for (int32_t i = 0; i < length; ++i)
        to[i] = static_cast<size_t>(i) < have ? from[i] : fill(i);
    LogWarning(std::string("Profile ") + std::to_string(id) + " now holds " + std::to_string(length) + " " + what);
    return resized;
}

int32_t Zero(int32_t)
{
    return 0;
}

void Repair(covane::ListObject* records)
{
    // Entries are used without a null check, which holds because Reader::RecordList leaves null
    // records out.
    for (int32_t i = 0; i < records->_size; ++i)
    {
        ProfileRecord* record = ListAt<ProfileRecord>(records, i);
        record->itemCounts = Resized(record->itemCounts, ProfileRecord::kItemTypeCount, &Zero, "item counts", record->id);
        record->settings =
            Resized(record->settings, ProfileRecord::kSettingCount, &ProfileRecord::DefaultSetting, "settings", record->id);
    }
}

ssize_t PosixWrite(int fd, const void* bytes, size_t count)
{
    return ::write(fd, bytes, count);
}

constexpr FileWriteLayer kPosixLayer = {&PosixWrite, &::rename, &::fsync};
// Shared by all saves in the process. Only the pointer is kept, so a replacement layer must stay
// alive until another is set.
const FileWriteLayer* s_Layer = &kPosixLayer;

std::string FolderOf(const std::string& path)
{
    // "a/b/save" gives "a/b", "/save" gives "/" and a bare "save" gives ".", so the result can be
    // opened as a folder in each case.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

int32_t SeedOf(ProfileStore& store)
{
    return store.profileSeed;
}
}

void SetFileWriteLayer(const FileWriteLayer* layer)
{
    s_Layer = layer != nullptr ? layer : &kPosixLayer;
}

std::vector<uint8_t> WritePayload(ProfileStore& store)
{
    // The order of the graphs is part of the format and must match ReadPayload, which tells them
    // apart by position.
    Writer w;
    w.U8(kGraphMark);
    w.U8(kInt32);
    w.U32(kFormatVersion);
    w.RecordList<ProfileRecord>(store.profiles);
    w.RecordList<ObjectiveProgress>(store.objectiveProgress);
    w.U8(kGraphMark);
    w.U8(kInt32List);
    w.U32(static_cast<uint32_t>(store.runObjectives->_size));
    for (int32_t i = 0; i < store.runObjectives->_size; ++i)
        w.U32(static_cast<uint32_t>(IntAt(store.runObjectives, i)));
    w.RecordList<ProfileRecord>(store.reservedRecords);
    // A member of a local object is not moved on return by itself; without the move the whole
    // buffer would be copied.
    return std::move(w.bytes);
}

bool ReadPayload(ProfileStore& store, const std::vector<uint8_t>& payload, std::string& reason)
{
    Reader r(payload);
    covane::ListObject* profiles = NewRecordList();
    covane::ListObject* progress = NewProgressList();
    covane::ListObject* runObjectives = NewIntList();
    covane::ListObject* reserved = NewRecordList();
    // Raised just before each later read, and the chain stops at the first failure, so it ends as
    // the number of the graph that failed: run objectives give 4. The end check makes it 6, which
    // is no graph, so its reason is passed on without a number.
    int graph = 1;
    bool ok = r.Version();
    ok = ok && (++graph, r.RecordList<ProfileRecord>(profiles));
    ok = ok && (++graph, r.RecordList<ObjectiveProgress>(progress));
    ok = ok && (++graph, r.IntList(runObjectives));
    ok = ok && (++graph, r.RecordList<ProfileRecord>(reserved));
    ok = ok && (++graph, r.AtEnd());
    if (!ok)
    {
        reason = graph <= 5 ? "graph " + std::to_string(graph) + " unreadable (" + r.error + ")" : r.error;
        return false;
    }
    // Only a file whose five graphs all read replaces anything.
    Repair(profiles);
    Repair(reserved);
    // The list objects are replaced, not refilled, so list or record pointers taken from the store
    // earlier still refer to the old data.
    store.profiles = profiles;
    store.objectiveProgress = progress;
    store.runObjectives = runObjectives;
    store.reservedRecords = reserved;
    return true;
}

bool WriteFileAtomically(const std::vector<uint8_t>& bytes, const std::string& path, const char* what)
{
    // The name is fixed for each path, so two saves to one path must not overlap. Being in the
    // same folder keeps the rename within one file system.
    const std::string temporary = path + kTemporarySuffix;
    auto failed = [&](const char* step) {
        // Taken first, because building and logging the message may change errno.
        const int saved = errno;
        LogError(std::string(what) + " not saved to " + path + ": " + step + " failed (" + std::strerror(saved) + ")");
        ::unlink(temporary.c_str());
        return false;
    };
    // Truncating clears whatever an interrupted earlier save left under this name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return failed("create");
    size_t done = 0;
    while (done < bytes.size())
    {
        // A write may take only part of the data: if 4096 of 5000 bytes go out, the next round
        // sends the remaining 904.
        const ssize_t n = s_Layer->write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write of zero bytes sets no error, so one is supplied for the message; retrying
            // instead could loop for ever.
            if (n == 0)
                errno = EIO;
            ::close(fd);
            return failed("write");
        }
        done += static_cast<size_t>(n);
    }
    // The contents must reach the disk before the rename, or a power cut could leave the final
    // name on a file with missing data.
    if (s_Layer->fsync(fd) != 0)
    {
        ::close(fd);
        return failed("sync");
    }
    // Some file systems report a late write error only at close, so this is checked while the old
    // file is still in place.
    if (::close(fd) != 0)
        return failed("close");
    if (s_Layer->rename(temporary.c_str(), path.c_str()) != 0)
        return failed("replace");
    // The rename is an entry in the folder, so the folder needs a sync of its own to make it last.
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new name is in place; a folder that will not sync only risks the
    // rename after a power cut, so the save stands with a warning.
    if (folder >= 0)
    {
        if (s_Layer->fsync(folder) != 0)
            LogWarning(std::string(what) + " saved to " + path + " but its folder did not sync (" + std::strerror(errno) + ")");
        ::close(folder);
    }
    return true;
}

bool WriteProfileFile(ProfileStore& store, const std::string& path)
{
    // Loading builds its scrambler from the same SeedOf value, so the store's seed must be set
    // before either call and unchanged between save and load.
    if (!WriteFileAtomically(SaveScrambler(SeedOf(store)).Encode(WritePayload(store)), path, "Profile"))
        return false;
    KemraEngine::Debug::Log(covane::StringNew("Profile saved"));
    return true;
}

void ReadProfileFile(ProfileStore& store, const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return;
    // Logs before the file is moved aside. It leaves the store alone, so the values already there
    // remain in use.
    auto reject = [&](const std::string& why) {
        LogError("Profile file " + path + " refused: " + why + "; the profile starts from its defaults");
        // Kept aside so that neither the next save nor the next refusal can
        // overwrite what a support request may need.
        for (const std::string& removed : KeepFileAside(path, kRejectedSuffix).removed)
            LogWarning("Removed the oldest kept profile file " + removed);
    };
    if (!S_ISREG(info.st_mode))
        return reject("not a file");
    // Tested before the buffer is made, so the file's size cannot force a large allocation.
    if (static_cast<uint64_t>(info.st_size) > kMaxFileSize)
        return reject("too large (" + std::to_string(info.st_size) + " bytes)");
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened is left where it is, as nothing shows that its contents are
    // bad.
    if (fd < 0)
    {
        LogError("Profile file " + path + " unreadable: " + std::strerror(errno));
        return;
    }
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // If the file shrank or a read failed, only the bytes received go on, and the length and
    // checksum tests judge them.
    bytes.resize(done);
    std::string reason;
    if (!ReadFileBytes(store, bytes, reason))
        return reject(reason);
}

bool ReadFileBytes(ProfileStore& store, const std::vector<uint8_t>& bytes, std::string& reason)
{
    // Anything shorter cannot hold both checksums.
    if (bytes.size() < 2 * SaveScrambler::kChecksumLength)
    {
        reason = "too short (" + std::to_string(bytes.size()) + " bytes)";
        return false;
    }
    SaveScrambler scrambler(SeedOf(store));
    auto recoded = scrambler.VerifyChecksum(bytes, SaveScrambler::Checksum::A);
    if (!recoded)
    {
        reason = "outer checksum mismatch";
        return false;
    }
    // Runs only on bytes that passed the outer checksum. Move-to-front is undone before the
    // scrambling, and the inner checksum then covers the plain payload.
    auto payload = scrambler.VerifyChecksum(
        scrambler.Scramble(SaveScrambler::MoveToFrontDecode(*recoded)), SaveScrambler::Checksum::B);
    if (!payload)
    {
        reason = "inner checksum mismatch";
        return false;
    }
    return ReadPayload(store, *payload, reason);
}

void DeleteProfileFile(const std::string& path)
{
    // Logs only when a file was really removed; a missing file passes silently.
    if (::unlink(path.c_str()) == 0)
        KemraEngine::Debug::Log(covane::StringNew("Profile file deleted"));
}
}
