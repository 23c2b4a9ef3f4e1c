// Linked into every program that links InvModularSystem::Generic or the
// pkg-config flags, as an object file of its own.
//
// A program that reaches the model only through the generic interface names
// none of the model library's symbols, so a linker run with --as-needed would
// record no dependency on it and the model's types would never be registered.
// This object names a symbol of each of the three libraries, from data the
// linker keeps even when it drops unused sections. The linker takes an object
// file whole, and the file comes among the link flags (CMake's link options,
// pkg-config's flags ahead of its -l flags), ahead of every library, so the
// three become direct dependencies of the program however a build tool orders,
// moves or merges the libraries. As direct dependencies they are all found
// through an rpath the program records.
// The object defines no symbol of its own: several in one program do not clash.

#include <Inventory/model/ModularSystem.h>
#include <Siblings/SlotDesc.h>
#include <Zef/entity/Entity.h>

namespace {

using TypeFn = Zef::ZefType* (*)();

[[gnu::used, gnu::retain]] TypeFn const needed[] = {
    &Inventory::ModularSystem::_fwkType,  // libInvModularSystem
    &Inventory::SlotDesc::_fwkType,       // libInvSiblings
    &Zef::Entity::_fwkType,               // libZef
};

}  // namespace
