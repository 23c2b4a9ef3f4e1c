// Feeds text to the readers of the text forms: a card connector number, a
// plane connector id and a reference to a card. A malformed text raises
// RangeException; anything else escaping is a finding, and so is a value
// that does not read back from the text it writes.
//
// INV_FUZZ_SEEDS=DIR writes the texts that real values give into DIR and exits.

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <Inventory/model/Card.h>
#include <Inventory/model/CardConnectorNum.h>
#include <Inventory/model/CardSlotDesc.h>
#include <Inventory/model/PlaneConnectorId.h>
#include <Zef/dir/Dir.h>
#include <Zef/type/Reference.h>

namespace {

// Entities that references in the text may name: one card, one other entity.
struct Named {
   Zef::Ptr<Inventory::Card> card = Inventory::cardFactory(Inventory::SlotId(3));
   Zef::Ptr<Zef::Dir> dir = Zef::create<Zef::Dir>(Zef::Name("d"));
   Zef::String8 cardText = Zef::valueToStrepOfRawPtr(card.ptr());
   Zef::String8 dirText = Zef::valueToStrepOfRawPtr(dir.ptr());
};
Named* named = nullptr;

[[noreturn]] void finding(char const* what, Zef::String8 const& text) {
   std::fprintf(stderr, "%s: '%.*s'\n", what, static_cast<int>(text.length()), text.data());
   std::abort();
}

// Reads a value with its constructor, as a caller that goes on after it does.
template <class T>
void readAt(Zef::String8 const& text) {
   Zef::String8::IteratorConst pos(text, 0);
   Zef::String8::IteratorConst const end(text, static_cast<std::int32_t>(text.length()));
   try {
      T value(pos, end);
      if (pos.position() < 0 || pos.position() > end.position()) finding("read past the end", text);
   } catch (Zef::RangeException const&) {
   }
}

// Reads the whole text as a value; one that reads must read back the same.
template <class T>
void readWhole(Zef::String8 const& text) {
   try {
      T const value = Zef::strepToValue<T>(text);
      if (!(Zef::strepToValue<T>(valueToStrep(value)) == value)) finding("does not read back", text);
   } catch (Zef::RangeException const&) {
   }
}

void readReference(Zef::String8 const& text) {
   try {
      Zef::Ptr<Inventory::Card> card = Zef::strepToValue<Zef::Ptr<Inventory::Card>>(text);
      if (card && card != named->card) finding("a reference to another entity", text);
   } catch (Zef::RangeException const&) {
   }
}

void writeSeeds(std::string const& dir) {
   Zef::String8 const seeds[] = {
       valueToStrep(Inventory::CardConnectorNum(7)),
       valueToStrep(Inventory::PlaneConnectorId(Inventory::SlotId(3), 100)),
       Zef::String8("Value('Inventory::PlaneConnectorId', ** {'connectorNum': 2})"),
       named->cardText,
       named->dirText,
       Zef::String8("None"),
   };
   int i = 0;
   for (auto const& s : seeds)
      std::ofstream(dir + "/text" + std::to_string(i++), std::ios::binary) << s.view();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   named = new Named();
   if (char const* dir = std::getenv("INV_FUZZ_SEEDS")) {
      writeSeeds(dir);
      std::exit(0);
   }
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
   Zef::String8 const text(reinterpret_cast<char const*>(data), size);
   readAt<Inventory::CardConnectorNum>(text);
   readAt<Inventory::PlaneConnectorId>(text);
   readWhole<Inventory::CardConnectorNum>(text);
   readWhole<Inventory::PlaneConnectorId>(text);
   readReference(text);
   return 0;
}
