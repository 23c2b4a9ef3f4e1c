#include <Inventory/model/PlaneConnectorId.h>

#include <ostream>

#include <Zef/core/Exception.h>
#include <Zef/type/Text.h>

namespace Inventory {

PlaneConnectorId::PlaneConnectorId(Zef::String8::IteratorConst& it, Zef::String8::IteratorConst const& end) {
   for (char const* literal : {" Value", " (", " 'Inventory::PlaneConnectorId'", " ,", " **", " {"}) {
      Zef::needString(it, end, literal);
   }
   for (bool first = true;; first = false) {
      Zef::needString(it, end, " ");
      if (it.position() >= end.position() || it.eot()) {
         Zef::throwRangeException("premature end of value type PlaneConnectorId");
      }
      if (it.peek() == '}') {
         Zef::needString(it, end, "} ");
         Zef::needString(it, end, ") ");
         return;
      }
      if (!first) Zef::needString(it, end, ", ");
      Zef::String8 name = Zef::readQuoted(it, end);
      Zef::needString(it, end, " : ");
      try {
         if (name == "slotId") {
            slotId_ = SlotId(it, end);
         } else if (name == "connectorNum") {
            connectorNum_ = CardConnectorNum(it, end);
         } else {
            Zef::throwRangeException(Zef::String8("PlaneConnectorId has no such attribute: ") + name);
         }
      } catch (Zef::RangeException const& e) {
         if (name == "slotId" || name == "connectorNum") Zef::rethrowFromDeserializeAttr(e, name);
         throw;
      }
   }
}

Zef::String8 valueToStrep(PlaneConnectorId const& id) {
   return Zef::String8("Value('Inventory::PlaneConnectorId', ** {'slotId': ") + valueToStrep(id.slotId()) +
          ", 'connectorNum': " + valueToStrep(id.connectorNum()) + "})";
}

std::ostream& operator<<(std::ostream& os, PlaneConnectorId const& id) {
   Zef::String8 text = valueToStrep(id);
   return os.write(text.data(), text.length());
}

}  // namespace Inventory
