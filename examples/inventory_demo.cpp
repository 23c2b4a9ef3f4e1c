// Builds an eight-slot system and prints what an observer hears while the
// card in slot 5 is swapped for a new one.

#include <iostream>
#include <vector>

#include "Build.h"

namespace {

// Hears the changes of one card.
class CardWatcher : public Inventory::Card::NotifieeConst {
public:
   void onCardType() override {
      std::cout << "  heard: card " << slot() << " type " << notifier()->cardType() << "\n";
   }
   void onSerialNum() override {
      std::cout << "  heard: card " << slot() << " serial number " << notifier()->serialNum() << "\n";
   }

private:
   std::uint32_t slot() const { return notifier()->slot().value(); }
};

// Hears cards come and go, and watches each new card.
class SystemWatcher : public Inventory::ModularSystem::NotifieeConst {
public:
   void onCard(Inventory::SlotId slot) override {
      auto card = notifier()->card(slot);
      std::cout << "  heard: card " << slot << (card ? " inserted" : " removed") << "\n";
      if (!card) return;
      auto watcher = Zef::create<CardWatcher>();
      watcher->isRegisteredNotifieeIs(true);
      watcher->notifierIs(card);
      cards_.push_back(watcher);
   }
   void onGenerationIdMarker() override {
      std::cout << "  heard: generation marker " << notifier()->generationIdMarker().value() << "\n";
   }

private:
   std::vector<Zef::Ptr<CardWatcher>> cards_;
};

}  // namespace

int main() {
   auto system = Example::buildSystem();
   std::uint32_t cards = 0;
   for (auto it = system->cardIter(); it; it.advance()) ++cards;
   std::uint32_t slots = 0;
   for (auto it = system->chassis()->cardSlotIter(); it; it.advance()) ++slots;
   std::cout << "system " << system->name() << ": chassis " << system->chassis()->name() << ", " << slots
             << " card slots, " << cards << " cards\n";

   auto watcher = Zef::create<SystemWatcher>();
   watcher->isRegisteredNotifieeIs(true);
   watcher->notifierIs(system);

   std::cout << "swapping the card in slot 5\n";
   system->cardDel(5);
   Example::insertCard(*system, 5, "linecard", "SN2005");
   system->generationIdMarkerInc(1);
   return 0;
}
