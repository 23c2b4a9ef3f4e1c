/*
 * Fills a ModularSystem in two passes: first the chassis with its fan trays, power supplies, slot
 * descriptions and plane connectors, then the cards. The order matters because insertCard looks up
 * the slot description through the system's chassis. insertCard also stands alone, so a caller can
 * delete a card and put a new one into the same slot.
 */
#pragma once

// Builds a realistic eight-slot system: a chassis with its slot descriptions
// and cardplane, eight cards with connectors and daughter cards, port roles.

#include <Inventory/model/Card.h>
#include <Inventory/model/CardSlotDesc.h>
#include <Inventory/model/Cardplane.h>
#include <Inventory/model/Chassis.h>
#include <Inventory/model/EndpointPlaneConnector.h>
#include <Inventory/model/FanTraySlotDesc.h>
#include <Inventory/model/ModularSystem.h>
#include <Inventory/model/PairedPlaneConnector.h>

#include <string>

namespace Example {

inline Zef::String8 text(std::string const& s) { return Zef::String8(std::string_view(s)); }

// Puts a line card or a supervisor into a slot, with its connectors.
inline Zef::Ptr<Inventory::Card> insertCard(Inventory::ModularSystem& system, std::uint32_t slot,
                                            std::string const& type, std::string const& serial) {
   Zef::Ptr<Inventory::Card> card = system.cardIs(slot);
   card->cardTypeIs(text(type));
   card->serialNumIs(text(serial));
   card->modelNameIs(text(type + "-r2"));
   // The chassis must already be set, since it is dereferenced here; buildSystem creates the
   // slot's description before it inserts the card.
   card->slotDescIs(system.chassis()->cardSlot(slot));
   for (std::uint32_t c = 1; c <= 2; ++c) {
      auto connector = card->connectorIs(c);
      connector->numConnectionsIs(static_cast<std::uint8_t>(4 * c));
      // Slot 5, connector 2 gives endpoint 52. buildSystem uses the same formula on the cardplane,
      // so the numbers agree for slots 1 and 2.
      connector->endpointIs(slot * 10 + c);
   }
   if (type == "linecard") {
      auto daughter = card->daughterCardIs("phy0");
      daughter->seepromIs("seeprom", Hardware::SmbusDeviceId(0x50));
      daughter->smbusIs(Zef::Name(std::string_view("i2c-" + std::to_string(slot))));
   }
   return card;
}

inline Zef::Ptr<Inventory::ModularSystem> buildSystem() {
   auto system = Inventory::modularSystemFactory("router-8");
   auto chassis = system->chassisIs("chassis-8");
   chassis->sidIs("chassis-8slot");
   chassis->hwApiIs("2.1");
   chassis->systemMacAddrIs(Dovik::EthAddr({0x02, 0x00, 0x5e, 0x10, 0x00, 0x01}));
   for (std::uint32_t fan = 1; fan <= 2; ++fan)
      chassis->fanTraySlotIs(fan)->fabricSlotLabelIs(text("FT" + std::to_string(fan)));
   for (std::uint32_t psu = 1; psu <= 2; ++psu) chassis->powerSupplySlotIs(psu)->labelIs(psu);
   auto cardplane = chassis->cardplaneIs("cardplane");
   for (std::uint32_t slot = 1; slot <= 8; ++slot) {
      auto desc = chassis->cardSlotIs(slot);
      // Slots 1 to 4 share fan tray 1 and slots 5 to 8 share tray 2; both trays were created
      // above, before this lookup.
      desc->fanTraySlotIs(0, chassis->fanTraySlot(slot <= 4 ? 1 : 2));
      for (std::uint32_t c = 1; c <= 2; ++c) {
         Inventory::PlaneConnectorId id(slot, c);
         if (slot <= 2) {
            cardplane->endpointConnectorIs(id)->endpointIs(slot * 10 + c);
         } else {
            // Slots 3 to 8 get paired connectors instead of endpoint ones, with 48 pins on the
            // first and 96 on the second.
            cardplane->pairedConnectorIs(id)->pinCountIs(static_cast<std::uint16_t>(48 * c));
         }
      }
   }
   for (std::uint32_t slot = 1; slot <= 8; ++slot) {
      insertCard(*system, slot, slot <= 2 ? "supervisor" : "linecard", "SN" + std::to_string(1000 + slot));
   }
   system->portRoleIs("Ethernet3/1", "uplink");
   system->portRoleIs("Ethernet4/1", "downlink");
   system->validIs(true);
   return system;
}

}  // namespace Example
