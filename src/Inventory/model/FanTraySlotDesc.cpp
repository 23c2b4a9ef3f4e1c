#include <Inventory/model/FanTraySlotDesc.h>

namespace Inventory {

FanTraySlotDesc::~FanTraySlotDesc() = default;

void FanTraySlotDesc::fabricSlotLabelIs(Zef::String8 v) {
   Zef::set(*this, Attr::fabricSlotLabel, std::move(v));
}

}  // namespace Inventory
