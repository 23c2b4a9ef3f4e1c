// A user's static library that uses the model; the generic programs linked
// with it call nothing of it, so the linker takes none of its objects.
#include <Inventory/model/ModularSystem.h>

int userCardCount() { return Inventory::modularSystemFactory("user")->cardIs(1) ? 1 : 0; }
