/*
 * Builds the run-time type descriptors of the module's types and hands them out. Three parts work
 * together for a type: a _Type class that states its short name and base descriptor, a static
 * _fwkType() that has lazyType make one _Type and keep it in a local cache, and a fwkType() that
 * answers the same descriptor from an object. Building a descriptor requests its base through the
 * base's own _fwkType(), so a base comes into being before the types derived from it, whichever is
 * asked for first.
 */
#include <Inventory/model/Card.h>
#include <Inventory/model/CardConnectorNum.h>
#include <Inventory/model/CardSlotDesc.h>
#include <Inventory/model/CardToPlaneConnector.h>
#include <Inventory/model/Cardplane.h>
#include <Inventory/model/Chassis.h>
#include <Inventory/model/DaughterCard.h>
#include <Inventory/model/DaughterCardSeepromDir.h>
#include <Inventory/model/DaughterDomain.h>
#include <Inventory/model/EndpointPlaneConnector.h>
#include <Inventory/model/FanTraySlotDesc.h>
#include <Inventory/model/MainPowerDomain.h>
#include <Inventory/model/ModularSystem.h>
#include <Inventory/model/PairedPlaneConnector.h>
#include <Inventory/model/PlaneConnector.h>
#include <Inventory/model/PlaneConnectorId.h>
#include <Inventory/model/PreMainPowerDomain.h>
#include <Inventory/model/StandbyDomain.h>
#include <Inventory/typereg/Registration.h>
#include <Zef/type/Type.h>

// The descriptor of each model type: its short name and its base. Each is made
// on first request, after the module had the chance to register the schema,
// and lives for the rest of the process. The descriptor classes are internal:
// the framework reaches them only through X::_fwkType(), so neither their
// virtual tables nor their type records leave the library.

namespace Inventory {

namespace {
// The body does not use X; it only gives each model type a base class of its own.
template <class X>
class Descriptor : public Zef::ZefType {
public:
   Descriptor(char const* name, Zef::ZefType* base) : ZefType(Zef::Name(name), nullptr, base, {}) {}
};
}  // namespace

// Completes the class that CardConnectorNum only declares. These definitions stand before the
// _fwkType() functions because lazyType<_Type> has to construct the class.
class ZEF_HIDDEN CardConnectorNum::_Type final : public Descriptor<CardConnectorNum> {
public:
   // A value type has no framework base; PlaneConnectorId is the only other type here with a null
   // base.
   _Type() : Descriptor("CardConnectorNum", nullptr) {}
};
class ZEF_HIDDEN CardToPlaneConnector::_Type final : public Descriptor<CardToPlaneConnector> {
public:
   _Type() : Descriptor("CardToPlaneConnector", Zef::Entity::_fwkType()) {}
};
class ZEF_HIDDEN PlaneConnectorId::_Type final : public Descriptor<PlaneConnectorId> {
public:
   _Type() : Descriptor("PlaneConnectorId", nullptr) {}
};
class ZEF_HIDDEN PlaneConnector::_Type final : public Descriptor<PlaneConnector> {
public:
   // Must name the C++ base class of PlaneConnector; the compiler does not compare the two.
   _Type() : Descriptor("PlaneConnector", Zef::Entity::_fwkType()) {}
};
class ZEF_HIDDEN EndpointPlaneConnector::_Type final : public Descriptor<EndpointPlaneConnector> {
public:
   // The argument is evaluated before the base constructor runs, so building this descriptor first
   // obtains PlaneConnector's, which in turn obtains Entity's.
   _Type() : Descriptor("EndpointPlaneConnector", PlaneConnector::_fwkType()) {}
};
class ZEF_HIDDEN PairedPlaneConnector::_Type final : public Descriptor<PairedPlaneConnector> {
public:
   _Type() : Descriptor("PairedPlaneConnector", PlaneConnector::_fwkType()) {}
};
class ZEF_HIDDEN Cardplane::_Type final : public Descriptor<Cardplane> {
public:
   _Type() : Descriptor("Cardplane", Zef::Entity::_fwkType()) {}
};
class ZEF_HIDDEN StandbyDomain::_Type final : public Descriptor<StandbyDomain> {
public:
   _Type() : Descriptor("StandbyDomain", Zef::Dir::_fwkType()) {}
};
class ZEF_HIDDEN DaughterCardSeepromDir::_Type final : public Descriptor<DaughterCardSeepromDir> {
public:
   // Despite the ending of its name, this type is described as an entity and not as a directory,
   // unlike the domains next to it.
   _Type() : Descriptor("DaughterCardSeepromDir", Zef::Entity::_fwkType()) {}
};
class ZEF_HIDDEN DaughterDomain::_Type final : public Descriptor<DaughterDomain> {
public:
   _Type() : Descriptor("DaughterDomain", Zef::Dir::_fwkType()) {}
};
class ZEF_HIDDEN PreMainPowerDomain::_Type final : public Descriptor<PreMainPowerDomain> {
public:
   _Type() : Descriptor("PreMainPowerDomain", Zef::Dir::_fwkType()) {}
};
class ZEF_HIDDEN MainPowerDomain::_Type final : public Descriptor<MainPowerDomain> {
public:
   _Type() : Descriptor("MainPowerDomain", Zef::Dir::_fwkType()) {}
};
class ZEF_HIDDEN CardSlotDesc::_Type final : public Descriptor<CardSlotDesc> {
public:
   _Type() : Descriptor("CardSlotDesc", SlotDesc::_fwkType()) {}
};
class ZEF_HIDDEN FanTraySlotDesc::_Type final : public Descriptor<FanTraySlotDesc> {
public:
   _Type() : Descriptor("FanTraySlotDesc", SlotDesc::_fwkType()) {}
};
class ZEF_HIDDEN Chassis::_Type final : public Descriptor<Chassis> {
public:
   _Type() : Descriptor("Chassis", FruBase::_fwkType()) {}
};
class ZEF_HIDDEN DaughterCard::_Type final : public Descriptor<DaughterCard> {
public:
   _Type() : Descriptor("DaughterCard", FruBase::_fwkType()) {}
};
class ZEF_HIDDEN Card::_Type final : public Descriptor<Card> {
public:
   _Type() : Descriptor("Card", FruBase::_fwkType()) {}
};
class ZEF_HIDDEN ModularSystem::_Type final : public Descriptor<ModularSystem> {
public:
   _Type() : Descriptor("ModularSystem", Zef::Entity::_fwkType()) {}
   // Lets the framework create a system by name. The directory argument is ignored, so the result
   // has no parent; no other descriptor here overrides this method.
   Zef::Ptr<Zef::Entity> newEntity(Zef::Name const& name, Zef::Dir*) const override {
      return modularSystemFactory(name);
   }
};

// Answers the same descriptor on later calls, so callers may compare the pointers by identity, as
// retainedAttr() does.
Zef::ZefType* CardConnectorNum::_fwkType() {
   // Initialized with a constant, so it is already null when static initializers elsewhere, such
   // as staticInit in InvModularSystem.cpp, call this function during loading.
   static Zef::ZefType* cache = nullptr;
   // The registration function passed here carries a list of types to request, this one included,
   // so asking for one type can create the others too.
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* CardConnectorNum::fwkType() const { return _fwkType(); }
Zef::ZefType* CardToPlaneConnector::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   // The body reads the same in each of these functions, but _Type is looked up in the class that
   // owns the function, and each function has a cache of its own.
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* CardToPlaneConnector::fwkType() const { return _fwkType(); }
Zef::ZefType* PlaneConnectorId::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
// Not virtual, as the key class has no virtual functions; the answer depends on the static type
// alone.
Zef::ZefType const* PlaneConnectorId::fwkType() const { return _fwkType(); }
Zef::ZefType* PlaneConnector::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
// Virtual: called through a PlaneConnector pointer on a paired connector, it answers
// PairedPlaneConnector's descriptor. While ~PlaneConnector() runs it answers PlaneConnector's, as
// the derived part is gone by then.
Zef::ZefType const* PlaneConnector::fwkType() const { return _fwkType(); }
Zef::ZefType* EndpointPlaneConnector::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* EndpointPlaneConnector::fwkType() const { return _fwkType(); }
Zef::ZefType* PairedPlaneConnector::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* PairedPlaneConnector::fwkType() const { return _fwkType(); }
Zef::ZefType* Cardplane::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* Cardplane::fwkType() const { return _fwkType(); }
Zef::ZefType* StandbyDomain::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* StandbyDomain::fwkType() const { return _fwkType(); }
Zef::ZefType* DaughterCardSeepromDir::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* DaughterCardSeepromDir::fwkType() const { return _fwkType(); }
Zef::ZefType* DaughterDomain::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* DaughterDomain::fwkType() const { return _fwkType(); }
Zef::ZefType* PreMainPowerDomain::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
// Without this override the domain would inherit the directory's answer and pass for a plain
// Zef::Dir.
Zef::ZefType const* PreMainPowerDomain::fwkType() const { return _fwkType(); }
Zef::ZefType* MainPowerDomain::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* MainPowerDomain::fwkType() const { return _fwkType(); }
Zef::ZefType* CardSlotDesc::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* CardSlotDesc::fwkType() const { return _fwkType(); }
Zef::ZefType* FanTraySlotDesc::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* FanTraySlotDesc::fwkType() const { return _fwkType(); }
Zef::ZefType* Chassis::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* Chassis::fwkType() const { return _fwkType(); }
Zef::ZefType* DaughterCard::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* DaughterCard::fwkType() const { return _fwkType(); }
Zef::ZefType* Card::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* Card::fwkType() const { return _fwkType(); }
// requestFirst and retainedTable store the address of this function, so its signature has to match
// Zef::TypeFn.
Zef::ZefType* ModularSystem::_fwkType() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<_Type>(cache, &zefInitInvModularSystem);
}
Zef::ZefType const* ModularSystem::fwkType() const { return _fwkType(); }

}  // namespace Inventory
