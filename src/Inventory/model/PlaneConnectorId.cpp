/*
 * Turns a plane connector key into its text form and back. The parser and valueToStrep() must
 * agree on the type name and on both attribute names, or written text no longer reads back.
 */
#include <Inventory/model/PlaneConnectorId.h>

#include <ostream>

#include <Zef/type/Text.h>

namespace Inventory {

PlaneConnectorId::PlaneConnectorId(Zef::String8::IteratorConst& it, Zef::String8::IteratorConst const& end) {
   Zef::readValueText(it, end, "Inventory::PlaneConnectorId", "PlaneConnectorId",
                      [this](Zef::String8 const& name, auto& at, auto const& stop) {
                         if (name == "slotId") {
                            slotId_ = SlotId(at, stop);
                         } else if (name == "connectorNum") {
                            connectorNum_ = CardConnectorNum(at, stop);
                         } else {
                            // Reached for a name that is neither slotId nor connectorNum; both
                            // fields stay unchanged.
                            return false;
                         }
                         return true;
                      });
}

Zef::String8 valueToStrep(PlaneConnectorId const& id) {
   return Zef::String8("Value('Inventory::PlaneConnectorId', ** {'slotId': ") + valueToStrep(id.slotId()) +
          ", 'connectorNum': " + valueToStrep(id.connectorNum()) + "})";
}

std::ostream& operator<<(std::ostream& os, PlaneConnectorId const& id) {
   Zef::String8 text = valueToStrep(id);
   // write() is unformatted output, so a width set on the stream does not pad the key.
   return os.write(text.data(), text.length());
}

}  // namespace Inventory
