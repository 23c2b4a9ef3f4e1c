// README: generic access, by attribute name and operation code. The program
// names no model type, so it is linked in a way that keeps the model library
// (InvModularSystem::Generic, or the flags of pkg-config).
#include <Zef/genericif/GenericIf.h>
#include <Zef/genericif/TreePrinter.h>
#include <Zef/genericif/Value.h>
#include <Zef/type/Type.h>

#include <iostream>

int main() {
   using Op = Zef::GenericIf::AttributeOp;
   auto const* type = Zef::ZefType::typeNode(Zef::Name("Inventory::ModularSystem"));
   if (!type) {
      std::cerr << "Inventory::ModularSystem is unknown: libInvModularSystem is not loaded. Link it with "
                   "InvModularSystem::Generic or pkg-config's flags, or load it with dlopen.\n";
      return 1;
   }
   auto system =
       type->genericIf(Zef::GenericIf::List_::listIs({Zef::valueOf(Zef::Name("lab"), false)}).ptr(), false);

   // Find-or-create card 3 from its constructor arguments, then set its type.
   auto const* slot = Zef::ZefType::typeNode(Zef::Name("Inventory::SlotId"));
   auto card =
       system->attributeOp({system->attributeId("card"), Op::opSet}, nullptr,
                           Zef::GenericIf::List_::listIs({slot->genericIf(Zef::String8("3"), false)}));
   card->attributeOp({card->attributeId("cardType"), Op::opSet}, nullptr,
                     Zef::valueOf(Zef::String8("linecard"), false));

   auto count = system->attributeOp({system->attributeId("card"), Op::opMemberCount}, nullptr, nullptr);
   std::cout << "cards: " << count->strRep() << "\n";
   Zef::printTree(std::cout, *system);
}
