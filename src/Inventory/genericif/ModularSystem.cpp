#include <Inventory/model/ModularSystem.h>
#include <Zef/dir/GenericIf.h>
#include <Zef/genericif/Rows.h>

namespace Inventory {

namespace {

using X = ModularSystem;

constexpr Zef::GenericRow rows[] = {
    Zef::rows::single<X::Attr::chassis>(),
    Zef::rows::children<X::Attr::card>("slot"),
    Zef::rows::values<X::Attr::portRole>(),
    Zef::rows::scalar<X::Attr::valid>(),
    Zef::rows::scalar<X::Attr::generationIdMarker>(),
};

// valid is never announced, so it has no handler here.
class Adapter final : public Zef::GenericAdapter<X::Notifiee> {
public:
   using GenericAdapter::GenericAdapter;
   void onChassis() override { scalar(X::Attr::chassis); }
   void onCard(SlotId k) override { member(X::Attr::card, k); }
   void onCard() override { whole(X::Attr::card); }
   void onPortRole(Zef::String8 k) override { member(X::Attr::portRole, k); }
   void onPortRole() override { whole(X::Attr::portRole); }
   void onGenerationIdMarker() override { scalar(X::Attr::generationIdMarker); }
};

// A new system, attached to nothing, from its name.
Zef::Ptr<Zef::GenericIf> fromArguments(Zef::GenericIf const* arguments) {
   Zef::ArgumentReader reader(arguments);
   auto const name = reader.read<Zef::Name>("name");
   reader.finish("ModularSystem");
   return Zef::ZefType::genericIfOf(modularSystemFactory(name).ptr(), false);
}

constexpr Zef::GenericEntityType table{&X::_fwkType,  "ModularSystem",      &Zef::entityGenericType,
                                       rows,          &Zef::genericCast<X>, &Zef::genericAdapterOf<Adapter>,
                                       &fromArguments};
Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
