// A program that knows no model type. It loads the model library, makes a
// system from an argument list, fills it through the generic interface by
// attribute name, hears the changes as an untyped listener, and prints the
// tree. Run it as `generic_tree [path of libInvModularSystem.so]`.

#include <dlfcn.h>

#include <cstdint>
#include <iostream>

#include <Zef/genericif/Exception.h>
#include <Zef/genericif/GenericIf.h>
#include <Zef/genericif/TreePrinter.h>
#include <Zef/genericif/Value.h>
#include <Zef/type/Type.h>

namespace {

using Zef::GenericIf;
using Op = GenericIf::AttributeOp;

Zef::ZefType const& type(char const* qualifiedName) {
   Zef::ZefType const* t = Zef::ZefType::typeNode(Zef::Name(qualifiedName));
   if (!t) throw std::runtime_error(std::string("no type ") + qualifiedName);
   return *t;
}
// A value of a model type, from its text form.
Zef::Ptr<GenericIf> value(char const* qualifiedName, char const* text) {
   return type(qualifiedName).genericIf(Zef::String8(text), false);
}
Zef::Ptr<GenericIf> name(char const* n) { return Zef::valueOf(Zef::Name(n), false); }
Zef::Ptr<GenericIf> text(char const* t) { return Zef::valueOf(Zef::String8(t), false); }
Zef::Ptr<GenericIf> args(std::initializer_list<Zef::Ptr<GenericIf>> a) { return GenericIf::List_::listIs(a); }

// Writes and creates by attribute name.
Zef::Ptr<GenericIf> set(Zef::Ptr<GenericIf> const& w, char const* attr, Zef::Ptr<GenericIf> const& index,
                        Zef::Ptr<GenericIf> const& v) {
   return w->attributeOp({w->attributeId(Zef::String8(attr)), Op::opSet}, index, v);
}
Zef::Ptr<GenericIf> make(Zef::Ptr<GenericIf> const& w, char const* attr,
                         Zef::Ptr<GenericIf> const& arguments) {
   return set(w, attr, nullptr, arguments);
}

// Holds no reference to the wrapper it listens to: the wrapper holds it.
struct Heard : GenericIf::Listener {
   Zef::ZefType const* type = nullptr;
   void onAttribute(Zef::AttributeId id) override { say(id) << "\n"; }
   void onAttribute(Zef::AttributeId id, Zef::Ptr<GenericIf const> const& key) override {
      say(id) << " [" << key->strRep() << "]\n";
   }
   std::ostream& say(Zef::AttributeId id) {
      std::cout << "  heard: " << type->name() << "." << type->attribute(id)->name();
      return std::cout;
   }
};

}  // namespace

int main(int argc, char** argv) {
   char const* path = argc > 1 ? argv[1] : INV_LIBRARY_PATH;
   if (!dlopen(path, RTLD_NOW | RTLD_GLOBAL)) {
      std::cerr << "cannot load " << path << ": " << dlerror() << "\n";
      return 1;
   }
   try {
      auto system = type("Inventory::ModularSystem").genericIf(args({name("lab-1")}).ptr(), false);
      auto heard = Zef::create<Heard>();
      heard->type = system->type();
      system->listenerIs(heard);

      std::cout << "building:\n";
      auto chassis = make(system, "chassis", args({name("chassis-7")}));
      set(chassis, "sid", nullptr, text("7-slot"));
      set(chassis, "hwApi", nullptr, text("2.1"));
      for (char const* slot : {"1", "2", "3"})
         make(chassis, "cardSlot", args({value("Inventory::SlotId", slot)}));
      make(chassis, "fanTraySlot", args({value("Inventory::SlotId", "9")}));
      auto cardplane = make(chassis, "cardplane", args({name("midplane")}));
      make(cardplane, "powerSmbus", args({name("pmbus0")}));

      for (char const* slot : {"1", "3"}) {
         auto card = make(system, "card", args({value("Inventory::SlotId", slot)}));
         set(card, "cardType", nullptr, text("linecard"));
         auto desc = chassis->attributeOp({chassis->attributeId("cardSlot"), Op::opGet},
                                          value("Inventory::SlotId", slot), nullptr);
         set(card, "slotDesc", nullptr, desc);
         make(card, "connector", args({value("Inventory::CardConnectorNum", "1")}));
         set(card, "suboptimalSlots", text("slot-2"), Zef::valueOf(true, false));
      }
      set(system, "portRole", text("Ethernet1"), text("uplink"));

      std::cout << "\ntree:\n";
      Zef::TreeOptions options;
      options.skipDefaults = true;
      Zef::printTree(std::cout, *system, options);
   } catch (Zef::Exception const& e) {
      std::cerr << "error: " << e.what() << "\n";
      return 1;
   }
   return 0;
}
