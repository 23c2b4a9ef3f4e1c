/*
 * Describes Entity's two attributes as a constant table of rows, each with a getter lambda, and
 * builds a file-local GenericTypeEntry from that table at start-up.
 */
#include <Zef/genericif/EntityType.h>

#include <Zef/genericif/EntityIf.h>
#include <Zef/genericif/Rows.h>

namespace Zef {

namespace {

constexpr AttrInfo name{130, "name"};
constexpr AttrInfo parent{131, "parent"};

// Only the get hook is filled in these rows. An entity without a parent answers null, because
// genericIfOf returns null for null.
constexpr GenericRow entityRows[] = {
    rows::computed(name, &descriptorOf<Name>,
                   [](Entity& e, void const*, bool c) { return valueOf(e.name(), c); }),
    rows::computed(parent, &Entity::_fwkType,
                   [](Entity& e, void const*, bool c) { return ZefType::genericIfOf(e.parent().ptr(), c); }),
};

}  // namespace

constexpr GenericEntityType entityGenericType{&Entity::_fwkType,    "Entity", nullptr, entityRows,
                                              &genericCast<Entity>, nullptr,  nullptr};
namespace {
GenericTypeEntry const entry{entityGenericType};
}

}  // namespace Zef
