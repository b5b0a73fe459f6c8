#include "ScriptAPI/core/KemraString.h"

namespace KemraEngine
{
using namespace covane;

DateTime SystemClock::epoch = DateTime::FromTicks(kUnixEpochTicks, DateTime::kUtc);
DateTime (*SystemClock::nowSeam)() = nullptr;

namespace
{
constexpr MethodDef kKemraStringMethods[] = {
    COVANE_METHOD(KemraString, Format, kMethodPublic),
};
KEMRA_ENGINE_CLASS(KemraString, WithMethods(DeclareEngineClass("KemraEngine", "KemraString", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(KemraString)), kKemraStringMethods))

constexpr FieldDef kSystemClockFields[] = {
    COVANE_STATIC_FIELD(SystemClock, epoch, kFieldPrivate | kFieldInitOnly),
};
constexpr MethodDef kSystemClockMethods[] = {
    COVANE_METHOD(SystemClock, get_now, kMethodPublic),
};
KEMRA_ENGINE_CLASS(SystemClock, With(DeclareEngineClass("KemraEngine", "SystemClock", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(SystemClock)), kSystemClockFields, kSystemClockMethods))
}
}
