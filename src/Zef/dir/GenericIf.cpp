#include <Zef/dir/GenericIf.h>

#include <Zef/genericif/Rows.h>
#include <Zef/genericif/Value.h>
#include <Zef/type/Reference.h>

namespace Zef {

namespace {

// ---- the values a directory keeps --------------------------------------------

TextPair const& pair(void const* p) { return *static_cast<TextPair const*>(p); }
EntityRef const& ref(void const* p) { return *static_cast<EntityRef const*>(p); }

constexpr GenericValueRow textPairRows[] = {
    {2, "first", false, [](void const* p, bool c) { return valueOf(pair(p).first(), c); }},
    {3, "second", false, [](void const* p, bool c) { return valueOf(pair(p).second(), c); }},
};
constexpr GenericValueRow entityRefRows[] = {
    {2, "entity", false,
     [](void const* p, bool c) { return ZefType::genericIfOf(ref(p).entity().ptr(), c); }},
    {3, "sync", false, [](void const* p, bool c) { return valueOf(ref(p).sync(), c); }},
    {4, "defer", false, [](void const* p, bool c) { return valueOf(ref(p).defer(), c); }},
};

String8 flagText(bool v) { return String8(v ? "true" : "false"); }
String8 textPairText(void const* p) {
   return String8("Value('Zef::TextPair', ** {'first': ") + quote(pair(p).first()) +
          ", 'second': " + quote(pair(p).second()) + "})";
}
String8 entityRefText(void const* p) {
   return String8("Value('Zef::EntityRef', ** {'entity': ") + valueToStrepOfRawPtr(ref(p).entity().ptr()) +
          ", 'sync': " + flagText(ref(p).sync()) + ", 'defer': " + flagText(ref(p).defer()) + "})";
}

extern GenericValueType const textPairType;
extern GenericValueType const entityRefType;
constexpr GenericValueType textPairType{&TextPair::_fwkType,
                                        "TextPair",
                                        textPairRows,
                                        &GenericValue<TextPair>::make<textPairType>,
                                        &GenericValue<TextPair>::equals,
                                        &textPairText};
constexpr GenericValueType entityRefType{&EntityRef::_fwkType,
                                         "EntityRef",
                                         entityRefRows,
                                         &GenericValue<EntityRef>::make<entityRefType>,
                                         &GenericValue<EntityRef>::equals,
                                         &entityRefText};

// ---- the directory -----------------------------------------------------------

constexpr GenericRow dirRows[] = {
    rows::children<Dir::Attr::subdir>("name"),
    rows::scalar<Dir::Attr::mountImmediate>(),
    rows::values<Dir::Attr::entryState>(),
    rows::values<Dir::Attr::compatibilityEntryState>(),
    rows::values<Dir::Attr::entry>(),
    rows::values<Dir::Attr::compatibilityEntry>(),
    rows::references<Dir::Attr::entityPtr, &Dir::entityPtrIs>(),
    rows::values<Dir::Attr::entityRef>(),
    rows::scalar<Dir::Attr::mountFlags>(),
    rows::reference<Dir::Attr::globalDir>(),
};

class DirAdapter final : public DirRelay<Dir::Notifiee> {
public:
   using DirRelay::DirRelay;
};

}  // namespace

constexpr GenericEntityType dirGenericType{
    &Dir::_fwkType, "Dir", &entityGenericType, dirRows, &genericCast<Dir>, &genericAdapterOf<DirAdapter>,
    nullptr};

namespace {
GenericTypeEntry const entry{textPairType, entityRefType, dirGenericType};
}

}  // namespace Zef
