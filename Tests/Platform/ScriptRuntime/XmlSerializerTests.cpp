/*
 * Checks the XML serializer by sending records through XmlSerialize and XmlDeserialize and
 * comparing what comes back. The record types are plain C++ structs described to the runtime by
 * field tables, and a separate table of include marks says which derived classes may stand in for
 * a declared one. Most tests start from one fully filled record; the refusal test edits its good
 * text one piece at a time and looks for the matching reason in the error. The fixture brings the
 * runtime up before each test, which has to happen before a class is looked up or an object made.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <string>

#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Platform/ScriptRuntime/XmlSerializer.h"
#include "Tests/Support/GermanNumbers.h"
#include "Tests/Support/TestAssembly.h"

using namespace covane;

// The records of the tests: an inner record, one derived from it (an
// include), and a record with a field of every kind the serializer takes.
struct XmlInner : Object
{
    int32_t count;
    String* label;
};
struct XmlDerived : XmlInner
{
    float extra;
};
// Derives from XmlInner but has no include mark, so the reader has to refuse it by name even
// though the type would fit.
struct XmlStranger : XmlInner
{
};
// Records whose base names what it holds by XML include marks: the near
// one directly, the far one through the near one's own mark; the loose one
// is named by none.
struct XmlMarkedBase : Object
{
    int32_t count;
};
struct XmlMarkedNear : XmlMarkedBase
{
};
struct XmlMarkedFar : XmlMarkedNear
{
    int32_t depth;
};
struct XmlMarkedLoose : XmlMarkedBase
{
};
struct XmlRecord : Object
{
    bool flag;
    int32_t number;
    int64_t big;
    uint8_t small;
    float single;
    double wide;
    String* text;
    tests::Point point;
    Array* numbers;
    ListObject* items;
    XmlInner* inner;
    // Declared as XmlInner but filled with an XmlDerived, which forces the writer to name the real
    // class in a type attribute.
    XmlInner* derived;
    // Registered as private, to show that the serializer passes it over.
    int32_t hidden;
};

namespace
{
// Shared by all the records here: puts them in the test assembly and the Tests namespace, public
// and serializable. `parent` is the full script name and has to agree with the C++ base, because
// the fields of the base are used through both.
constexpr ClassDef Declare(const char* name, const char* parent, size_t size)
{
    return DeclareClass(tests::kAssembly, "Tests", name, parent, kTypePublic | kTypeSerializable, size);
}
constexpr FieldDef kInnerFields[] = {COVANE_FIELD(XmlInner, count, kFieldPublic), COVANE_FIELD(XmlInner, label, kFieldPublic)};
constexpr ClassDef kInner = WithFields(Declare("XmlInner", "System.Object", sizeof(XmlInner)), kInnerFields);
COVANE_REGISTER_CLASS(XmlInner, kInner)
constexpr FieldDef kDerivedFields[] = {COVANE_FIELD(XmlDerived, extra, kFieldPublic)};
constexpr ClassDef kDerived = WithFields(Declare("XmlDerived", "Tests.XmlInner", sizeof(XmlDerived)), kDerivedFields);
COVANE_REGISTER_CLASS(XmlDerived, kDerived)
constexpr ClassDef kStranger = Declare("XmlStranger", "Tests.XmlInner", sizeof(XmlStranger));
COVANE_REGISTER_CLASS(XmlStranger, kStranger)
constexpr FieldDef kRecordFields[] = {
    COVANE_FIELD(XmlRecord, flag, kFieldPublic),
    COVANE_FIELD(XmlRecord, number, kFieldPublic),
    COVANE_FIELD(XmlRecord, big, kFieldPublic),
    COVANE_FIELD(XmlRecord, small, kFieldPublic),
    COVANE_FIELD(XmlRecord, single, kFieldPublic),
    COVANE_FIELD(XmlRecord, wide, kFieldPublic),
    COVANE_FIELD(XmlRecord, text, kFieldPublic),
    COVANE_FIELD(XmlRecord, point, kFieldPublic),
    COVANE_FIELD_TYPED(XmlRecord, numbers, "System.Single[]", kFieldPublic),
    COVANE_FIELD_TYPED(XmlRecord, items, "System.Collections.Generic.List`1<Tests.XmlInner>", kFieldPublic),
    COVANE_FIELD_TYPED(XmlRecord, inner, "Tests.XmlInner", kFieldPublic),
    COVANE_FIELD_TYPED(XmlRecord, derived, "Tests.XmlInner", kFieldPublic),
    COVANE_FIELD(XmlRecord, hidden, kFieldPrivate),
};
constexpr ClassDef kRecord = WithFields(Declare("XmlRecord", "System.Object", sizeof(XmlRecord)), kRecordFields);
COVANE_REGISTER_CLASS(XmlRecord, kRecord)

constexpr FieldDef kMarkedBaseFields[] = {COVANE_FIELD(XmlMarkedBase, count, kFieldPublic)};
constexpr ClassDef kMarkedBase =
    WithFields(Declare("XmlMarkedBase", "System.Object", sizeof(XmlMarkedBase)), kMarkedBaseFields);
COVANE_REGISTER_CLASS(XmlMarkedBase, kMarkedBase)
constexpr ClassDef kMarkedNear = Declare("XmlMarkedNear", "Tests.XmlMarkedBase", sizeof(XmlMarkedNear));
COVANE_REGISTER_CLASS(XmlMarkedNear, kMarkedNear)
constexpr FieldDef kMarkedFarFields[] = {COVANE_FIELD(XmlMarkedFar, depth, kFieldPublic)};
constexpr ClassDef kMarkedFar =
    WithFields(Declare("XmlMarkedFar", "Tests.XmlMarkedNear", sizeof(XmlMarkedFar)), kMarkedFarFields);
COVANE_REGISTER_CLASS(XmlMarkedFar, kMarkedFar)
constexpr ClassDef kMarkedLoose = Declare("XmlMarkedLoose", "Tests.XmlMarkedBase", sizeof(XmlMarkedLoose));
COVANE_REGISTER_CLASS(XmlMarkedLoose, kMarkedLoose)
constexpr const char* kXmlInclude = "System.Xml.Serialization.XmlIncludeAttribute";
// Each row lets the class it sits on be replaced by the one it names. Marks are followed from
// class to class: XmlMarkedBase names the near class, whose own mark names the far one, so a base
// field takes both.
constexpr AttributeRow kIncludeMarks[] = {
    OnClass("Tests.XmlInner", Record(kXmlInclude, AttributeType("Tests.XmlDerived"))),
    OnClass("Tests.XmlMarkedBase", Record(kXmlInclude, AttributeType("Tests.XmlMarkedNear"))),
    // Not derived from the base: never made in its place.
    OnClass("Tests.XmlMarkedBase", Record(kXmlInclude, AttributeType("Tests.XmlInner"))),
    OnClass("Tests.XmlMarkedNear", Record(kXmlInclude, AttributeType("Tests.XmlMarkedFar"))),
};
COVANE_REGISTER_ATTRIBUTES(XmlIncludeMarks, kIncludeMarks)

template<class T>
T* Make(const char* className)
{
    // The cast is unchecked, so T has to be the struct registered under `className`, or a base of
    // it.
    return static_cast<T*>(NewObject(ClassFromFullName(className)));
}

// `className` may name a class derived from XmlInner. Only the two base fields are filled, and the
// caller casts the result to set the rest, as FullRecord does for `extra`.
XmlInner* Inner(int32_t count, const char* label, const char* className = "Tests.XmlInner")
{
    auto* inner = Make<XmlInner>(className);
    inner->count = count;
    inner->label = StringNew(label);
    return inner;
}

XmlRecord* FullRecord()
{
    auto* record = Make<XmlRecord>("Tests.XmlRecord");
    record->flag = true;
    record->number = -42;
    // Needs more than 32 bits, so a path that narrows to int32 would lose it.
    record->big = 1LL << 40;
    // Above 127, so it survives only if the byte is treated as unsigned.
    record->small = 200;
    record->single = 0.6f;
    // Has no short decimal form: the test compares it exactly, so the writer must put out enough
    // digits to restore the same double.
    record->wide = 1.0 / 3.0;
    // Holds characters that have a meaning in XML and must be escaped on the way out.
    record->text = StringNew("a < b & \"c\"");
    record->point = tests::Point{1.5f, -2.25f};
    record->numbers = ArrayNew(ClassFromFullName("System.Single"), 3);
    // Fills in 0.1, 0.2 and 0.3. The last product rounds to exactly 0.3f, which is what the test
    // compares with.
    for (int i = 0; i < 3; ++i)
        reinterpret_cast<float*>(ArrayElements(record->numbers))[i] = 0.1f * static_cast<float>(i + 1);
    record->items = ListNew(ClassFromFullName("System.Collections.Generic.List`1<Tests.XmlInner>"));
    for (int i = 0; i < 2; ++i)
    {
        XmlInner* item = Inner(i, i == 0 ? "first" : "second");
        // ListAdd takes the address of the element, and here the element is itself a pointer.
        ListAdd(record->items, &item);
    }
    record->inner = Inner(7, "inner");
    auto* derived = static_cast<XmlDerived*>(Inner(8, "derived", "Tests.XmlDerived"));
    derived->extra = 2.5f;
    record->derived = derived;
    // Differs from the 0 of a new record, so a 0 after the round trip proves that the field was
    // not carried over.
    record->hidden = 99;
    return record;
}

Class* RecordClass()
{
    return ClassFromFullName("Tests.XmlRecord");
}

class XmlSerializerTest : public ::testing::Test
{
protected:
    void SetUp() override { tests::EnsureRuntime(); }
};

TEST_F(XmlSerializerTest, EveryFieldKindComesBackAsItWent)
{
    const std::string text = XmlSerialize(FullRecord(), RecordClass());
    EXPECT_NE(std::string::npos, text.find("<single>0.6</single>")) << "the invariant culture's point";
    std::string error;
    auto* back = static_cast<XmlRecord*>(XmlDeserialize(text, RecordClass(), error));
    ASSERT_NE(nullptr, back) << error << "\n" << text;
    EXPECT_TRUE(back->flag);
    EXPECT_EQ(-42, back->number);
    EXPECT_EQ(1LL << 40, back->big);
    EXPECT_EQ(200, back->small);
    EXPECT_EQ(0.6f, back->single);
    EXPECT_EQ(1.0 / 3.0, back->wide);
    EXPECT_EQ("a < b & \"c\"", StringToUTF8(back->text));
    EXPECT_EQ(1.5f, back->point.x);
    EXPECT_EQ(-2.25f, back->point.y);
    ASSERT_EQ(3u, ArrayLength(back->numbers));
    EXPECT_EQ(0.3f, reinterpret_cast<float*>(ArrayElements(back->numbers))[2]);
    ASSERT_EQ(2, back->items->_size);
    // ListElementAddress gives the address of the slot, so one dereference is needed to get the
    // record.
    EXPECT_EQ("second", StringToUTF8((*static_cast<XmlInner**>(ListElementAddress(back->items, 1)))->label));
    EXPECT_EQ(7, back->inner->count);
    // Has to stop the test on a mismatch, because the next line casts to XmlDerived and reads a
    // field that the base lacks.
    ASSERT_EQ(ClassFromFullName("Tests.XmlDerived"), back->derived->m_Class) << "the include keeps its class";
    EXPECT_EQ(2.5f, static_cast<XmlDerived*>(back->derived)->extra);
    EXPECT_EQ(0, back->hidden) << "private fields are not written";
    EXPECT_NE(std::string::npos, text.find("<derived type=\"Tests.XmlDerived\">"));
}

// A reader folds a raw carriage return (alone or before a line feed) into a
// line feed: the writer has to keep it as a character reference.
TEST_F(XmlSerializerTest, ATextsLineBreaksAndTabsComeBackAsTheyWent)
{
    // Covers a carriage return before a line feed, one alone, a line feed, a tab, and a carriage
    // return as the very last character.
    const std::string kept = "one\r\ntwo\rthree\nfour\tfive\r";
    XmlRecord* record = FullRecord();
    record->text = StringNew(kept.c_str());
    const std::string text = XmlSerialize(record, RecordClass());
    std::string error;
    auto* back = static_cast<XmlRecord*>(XmlDeserialize(text, RecordClass(), error));
    ASSERT_NE(nullptr, back) << error << "\n" << text;
    EXPECT_EQ(kept, StringToUTF8(back->text));
    // Writing the record that was read must give the same text again, which also covers the fields
    // not compared one by one here.
    EXPECT_EQ(text, XmlSerialize(back, RecordClass()));
}

TEST_F(XmlSerializerTest, NumbersAreWrittenTheSameUnderACommaLocale)
{
    GermanNumbers german;
    if (!german.active)
        GTEST_SKIP() << "no German locale on this host, and none could be made";
    char printed[16];
    // Proves that the comma locale is really in force; without this the test could pass under a
    // locale that writes a point.
    std::snprintf(printed, sizeof printed, "%.1f", 0.6);
    EXPECT_STREQ("0,6", printed) << "the C library writes a comma now";
    const std::string text = XmlSerialize(FullRecord(), RecordClass());
    std::string error;
    // Reading also happens before the locale is put back, so both directions are tested under the
    // comma.
    auto* back = static_cast<XmlRecord*>(XmlDeserialize(text, RecordClass(), error));
    german.Restore();
    EXPECT_NE(std::string::npos, text.find("<single>0.6</single>")) << text;
    EXPECT_EQ(std::string::npos, text.find("0,6"));
    ASSERT_NE(nullptr, back) << error;
    EXPECT_EQ(0.6f, back->single);
}

TEST_F(XmlSerializerTest, TheReaderRefusesWhatItWasNotMadeFor)
{
    const std::string good = XmlSerialize(FullRecord(), RecordClass());
    // Makes one change to the good text. `from` has to occur in it: otherwise find returns npos
    // and replace throws.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The elements are never closed, so the reader has to report the depth before it comes to the
    // missing end tags.
    std::string deep = "<XmlRecord>";
    for (int i = 0; i < 300; ++i)
        deep += "<inner>";
    // `reason` is a piece of the expected message, so a row passes only when it is refused for the
    // right cause. The numbers sit just past their types: 256 is one more than a uint8_t holds,
    // and 4294967296 is 2 to the 32nd, which would become 0 if it were cut to 32 bits.
    const struct
    {
        const char* name;
        std::string text;
        const char* reason;
    } rows[] = {
        {"a document type", "<!DOCTYPE XmlRecord [<!ENTITY big \"x\">]>" + good.substr(good.find('\n') + 1),
            "document type"},
        {"too deep", deep, "nest deeper"},
        {"a class not included", replaced("type=\"Tests.XmlDerived\"", "type=\"Tests.XmlStranger\""), "includes"},
        {"an unknown class", replaced("type=\"Tests.XmlDerived\"", "type=\"System.String\""), "includes"},
        {"an integer too large", replaced("<number>-42</number>", "<number>4294967296</number>"), "does not fit"},
        {"a byte too large", replaced("<small>200</small>", "<small>256</small>"), "does not fit"},
        {"no number", replaced("<single>0.6</single>", "<single>0,6</single>"), "no number"},
        {"an unknown field", replaced("<flag>", "<flags>true</flags><flag>"), "no field"},
        {"another root", "<XmlInner><count>1</count></XmlInner>", "root element"},
        {"too large", std::string(kMaxXmlBytes + 1, ' '), "larger than"},
    };
    for (const auto& row : rows)
    {
        std::string error;
        EXPECT_EQ(nullptr, XmlDeserialize(row.text, RecordClass(), error)) << row.name;
        EXPECT_NE(std::string::npos, error.find(row.reason)) << row.name << ": " << error;
    }
}

TEST_F(XmlSerializerTest, TheIncludeMarksOfTheDeclaredClassNameTheDerivedRecordsItTakes)
{
    Class* base = ClassFromFullName("Tests.XmlMarkedBase");
    auto* far = Make<XmlMarkedFar>("Tests.XmlMarkedFar");
    far->count = 3;
    far->depth = 7;
    std::string error;
    // The declared class is the base in both directions, so the far class can come back only
    // through the type attribute and the marks.
    auto* read = static_cast<XmlMarkedFar*>(XmlDeserialize(XmlSerialize(far, base), base, error));
    ASSERT_NE(nullptr, read) << error;
    EXPECT_EQ(ClassFromFullName("Tests.XmlMarkedFar"), ObjectGetClass(read));
    EXPECT_EQ(3, read->count);
    EXPECT_EQ(7, read->depth);
    EXPECT_NE(nullptr, XmlDeserialize(XmlSerialize(Make<XmlMarkedNear>("Tests.XmlMarkedNear"), base), base, error))
        << error;
    // Refused for opposite causes: the loose class derives from the base but no mark names it,
    // while XmlInner is named by a mark but does not derive from the base.
    for (const char* refused : {"Tests.XmlMarkedLoose", "Tests.XmlInner"})
    {
        const std::string text = "<XmlMarkedBase type=\"" + std::string(refused) + "\"><count>1</count></XmlMarkedBase>";
        // Cleared so that the message of the previous round cannot satisfy the check of this one.
        error.clear();
        EXPECT_EQ(nullptr, XmlDeserialize(text, base, error)) << refused;
        EXPECT_NE(std::string::npos, error.find("includes")) << refused << ": " << error;
    }
}
}
