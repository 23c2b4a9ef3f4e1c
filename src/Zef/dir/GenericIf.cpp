/*
 * Describes directories and the two value types they keep, TextPair and EntityRef, in tables
 * through which generic callers read fields, build values from text or arguments, and reach
 * attributes. The value tables hold plain function pointers, and each function gets the value as
 * an untyped pointer that it casts back. The directory's table takes its rows from the Dir::Attr
 * descriptors and chains on the entity's table, and its adapter relays announcements to generic
 * listeners.
 */
#include <Zef/dir/GenericIf.h>

#include <Zef/genericif/Rows.h>
#include <Zef/genericif/Value.h>
#include <Zef/type/Reference.h>

namespace Zef {

namespace {

// ---- the values a directory keeps --------------------------------------------

TextPair const& pair(void const* p) { return *static_cast<TextPair const*>(p); }
// The cast is unchecked: a row or function that uses it must stand only in the table of EntityRef,
// as those with pair() must in that of TextPair.
EntityRef const& ref(void const* p) { return *static_cast<EntityRef const*>(p); }

constexpr GenericValueRow textPairRows[] = {
    {2, "first", false, [](void const* p, bool c) { return valueOf(pair(p).first(), c); }},
    {3, "second", false, [](void const* p, bool c) { return valueOf(pair(p).second(), c); }},
};
// The entity is answered as a generic object of its own and the flags as plain values; each passes
// on the constness it was asked with.
constexpr GenericValueRow entityRefRows[] = {
    {2, "entity", false,
     [](void const* p, bool c) { return ZefType::genericIfOf(ref(p).entity().ptr(), c); }},
    {3, "sync", false, [](void const* p, bool c) { return valueOf(ref(p).sync(), c); }},
    {4, "defer", false, [](void const* p, bool c) { return valueOf(ref(p).defer(), c); }},
};

// Declared ahead because the functions below name the tables, while the tables hold the addresses
// of those functions.
extern GenericValueType const textPairType;
extern GenericValueType const entityRefType;

// The table is a template argument, so each instance is an ordinary function without state whose
// address fits in that table.
template <class T, GenericValueType const& Table>
Ptr<GenericIf> fromText(String8 const& text, bool isConst) {
   return create<GenericValue<T>>(Table, strepToValue<T>(text), isConst);
}

// No argument gives the empty pair; otherwise both texts.
Ptr<GenericIf> textPairFromArguments(GenericIf const* arguments) {
   ArgumentReader reader(arguments);
   TextPair pair;
   if (reader.more()) {
      auto first = reader.read<String8>("first");
      auto second = reader.read<String8>("second");
      pair = TextPair(std::move(first), std::move(second));
   }
   reader.finish("TextPair");
   return create<GenericValue<TextPair>>(textPairType, std::move(pair), false);
}

// The entity, then the two flags, which may be left out as in the constructor.
Ptr<GenericIf> entityRefFromArguments(GenericIf const* arguments) {
   ArgumentReader reader(arguments);
   // The entity is read without asking whether there is an argument; only the flags are optional.
   // They are taken in order: an entity followed by a single true gives sync true and defer false,
   // so defer can't be given without sync before it.
   Ptr<Entity> entity(entityFrom<Entity>(reader.next("entity", Entity::_fwkType())));
   bool const sync = reader.more() && reader.read<bool>("sync");
   bool const defer = reader.more() && reader.read<bool>("defer");
   reader.finish("EntityRef");
   return create<GenericValue<EntityRef>>(entityRefType, EntityRef(std::move(entity), sync, defer), false);
}

constexpr GenericValueType textPairType{&TextPair::_fwkType,
                                        "TextPair",
                                        textPairRows,
                                        &GenericValue<TextPair>::make<textPairType>,
                                        &GenericValue<TextPair>::equals,
                                        [](void const* p) { return valueToStrep(pair(p)); },
                                        &fromText<TextPair, textPairType>,
                                        &textPairFromArguments};
constexpr GenericValueType entityRefType{&EntityRef::_fwkType,
                                         "EntityRef",
                                         entityRefRows,
                                         &GenericValue<EntityRef>::make<entityRefType>,
                                         &GenericValue<EntityRef>::equals,
                                         [](void const* p) { return valueToStrep(ref(p)); },
                                         &fromText<EntityRef, entityRefType>,
                                         &entityRefFromArguments};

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

// Closes the relay over the mutable reactor of Dir, which gives the table below a concrete class
// to make adapters from.
class DirAdapter final : public DirRelay<Dir::Notifiee> {
public:
   using DirRelay::DirRelay;
};

}  // namespace

// Stands outside the unnamed namespace because the header declares it for the tables of derived
// classes. Its rows are the directory's own; those of the entity come through entityGenericType.
constexpr GenericEntityType dirGenericType{
    &Dir::_fwkType, "Dir", &entityGenericType, dirRows, &genericCast<Dir>, &genericAdapterOf<DirAdapter>,
    nullptr};

namespace {
// Constructed when the library is loaded. The three tables are constants, so they are complete
// before this constructor sees them.
GenericTypeEntry const entry{textPairType, entityRefType, dirGenericType};
}

}  // namespace Zef
