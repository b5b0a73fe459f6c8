// Writes the seeds of the script-field fuzz target with the script-field
// writer, so no binary seeds are kept in the repository: a filled object's
// bytes and their truncations.
//   seeds_scriptfieldseeds script_fields <folder>
#include <string>

#include "Tests/fuzz/FuzzSeedFile.h"
#include "Tests/fuzz/ScriptFieldFuzzSupport.h"

using namespace scriptfieldfuzz;

// One Fields object is filled, serialized once through Write, and that byte vector is saved whole
// and then as prefixes of itself, so all the seed files share their leading bytes. main calls
// Start before it creates any object.
SCRIPT_FIELD_FUZZ_CLASSES()

namespace
{
covane::Array* NewArray(const char* elementClass, int64_t length)
{
    return covane::ArrayNew(covane::ClassFromFullName(elementClass), length);
}

// The values make misread widths and signs visible: 60000 is above 32767 and would turn negative
// as a signed 16-bit number, and 0x11223344 becomes 0x44332211 when its bytes are swapped.
void Fill(Fields& fields)
{
    fields.flag = true;
    fields.letter = u'k';
    fields.tiny = -3;
    fields.byteValue = 200;
    fields.shortValue = -300;
    fields.ushortValue = 60000;
    fields.intValue = 0x11223344;
    fields.uintValue = 0xFFFFFFF0u;
    fields.longValue = -5;
    fields.ulongValue = 7;
    fields.floatValue = 0.5f;
    fields.doubleValue = 0.25;
    fields.text = covane::StringNew("abc");
    fields.v3 = KemraEngine::Vector3{1, 2, 3};
    fields.color32 = KemraEngine::Color32{1, 2, 3, 4};
    fields.floats = NewArray("System.Single", 3);
    fields.bools = NewArray("System.Boolean", 2);
    fields.strings = NewArray("System.String", 2);
    // Index 1 is left as ArrayNew made it, and so are the elements of the other arrays.
    covane::ArraySetObject(fields.strings, 0, covane::StringNew("x"));
    fields.items = NewArray("Fuzz.Item", 2);
    fields.points = NewArray("Fuzz.Point", 2);
    fields.matrices = NewArray("KemraEngine.Matrix4x4", 1);
    fields.curves = NewArray("KemraEngine.AnimationCurve", 1);
    fields.gradients = NewArray("KemraEngine.Gradient", 1);
}

}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s script_fields <folder>\n", argv[0]);
        return 2;
    }
    Start();
    Fields* fields = NewFields();
    Fill(*fields);
    const std::vector<uint8_t> bytes = Write(fields);
    const std::string folder = argv[2];
    // Each cut's name carries its length, so cut_3 holds the first three bytes of filled.
    bool ok = fuzzseeds::WriteSeed(folder + "/filled", bytes.data(), bytes.size());
    // Truncations end inside every part of the layout.
    for (size_t size : {size_t(0), size_t(3), size_t(17), bytes.size() / 4, bytes.size() / 2, bytes.size() - 1})
        ok = fuzzseeds::WriteSeed(folder + "/cut_" + std::to_string(size), bytes.data(), size) && ok;
    // The loop calls WriteSeed to the left of "&& ok", so one failed file does not stop the later
    // ones but still makes the exit code 1.
    return ok ? 0 : 1;
}
