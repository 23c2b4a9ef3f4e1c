// A program built against an installed copy of the library.
#include <Inventory/model/Card.h>
#include <Inventory/model/ModularSystem.h>

#include <iostream>

int main() {
   auto system = Inventory::modularSystemFactory("consumer");
   system->cardIs(3)->cardTypeIs("linecard");
   bool ok = system->card(3) && system->card(3)->cardType() == "linecard";
   std::cout << (ok ? "consumer: ok" : "consumer: FAILED") << "\n";
   return ok ? 0 : 1;
}
