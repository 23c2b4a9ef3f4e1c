/*
 * Describes Entity and Dir to the generic wrappers as constant tables of attribute rows. A look-up
 * on Dir falls back through the base pointer to Entity's rows, so name and parent stand only
 * there.
 */
#include <Zef/genericif/Dir.h>

#include <Zef/genericif/Rows.h>

namespace Zef {

namespace {

// Level 1, ordinal 0 gives 128 x 1 + 2 + 0 = 130; parent, ordinal 1, gives 131.
constexpr AttrInfo name{130, "name"};
constexpr AttrInfo parent{131, "parent"};

constexpr GenericRow entityRows[] = {
    rows::computed(name, &descriptorOf<Name>,
                   [](Entity& e, void const*, bool c) { return valueOf(e.name(), c); }),
    rows::computed(parent, &Entity::_fwkType,
                   [](Entity& e, void const*, bool c) { return ZefType::genericIfOf(e.parent().ptr(), c); }),
};

constexpr GenericRow dirRows[] = {
    rows::children<Dir::Attr::subdir>("name"),
    rows::values<Dir::Attr::entry>(),
    rows::references<Dir::Attr::entityPtr, &Dir::entityPtrIs>(),
};

class DirAdapter final : public DirRelay<Dir::Notifiee> {
public:
   using DirRelay::DirRelay;
};

}  // namespace

// With no adapter here and no base to climb to, a wrapper made with this table relays no
// announcements.
constexpr GenericEntityType entityGenericType{&Entity::_fwkType,    "Entity", nullptr, entityRows,
                                              &genericCast<Entity>, nullptr,  nullptr};
constexpr GenericEntityType dirGenericType{
    &Dir::_fwkType, "Dir", &entityGenericType, dirRows, &genericCast<Dir>, &genericAdapterOf<DirAdapter>,
    nullptr};

namespace {
GenericTypeEntry const entry{entityGenericType, dirGenericType};
}

}  // namespace Zef
