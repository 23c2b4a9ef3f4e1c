#pragma once

// Test support: two sessions joined by bytes, and a comparison of two trees
// through their typed getters alone.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include <Inventory/model/Card.h>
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
#include <Inventory/model/PreMainPowerDomain.h>
#include <Inventory/model/StandbyDomain.h>
#include <Zef/attrlog/Protocol.h>
#include <Zef/attrlog/Session.h>
#include <Zef/attrlog/Wire.h>
#include <Zef/type/Type.h>

namespace MirrorTest {

using Zef::NboAttrLog::Session;

// Moves bytes between two sessions until both are quiet. `chunk` limits how
// many bytes move per step, to exercise partial frames.
inline int exchange(Session& a, Session& b, std::size_t chunk = 1 << 20, int maxSteps = 1000000) {
   int steps = 0;
   for (; steps < maxSteps; ++steps) {
      a.flow();
      b.flow();
      bool moved = false;
      for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
         std::size_t const n = std::min(chunk, from->pendingSize());
         if (n == 0) continue;
         std::string bytes(from->pending(), n);
         from->consumed(n);
         to->received(bytes.data(), bytes.size());
         moved = true;
      }
      if (!moved && !a.wantsWrite() && !b.wantsWrite()) break;
   }
   return steps;
}

// One frame of `kind` around what `body` writes, as a peer would send it.
inline std::vector<char> frame(Zef::NboAttrLog::Kind kind,
                               std::function<void(Zef::NboAttrLog::Writer&)> const& body) {
   namespace log = Zef::NboAttrLog;
   std::vector<char> bytes;
   log::Writer w(bytes);
   w.u32(0);
   w.u8(log::tokenOpen);
   w.u8(static_cast<std::uint8_t>(kind));
   body(w);
   w.u8(log::tokenCommit);
   auto const length = static_cast<std::uint32_t>(bytes.size() - 4);
   for (int i = 0; i < 4; ++i)
      bytes[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * (3 - i)));
   return bytes;
}

// An attribute frame of one message of `entity`: `body` writes the attribute
// id and the value.
inline std::vector<char> attributeFrame(Zef::NboAttrLog::EntityId entity,
                                        std::function<void(Zef::NboAttrLog::Writer&)> const& body) {
   namespace log = Zef::NboAttrLog;
   std::vector<char> message;
   log::Writer m(message);
   body(m);
   return frame(log::Kind::attribute, [&](log::Writer& w) {
      w.u64(entity);
      w.u32(static_cast<std::uint32_t>(message.size()));
      w.bytes(message.data(), message.size());
   });
}

// Watches an entity without keeping it alive: after its death, a new entity
// at the same address is not taken for it.
class Watch {
public:
   explicit Watch(Zef::Entity const* e) : was_(e) {
      if (!e) return;
      watcher_ = Zef::create<Watcher>();
      watcher_->notifierIs(Zef::Ptr<Zef::PtrInterface const>(e));
      watcher_->isWeakReferenceIs(true);
   }
   ~Watch() {
      if (watcher_) watcher_->notifierIs(nullptr);
   }
   // Whether `e` is the watched entity, still alive.
   bool is(Zef::Entity const* e) const { return e && e == was_ && alive(); }
   bool alive() const { return watcher_ && watcher_->zefNotifier(); }

private:
   struct Watcher final : Zef::Entity::NotifieeConst {};
   Zef::Entity const* was_;
   Zef::Ptr<Watcher> watcher_;
};

// Long texts are shown by length and hash, so that a failure stays readable.
inline std::string shown(Zef::StringN const& s) {
   std::string_view const v = s.view();
   if (v.size() <= 64) return "'" + std::string(v) + "'";
   return "<" + std::to_string(v.size()) + " bytes #" + std::to_string(std::hash<std::string_view>{}(v)) +
          ">";
}

// An entity's type and key.
inline std::string keyOf(Zef::Entity const& e) {
   std::ostringstream o;
   o << e.fwkType()->qualifiedName() << ":";
   if (auto* s = dynamic_cast<Inventory::SlotDesc const*>(&e)) {
      o << s->id();
   } else if (auto* p = dynamic_cast<Inventory::PlaneConnector const*>(&e)) {
      o << p->id();
   } else if (auto* c = dynamic_cast<Inventory::Card const*>(&e)) {
      o << c->slot();
   } else if (auto* k = dynamic_cast<Inventory::CardToPlaneConnector const*>(&e)) {
      o << k->num();
   } else if (auto* x = dynamic_cast<Fru::ConnectionEndpoint const*>(&e)) {
      o << x->id();
   } else {
      o << e.name();
   }
   return o.str();
}

// Where a referenced entity sits: the keys from its root down, or "none".
inline std::string pathOf(Zef::Entity const* e) {
   if (!e) return "none";
   std::string path = keyOf(*e);
   for (Zef::Ptr<Zef::Entity> p = e->parent(); p; p = p->parent()) path = keyOf(*p) + "/" + path;
   return path;
}

class Describer {
public:
   // Given, each reference shows the id it names on a link besides its path.
   explicit Describer(std::function<std::string(Zef::Entity const&)> ids = nullptr) : ids_(std::move(ids)) {}
   std::string text() const { return o_.str(); }

   void system(Inventory::ModularSystem const& s) {
      line() << "system " << s.name() << " gen " << s.generationIdMarker().value();
      Nest n(*this);
      for (auto it = s.portRoleIter(); it; it.advance())
         line() << "role " << shown(it->key()) << "=" << shown(it->value());
      if (auto const& c = s.chassis()) chassis(*c);
      for (auto it = s.cardIter(); it; it.advance()) card(*it);
   }

   void chassis(Inventory::Chassis const& c) {
      line() << "chassis " << c.name() << " sid " << shown(c.sid()) << " api " << shown(c.hwApi()) << " min "
             << c.minAddr().text() << " max " << c.maxAddr().text() << " mac " << c.systemMacAddr().text()
             << " errDisable " << c.errDisableOnXcvrOverheat() << " multi "
             << c.multiplePortNumberingsSupported() << " epoch " << shown(c.hwEpoch());
      Nest n(*this);
      fru(c);
      for (auto it = c.cardSlotIter(); it; it.advance()) cardSlot(*it);
      for (auto it = c.powerSupplySlotIter(); it; it.advance()) slot("psu", *it);
      for (auto it = c.fanTraySlotIter(); it; it.advance()) fanTraySlot(*it);
      for (auto it = c.supportedPortNumberingIter(); it; it.advance()) {
         line() << "numbering " << it->key() << " " << shown(it->entity()->description());
      }
      if (auto const& p = c.cardplane()) cardplane(*p);
   }

   void cardplane(Inventory::Cardplane const& p) {
      line() << "cardplane " << p.name();
      Nest n(*this);
      for (auto it = p.powerSmbusIter(); it; it.advance())
         line() << "powerSmbus " << it->name() << " speed " << it->speed();
      for (auto it = p.pairedConnectorIter(); it; it.advance()) paired(*it);
      for (auto it = p.endpointConnectorIter(); it; it.advance()) {
         line() << "endpointConnector " << it->id();
         Nest m(*this);
         for (auto e = it->endpointIter(); e; e.advance())
            line() << "endpoint " << e->id() << " " << shown(e->remote());
      }
   }

   void cardSlot(Inventory::CardSlotDesc const& s) {
      slot("cardSlot", s);
      Nest m(*this);
      line() << "logical " << s.logicalSlotId() << " ptp " << s.ptpTimeSyncDelayOffset();
      for (auto f = s.fanTraySlotIter(); f; f.advance())
         line() << "fan[" << int(f->key()) << "] " << ref(f->value().ptr());
   }

   void fanTraySlot(Inventory::FanTraySlotDesc const& s) {
      slot("fanTray", s);
      Nest m(*this);
      line() << "fabric " << shown(s.fabricSlotLabel());
   }

   void paired(Inventory::PairedPlaneConnector const& k) {
      line() << "paired " << k.id() << " pins " << k.pinCount() << " peer " << ref(k.peer().ptr());
   }

   // Any entity, in or out of a tree: those of the types above in full, the
   // others by type and name.
   void entity(Zef::Entity const& e) {
      using namespace Inventory;
      if (auto* x = dynamic_cast<ModularSystem const*>(&e)) return system(*x);
      if (auto* x = dynamic_cast<Chassis const*>(&e)) return chassis(*x);
      if (auto* x = dynamic_cast<Cardplane const*>(&e)) return cardplane(*x);
      if (auto* x = dynamic_cast<Card const*>(&e)) return card(*x);
      if (auto* x = dynamic_cast<Zef::Dir const*>(&e)) return dir(*x);
      if (auto* x = dynamic_cast<CardSlotDesc const*>(&e)) return cardSlot(*x);
      if (auto* x = dynamic_cast<FanTraySlotDesc const*>(&e)) return fanTraySlot(*x);
      if (auto* x = dynamic_cast<SlotDesc const*>(&e)) return slot("slot", *x);
      if (auto* x = dynamic_cast<PairedPlaneConnector const*>(&e)) return paired(*x);
      line() << e.fwkType()->qualifiedName() << " " << e.name();
   }

   void card(Inventory::Card const& c) {
      line() << "card " << c.slot() << " type " << shown(c.cardType()) << " fdl " << shown(c.fdlHash())
             << " epoch " << shown(c.hwEpoch()) << " gen " << c.generationIdMarker().value() << " slotDesc "
             << ref(c.slotDesc().ptr());
      Nest n(*this);
      fru(c);
      for (auto it = c.suboptimalSlotsIter(); it; it.advance())
         line() << "subopt " << shown(it->key()) << "=" << it->value();
      for (auto k = c.connectorIter(); k; k.advance()) {
         line() << "connector " << k->num() << " n " << int(k->numConnections());
         Nest m(*this);
         for (auto e = k->endpointIter(); e; e.advance())
            line() << "endpoint " << e->id() << " " << shown(e->remote());
      }
      for (auto d = c.daughterCardIter(); d; d.advance()) {
         line() << "daughter " << d->name() << " fdl " << shown(d->fdlHash());
         Nest m(*this);
         fru(*d);
         if (auto const& s = d->seeprom()) device("seeprom", *s);
         for (auto b = d->smbusIter(); b; b.advance())
            line() << "smbus " << b->name() << " speed " << b->speed();
      }
   }

   // A directory, and what a power domain adds to it.
   void dir(Zef::Dir const& d) {
      line() << "dir " << d.fwkType()->qualifiedName() << " " << d.name() << " mountImmediate "
             << d.mountImmediate();
      Nest n(*this);
      for (auto it = d.entryStateIter(); it; it.advance())
         line() << "entryState " << it->key() << "=" << shown(it->value());
      for (auto it = d.compatibilityEntryStateIter(); it; it.advance()) {
         line() << "compatibilityEntryState " << it->key() << "=" << shown(it->value().first()) << ","
                << shown(it->value().second());
      }
      for (auto it = d.entityRefIter(); it; it.advance()) {
         line() << "entityRef " << it->key() << " " << ref(it->value().entity().ptr()) << " sync "
                << it->value().sync() << " defer " << it->value().defer();
      }
      for (auto it = d.entryIter(); it; it.advance())
         line() << "entry " << it->key() << "=" << shown(it->value());
      for (auto it = d.entityPtrIter(); it; it.advance())
         line() << "entityPtr " << it->key() << " " << ref(it->value().ptr());
      for (auto it = d.subdirIter(); it; it.advance()) dir(*it);
      if (auto* s = dynamic_cast<Inventory::StandbyDomain const*>(&d); s && s->gpio()) {
         line() << "gpio " << s->gpio()->name() << "/" << int(std::as_const(*s->gpio()).deviceId().value());
      }
      if (auto* s = dynamic_cast<Inventory::DaughterDomain const*>(&d); s && s->daughterCardSeepromDir()) {
         line() << "seepromDir " << s->daughterCardSeepromDir()->name();
         Nest m(*this);
         for (auto it = s->daughterCardSeepromDir()->seepromIter(); it; it.advance())
            device("seeprom", *it->entity());
      }
   }

private:
   struct Nest {
      explicit Nest(Describer& d) : d(d) { ++d.depth_; }
      ~Nest() { --d.depth_; }
      Describer& d;
   };
   std::ostream& line() {
      if (o_.tellp() > 0) o_ << "\n";
      return o_ << std::string(static_cast<std::size_t>(depth_) * 2, ' ');
   }
   void fru(Inventory::FruBase const& f) {
      line() << "component description " << shown(f.description()) << " model " << shown(f.modelName())
             << " vendor " << shown(f.vendorType()) << " hw " << shown(f.hardwareRev()) << " fw "
             << shown(f.firmwareRev()) << " serial " << shown(f.serialNum()) << " mfg " << shown(f.mfgName())
             << " date " << shown(f.mfgDate()) << " api " << shown(f.api()) << " requirement "
             << static_cast<std::uint32_t>(f.requirement()) << " uNum " << f.uNum();
      line() << "fru kvn " << shown(f.kvn()) << " cell " << f.managingCellId() << " slice "
             << shown(f.sliceId()) << " valid " << f.valid() << " generation " << f.generationId().value();
      Nest n(*this);
      for (auto it = f.deviationIter(); it; it.advance())
         line() << "deviation " << shown(it->key()) << "=" << it->value();
      if (auto const& c = f.component()) {
         line() << "component made for " << pathOf(c->globalDir().ptr());
         dir(*c);
      }
   }
   void slot(char const* what, Inventory::SlotDesc const& s) {
      line() << what << " " << s.id() << " type " << shown(s.slotType()) << " label " << s.label() << " desc "
             << shown(s.description()) << " orientation " << shown(s.orientation());
   }
   void device(char const* what, Inventory::Smbus::Device const& d) {
      line() << what << " " << d.name() << "/" << int(std::as_const(d).deviceId().value());
   }

   std::string ref(Zef::Entity const* e) const {
      std::string path = pathOf(e);
      if (e && ids_) path += " #" + ids_(*e);
      return path;
   }

   std::function<std::string(Zef::Entity const&)> ids_;
   std::ostringstream o_;
   int depth_ = 0;
};

// Everything a system streams, read through its getters; with `ids`, the id
// on a link of each entity a reference names too.
inline std::string describe(Inventory::ModularSystem const& s,
                            std::function<std::string(Zef::Entity const&)> ids = nullptr) {
   Describer d(std::move(ids));
   d.system(s);
   return d.text();
}

// Everything a directory or power domain streams.
inline std::string describe(Zef::Dir const& dir) {
   Describer d;
   d.dir(dir);
   return d.text();
}

// A description without the directories that components were made for: a
// component's directory travels only in its first message, and as none where
// it could reach the peer only after the component.
inline std::string withoutMadeFor(std::string text) {
   for (std::size_t at; (at = text.find("component made for ")) != std::string::npos;) {
      text.erase(at, text.find('\n', at) - at);
   }
   return text;
}

}  // namespace MirrorTest
