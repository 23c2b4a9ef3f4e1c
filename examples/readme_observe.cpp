// README: observing a system.
#include <Inventory/model/ModularSystem.h>

#include <iostream>

class SlotWatcher : public Inventory::ModularSystem::NotifieeConst {
public:
   void onCard(Inventory::SlotId slot) override {
      // The callback gets only the slot, for insertion and removal alike, so looking the slot up
      // tells them apart: after cardDel(3), card(3) is null.
      std::cout << "card " << slot << (notifier()->card(slot) ? " inserted\n" : " removed\n");
   }
};

int main() {
   auto system = Inventory::modularSystemFactory("router");
   auto watcher = Zef::create<SlotWatcher>();
   watcher->isRegisteredNotifieeIs(true);
   // Makes system the notifier() that onCard queries, so this comes before the card changes below.
   watcher->notifierIs(system);

   system->cardIs(3)->cardTypeIs("linecard");  // prints: card 3 inserted
   system->cardDel(3);                         // prints: card 3 removed
}
