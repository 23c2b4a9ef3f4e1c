// A program that knows no model type: it names no symbol of the model library
// and finds the model's types by name. Built with LOAD_MODEL it links only the
// framework and loads the model itself; otherwise its link flags must keep the
// model library, also under --as-needed.
#include <Zef/genericif/GenericIf.h>
#include <Zef/genericif/Value.h>
#include <Zef/type/Type.h>

#include <iostream>

#ifdef LOAD_MODEL
#include <dlfcn.h>
#endif

int main() {
#ifdef LOAD_MODEL
   if (!dlopen("libInvModularSystem.so.1", RTLD_NOW)) {
      std::cerr << "generic consumer: " << dlerror() << "\n";
      return 1;
   }
#endif
   using Op = Zef::GenericIf::AttributeOp;
   auto const* type = Zef::ZefType::typeNode(Zef::Name("Inventory::ModularSystem"));
   auto const* slot = Zef::ZefType::typeNode(Zef::Name("Inventory::SlotId"));
   if (!type || !slot) {
      std::cerr << "generic consumer: FAILED, the model's types are not loaded\n";
      return 1;
   }
   auto system =
       type->genericIf(Zef::GenericIf::List_::listIs({Zef::valueOf(Zef::Name("lab"), false)}).ptr(), false);
   system->attributeOp({system->attributeId("card"), Op::opSet}, nullptr,
                       Zef::GenericIf::List_::listIs({slot->genericIf(Zef::String8("3"), false)}));
   auto count = system->attributeOp({system->attributeId("card"), Op::opMemberCount}, nullptr, nullptr);
   bool const ok = count->strRep() == "1";
   std::cout << (ok ? "generic consumer: ok" : "generic consumer: FAILED") << "\n";
   return ok ? 0 : 1;
}
