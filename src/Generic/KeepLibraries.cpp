// Linked into every program that links InvModularSystem::Generic or the
// pkg-config flags, as an object file of its own.
//
// A program that reaches the model only through the generic interface names
// none of the model library's symbols, so a linker run with --as-needed would
// record no dependency on it and the model's types would never be registered.
// This object names a symbol of each of the three libraries, from data the
// linker keeps even when it drops unused sections. The linker loads an object
// file whole, and build tools put objects ahead of every library (CMake links
// a target's sources first, and pkg-config's other flags before its
// libraries), so the three libraries become direct dependencies of the
// program however a tool orders, moves or merges the library flags. As direct
// dependencies they are all found through an rpath the program records.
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
