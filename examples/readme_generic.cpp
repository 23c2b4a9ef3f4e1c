// README: generic access, by attribute name and operation code.
#include <dlfcn.h>

#include <Zef/genericif/GenericIf.h>
#include <Zef/genericif/TreePrinter.h>
#include <Zef/genericif/Value.h>
#include <Zef/type/Type.h>

#include <iostream>

int main() {
   using Zef::GenericIf;
   using Op = GenericIf::AttributeOp;
   // A program that knows no model type loads the model and finds its types by name.
   if (!dlopen(INV_LIBRARY_PATH, RTLD_NOW)) return 1;
   auto const* type = Zef::ZefType::typeNode(Zef::Name("Inventory::ModularSystem"));
   if (!type) return 1;  // the model library is not loaded
   auto system =
       type->genericIf(GenericIf::List_::listIs({Zef::valueOf(Zef::Name("lab"), false)}).ptr(), false);

   // Find-or-create card 3 from its constructor arguments, then set its type.
   auto const* slotType = Zef::ZefType::typeNode(Zef::Name("Inventory::SlotId"));
   auto card = system->attributeOp({system->attributeId("card"), Op::opSet}, nullptr,
                                   GenericIf::List_::listIs({slotType->genericIf(Zef::String8("3"), false)}));
   card->attributeOp({card->attributeId("cardType"), Op::opSet}, nullptr,
                     Zef::valueOf(Zef::String8("linecard"), false));

   auto count = system->attributeOp({system->attributeId("card"), Op::opMemberCount}, nullptr, nullptr);
   std::cout << "cards: " << count->strRep() << "\n";
   Zef::printTree(std::cout, *system);
}
