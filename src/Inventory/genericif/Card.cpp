#include <Inventory/model/Card.h>
#include <Inventory/model/CardSlotDesc.h>
#include <Siblings/genericif/Relays.h>
#include <Zef/genericif/Rows.h>

namespace Inventory {

namespace {

using X = Card;

constexpr Zef::GenericRow rows[] = {
    // The const getter: the generic read counts its one access itself.
    Zef::rows::key<X::Attr::slot, static_cast<SlotId (X::*)() const noexcept>(&X::slot)>(),
    Zef::rows::reference<X::Attr::slotDesc>(),
    Zef::rows::values<X::Attr::suboptimalSlots>(),
    Zef::rows::scalar<X::Attr::cardType>(),
    Zef::rows::children<X::Attr::connector>("num"),
    Zef::rows::scalar<X::Attr::fdlHash>(),
    Zef::rows::scalar<X::Attr::generationIdMarker>(),
    Zef::rows::children<X::Attr::daughterCard>("name"),
    Zef::rows::scalar<X::Attr::hwEpoch>(),
};

class Adapter final : public FruRelay<X::Notifiee> {
public:
   using FruRelay::FruRelay;
   void onSlotDesc() override { scalar(X::Attr::slotDesc); }
   void onSuboptimalSlots(Zef::String8 k) override { member(X::Attr::suboptimalSlots, k); }
   void onSuboptimalSlots() override { whole(X::Attr::suboptimalSlots); }
   void onCardType() override { scalar(X::Attr::cardType); }
   void onConnector(CardConnectorNum k) override { member(X::Attr::connector, k); }
   void onConnector() override { whole(X::Attr::connector); }
   void onFdlHash() override { scalar(X::Attr::fdlHash); }
   void onGenerationIdMarker() override { scalar(X::Attr::generationIdMarker); }
   void onDaughterCard(Zef::Name k) override { member(X::Attr::daughterCard, k); }
   void onDaughterCard() override { whole(X::Attr::daughterCard); }
   void onHwEpoch() override { scalar(X::Attr::hwEpoch); }
};

// A new card, attached to nothing, from its slot.
Zef::Ptr<Zef::GenericIf> fromArguments(Zef::GenericIf const* arguments) {
   Zef::ArgumentReader reader(arguments);
   auto const slot = reader.read<SlotId>("slot");
   reader.finish("Card");
   return Zef::ZefType::genericIfOf(cardFactory(slot).ptr(), false);
}

constexpr Zef::GenericEntityType table{
    &X::_fwkType,  "Card", &fruBaseGenericType, rows, &Zef::genericCast<X>, &Zef::genericAdapterOf<Adapter>,
    &fromArguments};
Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
