// A seeded simulation of mirroring: random changes to every streamed attribute
// of every type, interleaved with random delivery (partial reads and writes down
// to one byte, stalls, small buffer limits, cuts followed by a remount). When
// the links go quiet the trees must be equal and no flow-out may be left. Where
// both ends write, a ledger (Cases.h) hears what each end's program wrote:
// every attribute and member that one program wrote alone must hold its last
// value at both ends, and every entity a program named must still be one
// entity at both, a fresh write into it at either end reaching the other.
//
// Usage: soak FIRST_SEED COUNT [MOST_FAILURES]   (prints each failing seed,
// then its repeat command; stops after MOST_FAILURES, 5 by default)
//
// Each seed runs one scenario of the first family (one owner and its copies,
// read-only or writable, relays, reactors that answer, directories), then one
// race: both ends writing at once with the smallest room, the same new
// children made at both ends, references to what the other end deletes,
// parents deleted and made again, bursts of member writes, every kind of
// attribute at its limits and in cycles; whole-collection transfers of
// hundreds or thousands of members racing member writes; or a read-only copy
// whose program edits its own tree, which must send nothing. A sample of the
// seeds also races entities that one end or both take out of the tree and
// name (directories, chains of them, slots, a large directory as it arrives).
//
// Seeds run in worker processes (see Cases.h): built with the address
// sanitizer, a seed that leaves memory unreachable fails, and only that seed.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Cases.h"

namespace {

using namespace MirrorTest;
using namespace Soak;
using Zef::NboAttrLog::Access;

class World {
public:
   explicit World(std::uint32_t seed) : rng_(seed) {}

   std::uint32_t pick(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(rng_() % n); }
   bool chance(int percent) { return pick(100) < static_cast<std::uint32_t>(percent); }

   Zef::String8 text() {
      switch (pick(8)) {
         case 0:
            return Zef::String8();
         case 1:
            return Zef::String8(std::string_view(std::string(40000 + pick(80000), char('a' + pick(26)))));
         default:
            return Zef::String8(std::string_view("t" + std::to_string(pick(50))));
      }
   }
   // A map's values travel whole, within one frame.
   Zef::String8 shortText() {
      return Zef::String8(std::string_view(std::string(pick(3000), char('a' + pick(26)))));
   }
   Zef::Name name(char const* prefix, std::uint32_t n = 6) {
      return Zef::Name(std::string_view(std::string(prefix) + std::to_string(pick(n))));
   }

   template <class It>
   auto choose(It it) -> decltype(Zef::Ptr(it.ptr())) {
      std::vector<decltype(Zef::Ptr(it.ptr()))> all;
      for (; it; it.advance()) all.push_back(it.ptr());
      if (all.empty()) return nullptr;
      return all[pick(static_cast<std::uint32_t>(all.size()))];
   }

   // One random change somewhere in a system.
   void change(Inv::ModularSystem& s) {
      auto chassis = s.chassis();
      auto card = choose(s.cardIter());
      switch (pick(24)) {
         case 0:
            s.cardIs(1 + pick(12));
            break;
         case 1:
            s.cardDel(1 + pick(12));
            break;
         case 2:
            s.portRoleIs(Zef::String8(name("port")), shortText());
            break;
         case 3:
            s.portRoleDel(Zef::String8(name("port")));
            break;
         case 4:
            s.generationIdMarkerInc(1 + pick(3));
            break;
         case 5:
            if (!hasPeers(s)) s.chassisIs(name("chassis", 2));
            break;
         case 6:
            if (chance(20) && !hasPeers(s)) s.chassisDel();
            break;
         case 7:
            if (card) fru(*card);
            break;
         case 8:
            if (card) {
               switch (pick(5)) {
                  case 0:
                     card->cardTypeIs(text());
                     break;
                  case 1:
                     card->fdlHashIs(text());
                     break;
                  case 2:
                     card->hwEpochIs(text());
                     break;
                  case 3:
                     card->generationIdMarkerIs(pick(5));
                     break;
                  default:
                     card->suboptimalSlotsIs(Zef::String8(name("s")), chance(50));
                     break;
               }
            }
            break;
         case 9:
            if (card) card->slotDescIs(chassis && chance(80) ? chassis->cardSlot(1 + pick(6)) : nullptr);
            break;
         case 10:
            if (card) {
               if (chance(60)) {
                  auto k = card->connectorIs(1 + pick(4));
                  k->numConnectionsIs(static_cast<std::uint8_t>(pick(9)));
                  if (chance(50)) k->endpointIs(pick(5))->remoteIs(text());
               } else {
                  card->connectorDel(1 + pick(4));
               }
            }
            break;
         case 11:
            if (card) {
               if (auto k = choose(card->connectorIter())) k->endpointDel(pick(5));
            }
            break;
         case 12:
            if (card) {
               if (chance(70)) {
                  auto d = card->daughterCardIs(name("d", 3));
                  switch (pick(5)) {
                     case 0:
                        d->seepromIs(name("e", 2),
                                     Hardware::SmbusDeviceId(static_cast<std::uint8_t>(pick(3))));
                        break;
                     case 1:
                        d->seepromDel();
                        break;
                     case 2:
                        d->smbusIs(name("b", 3))->speedIs(pick(9));
                        break;
                     case 3:
                        d->smbusDel(name("b", 3));
                        break;
                     default:
                        d->fdlHashIs(text());
                        break;
                  }
                  if (chance(20)) fru(*d);
               } else {
                  card->daughterCardDel(name("d", 3));
               }
            }
            break;
         case 13:
         case 14:
            if (chassis) changeChassis(*chassis);
            break;
         case 15:
         case 16:
            if (chassis && chassis->cardplane()) changePlane(*chassis->cardplane());
            break;
         default:
            if (card) card->generationIdMarkerInc(1);
            break;
      }
   }

   static bool hasPeers(Inv::Chassis const& c) {
      if (!c.cardplane()) return false;
      for (auto it = c.cardplane()->pairedConnectorIter(); it; it.advance()) {
         if (it->peer()) return true;
      }
      return false;
   }
   static bool hasPeers(Inv::ModularSystem const& s) { return s.chassis() && hasPeers(*s.chassis()); }

   void fru(Inv::FruBase& f) {
      switch (pick(10)) {
         case 0:
            f.descriptionIs(text());
            break;
         case 1:
            f.serialNumIs(text());
            break;
         case 2:
            f.requirementIs(static_cast<Inv::Requirement>(pick(6)));
            break;
         case 3:
            f.uNumIs(static_cast<std::uint16_t>(pick(4)));
            break;
         case 4:
            f.kvnIs(text());
            break;
         case 5:
            f.deviationIs(Zef::String8(name("dev")), chance(50));
            break;
         case 6:
            f.deviationDel(Zef::String8(name("dev")));
            break;
         case 7:
            if (chance(70)) {
               f.componentIs(name("comp", 2), nullptr)->entryIs(name("k"), shortText());
            } else {
               f.componentDel();
            }
            break;
         case 8:
            f.validIs(chance(50));
            break;
         default:
            f.generationIdIs(pick(9));
            break;
      }
   }

   void changeChassis(Inv::Chassis& c) {
      switch (pick(12)) {
         case 0:
            c.sidIs(text());
            break;
         case 1:
            c.systemMacAddrIs(Dovik::EthAddr({1, 2, 3, 4, 5, static_cast<std::uint8_t>(pick(4))}));
            break;
         case 2:
            c.cardSlotIs(1 + pick(6))->logicalSlotIdIs(1 + pick(9));
            break;
         case 3:
            c.cardSlotDel(1 + pick(6));
            break;
         case 4: {
            auto slot = c.cardSlotIs(1 + pick(6));
            slot->fanTraySlotIs(static_cast<std::uint8_t>(pick(3)),
                                chance(80) ? Zef::Ptr<Inv::SlotDesc>(c.fanTraySlot(1 + pick(3))) : nullptr);
            slot->ptpTimeSyncDelayOffsetIs(static_cast<std::int64_t>(pick(5)) - 2);
            break;
         }
         case 5:
            c.fanTraySlotIs(1 + pick(3))->fabricSlotLabelIs(text());
            break;
         case 6:
            c.fanTraySlotDel(1 + pick(3));
            break;
         case 7:
            c.powerSupplySlotIs(1 + pick(3))->labelIs(pick(9));
            break;
         case 8:
            if (!hasPeers(c)) c.cardplaneIs(name("plane", 2));
            break;
         case 9:
            c.supportedPortNumberingIs(name("scheme", 3))->descriptionIs(text());
            break;
         case 10:
            c.supportedPortNumberingDel(name("scheme", 3));
            break;
         default:
            c.multiplePortNumberingsSupportedIs(chance(50));
            break;
      }
   }

   void changePlane(Inv::Cardplane& p) {
      Inv::PlaneConnectorId const id(1 + pick(4), 1 + pick(2));
      switch (pick(7)) {
         case 0:
            p.pairedConnectorIs(id)->pinCountIs(static_cast<std::uint16_t>(pick(9)));
            break;
         case 1:
            if (id.slotId().value() > 2) p.pairedConnectorDel(id);  // slots 1 and 2 hold the peers
            break;
         case 2: {
            // Peers stand only among connectors that this program never
            // deletes: a cycle of peers keeps itself alive by design, on a
            // copy too, and the program breaks it at the end (see unlink).
            auto a = p.pairedConnector(Inv::PlaneConnectorId(1 + pick(2), 1 + pick(2)));
            if (!a) break;
            Zef::Ptr<Inv::PlaneConnector> target;
            if (chance(40))
               target = p.pairedConnector(Inv::PlaneConnectorId(1 + pick(2), 1 + pick(2)));
            else if (chance(30))
               target = choose(p.endpointConnectorIter());
            a->peerIs(target);
            linked(*a);
            break;
         }
         case 3:
            p.endpointConnectorIs(id)->endpointIs(pick(4));
            break;
         case 4:
            p.endpointConnectorDel(id);
            break;
         case 5:
            p.powerSmbusIs(name("pb", 3))->speedIs(pick(5));
            break;
         default:
            p.powerSmbusDel(name("pb", 3));
            break;
      }
   }

   // Moves some bytes between two sessions, randomly.
   // `copySends`, if given, sees every byte the copy (b) sends.
   void deliver(Session& a, Session& b, std::function<void(char const*, std::size_t)> const& copySends = {}) {
      for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
         if (chance(25)) continue;  // a stall
         from->flow();
         std::size_t most = chance(30) ? 1 + pick(8) : 1 + pick(120000);
         if (cap_) most = std::min(most, cap_);
         std::size_t const n = std::min(most, from->pendingSize());
         if (n == 0) continue;
         std::string bytes(from->pending(), n);
         from->consumed(n);
         if (from == &b && copySends) copySends(bytes.data(), n);
         if (ledger_) ledger_->received(to->side() == Session::Side::owner ? 0 : 1, bytes.data(), n);
         try {
            to->received(bytes.data(), bytes.size());
         } catch (std::exception const& e) {
            throw Failure{std::string(to->side() == Session::Side::owner ? "owner: " : "copy: ") + e.what()};
         }
      }
   }

   // The ledger that hears what the programs write sees the bytes deliver moves.
   void heardBy(Ledger* ledger) { ledger_ = ledger; }
   // At most this many bytes move at a time, as through small socket buffers; 0 for no cap.
   void deliveryCap(std::size_t bytes) { cap_ = bytes; }

   void limits(Session& s) {
      s.softLimitIs(chance(50) ? Zef::NboAttrLog::bufferBlock : 4 * Zef::NboAttrLog::bufferBlock);
   }

   // ---- Directories: components of cards and the chassis, their subdirectories,
   // and the values they keep, which may name each other in cycles.

   // The directories of a system: its components, and their subdirectories up
   // to two levels down.
   static std::vector<Zef::Ptr<Zef::Dir>> directoriesOf(Inv::ModularSystem& s) {
      std::vector<Zef::Ptr<Zef::Dir>> all;
      auto add = [&](Zef::Ptr<Zef::Dir> const& d, int depth, auto& self) -> void {
         if (!d) return;
         all.push_back(d);
         if (depth < 2)
            for (auto it = d->subdirIter(); it; it.advance())
               self(Zef::Ptr<Zef::Dir>(it.ptr()), depth + 1, self);
      };
      if (s.chassis()) add(s.chassis()->component(), 0, add);
      for (auto it = s.cardIter(); it; it.advance()) add(it->component(), 0, add);
      return all;
   }
   // One of them; null when there is none.
   Zef::Ptr<Zef::Dir> someDirectory(Inv::ModularSystem& s) {
      std::vector<Zef::Ptr<Zef::Dir>> const all = directoriesOf(s);
      if (all.empty()) return nullptr;
      return all[pick(static_cast<std::uint32_t>(all.size()))];
   }
   // Watches every directory of the system: a copy of one may leave its tree
   // and go on as its end's own entity, holding what it names.
   void watchDirectories(Inv::ModularSystem* s) {
      if (!s) return;
      for (auto const& d : directoriesOf(*s)) linked(*d);
   }

   // A pair of texts, often at the sizes that fill or pass a frame.
   std::pair<Zef::String8, Zef::String8> textPair() {
      auto of = [&](std::size_t n) {
         return Zef::String8(std::string_view(std::string(n, char('a' + pick(26)))));
      };
      switch (pick(6)) {
         case 0:
            return {of(40000), of(30000)};
         case 1:
            return {of(29500), of(29500)};
         case 2:
            return {of(65400 - pick(200)), of(pick(100))};  // about the largest that fits alone
         case 3:
            return {of(pick(200000)), of(pick(70000))};
         default:
            return {of(pick(3000)), of(pick(300))};
      }
   }

   // A key: short, long, or at the longest the protocol allows (for values
   // that are short).
   Zef::Name directoryKey(char const* prefix, bool shortValue) {
      switch (pick(10)) {
         case 0:
            return Zef::Name(
                std::string_view(std::string(2000 + pick(6000), prefix[0]) + std::to_string(pick(2))));
         case 1:
            if (shortValue)
               return Zef::Name(std::string_view(std::string(Zef::NboAttrLog::maxKey - 1, prefix[0]) +
                                                 std::to_string(pick(2))));
            [[fallthrough]];
         default:
            return name(prefix, 4);
      }
   }

   // What a directory's references and the directory a component is made for
   // name: the directory itself, another one (an ancestor, a descendant, another
   // component), a card, or nothing.
   Zef::Ptr<Zef::Entity> directoryTarget(Inv::ModularSystem& s, Zef::Dir& d) {
      switch (pick(5)) {
         case 0:
            return Zef::Ptr<Zef::Entity>(&d);
         case 1:
            return nullptr;
         case 2:
            if (auto card = choose(s.cardIter())) return card;
            [[fallthrough]];
         default:
            return someDirectory(s);
      }
   }

   // One random change to a directory of the system.
   void directory(Inv::ModularSystem& s) {
      auto card = s.cardIs(1 + pick(4));
      auto d = someDirectory(s);
      if (!d || chance(10)) {
         Zef::Ptr<Zef::Dir> const global =
             Zef::dynamicPtrCast<Zef::Dir>(d ? directoryTarget(s, *d) : nullptr);
         d = card->componentIs(name("comp", 2), global.ptr());
         if (chance(30)) d->subdirIs(name("sub", 2));
         linked(*d);
         return;
      }
      switch (pick(12)) {
         case 0:
            d->globalDirIs(Zef::dynamicPtrCast<Zef::Dir>(directoryTarget(s, *d)));
            linked(*d);
            break;
         case 1:
            d->subdirIs(name("sub", 2))->mountImmediateIs(chance(50));
            break;
         case 2:
            d->subdirDel(name("sub", 2));
            break;
         case 3:
            d->entryStateIs(directoryKey("e", false), text());
            break;
         case 4:
            d->entryStateDel(name("e", 4));
            break;
         case 5:
         case 6: {
            auto [first, second] = textPair();
            d->compatibilityEntryStateIs(directoryKey("p", false), first, second);
            break;
         }
         case 7:
            d->compatibilityEntryStateDel(name("p", 4));
            break;
         case 8:
            d->entityPtrIs(directoryKey("ptr", true), directoryTarget(s, *d));
            linked(*d);
            break;
         case 9:
            d->entityRefIs(directoryKey("ref", true),
                           Zef::EntityRef(directoryTarget(s, *d), chance(50), chance(50)));
            linked(*d);
            break;
         case 10:
            d->entryIs(directoryKey("n", true), chance(50) ? Zef::String8() : Zef::String8("v"));
            break;
         default:
            if (chance(50)) {
               d->entityPtrDel(name("ptr", 4));
            } else {
               d->entityRefDel(name("ref", 4));
            }
            break;
      }
   }

   // Notes a directory or a paired connector whose references this world's
   // program set. The other end's write can take it out of its end's tree
   // without its dying, a cycle of its references keeping it (a connector its
   // own peer in a chassis the other end replaced): neither the tree nor a
   // session then reaches it, the session never having announced it perhaps,
   // and only the program that made the cycle knows to break it.
   void linked(Zef::Entity& e) {
      auto [at, added] = watched_.emplace(&e, linked_.size());
      if (!added && linked_[at->second].second->is(&e)) return;
      at->second = linked_.size();
      linked_.emplace_back(&e, std::make_unique<Watch>(&e));
   }

   // Drops what the entities this world wrote references in name, wherever
   // they stand now, so that nothing keeps itself alive: what an honest
   // program that makes cycles does once it is done with them.
   void unlink() {
      for (auto& [e, watch] : linked_) {
         if (!watch->alive()) continue;        // freed by a cycle broken before it
         Zef::Ptr<Zef::Entity> const hold(e);  // it may hold itself
         if (auto* d = dynamic_cast<Zef::Dir*>(e)) {
            unlinkDirectory(*d);
         } else if (auto* k = dynamic_cast<Inv::PairedPlaneConnector*>(e)) {
            k->peerIs(nullptr);
         }
      }
      linked_.clear();
      watched_.clear();
   }
   static void unlinkDirectory(Zef::Dir& d) {
      Zef::Ptr<Zef::Dir> const hold(&d);  // it may hold itself
      d.globalDirIs(nullptr);
      while (auto it = d.entityPtrIter()) d.entityPtrDel(it->key());
      while (auto it = d.entityRefIter()) d.entityRefDel(it->key());
      for (auto it = d.subdirIter(); it; it.advance()) unlinkDirectory(*it);
   }

   // ---- Races: changes drawn once, which one end's program makes, or both
   // ends' programs: the same new children, references to what the other end
   // deletes, parents deleted and made again, bursts of member writes, and
   // values at their limits. A change reads nothing of the world's randomness
   // when it runs, so that both ends make the same one.
   using Program = std::function<void(Inv::ModularSystem&)>;
   Program raceChange() {
      std::uint32_t const a = pick(1 << 16), b = 1 + pick(12), n = 60 + pick(201);
      switch (pick(11)) {
         case 0:
            return [=](Inv::ModularSystem& s) { newSlotNamed(s, 1 + a % 8, b); };
         case 1:
            return [=](Inv::ModularSystem& s) { newCardNamed(s, b, a); };
         case 2:
            return [=, this](Inv::ModularSystem& s) { newConnectorNamed(s, a, this); };
         case 3:
            return [=](Inv::ModularSystem& s) {
               if (auto card = s.card(b))
                  card->componentIs(Zef::Name(a % 2 ? "comp0" : "comp1"), nullptr)
                      ->entryIs(Zef::Name("k"), Zef::String8("v"));
            };
         case 4:
         case 5:
            return [=, this](Inv::ModularSystem& s) { nameWhatMayGo(s, a, b, this); };
         case 6:
            return [=](Inv::ModularSystem& s) { deleteWhatIsNamed(s, a, b); };
         case 7:
            return [=](Inv::ModularSystem& s) { remade(s, b); };
         case 8:
         case 9:
            return [=](Inv::ModularSystem& s) { burst(s, n, a); };
         default:
            return [=, this](Inv::ModularSystem& s) { extremes(s, a, b, this); };
      }
   }

   // A new card slot, and card b naming it.
   static void newSlotNamed(Inv::ModularSystem& s, std::uint32_t id, std::uint32_t b) {
      auto c = s.chassis();
      if (!c) return;
      auto slot = c->cardSlotIs(id);
      if (auto card = s.card(b)) card->slotDescIs(slot);
   }
   // A new card, and the chassis component's references naming it.
   static void newCardNamed(Inv::ModularSystem& s, std::uint32_t b, std::uint32_t a) {
      auto card = s.cardIs(b);
      auto c = s.chassis();
      if (!c) return;
      auto d = c->componentIs(Zef::Name("comp0"), nullptr);
      if (a % 2) {
         d->entityPtrIs(Zef::Name("card"), card);
      } else {
         d->entityRefIs(Zef::Name("card"), Zef::EntityRef(card, a % 4 == 0, a % 8 == 0));
      }
   }
   // A new paired connector, and a connector of slot 1 or 2 naming it.
   static void newConnectorNamed(Inv::ModularSystem& s, std::uint32_t a, World* world) {
      auto c = s.chassis();
      if (!c || !c->cardplane()) return;
      auto p = c->cardplane();
      auto k = p->pairedConnectorIs(Inv::PlaneConnectorId(3 + a % 2, 1 + a / 2 % 2));
      if (auto from = p->pairedConnector(Inv::PlaneConnectorId(1 + a / 4 % 2, 1))) {
         from->peerIs(k);
         world->linked(*from);
      }
   }
   // References to what the other end may be deleting.
   static void nameWhatMayGo(Inv::ModularSystem& s, std::uint32_t a, std::uint32_t b, World* world) {
      auto c = s.chassis();
      if (!c) return;
      switch (a % 5) {
         case 0:
            // A slot names only slots of lower numbers: a cycle among slots
            // that are deleted would keep itself alive.
            if (auto slot = c->cardSlot(2 + b % 5))
               slot->fanTraySlotIs(static_cast<std::uint8_t>(a / 8 % 3),
                                   c->cardSlot(1 + a / 32 % (1 + b % 5)));
            break;
         case 1:
            if (auto card = s.card(b)) card->slotDescIs(c->cardSlot(1 + a / 8 % 6));
            break;
         case 2:
            if (auto card = s.card(b); card && card->component() && c->component()) {
               if (auto sub = card->component()->subdir(Zef::Name("sub1")))
                  c->component()->entityPtrIs(Zef::Name("below"), sub->subdirIs(Zef::Name("sub0")));
            }
            break;
         case 3:
            if (auto card = s.card(b); card && c->component())
               c->component()->entityRefIs(Zef::Name("card"), Zef::EntityRef(card, true, false));
            break;
         default:
            if (auto p = c->cardplane()) {
               if (auto from = p->pairedConnector(Inv::PlaneConnectorId(1 + a / 8 % 2, 1))) {
                  from->peerIs(p->pairedConnector(Inv::PlaneConnectorId(3 + a / 16 % 2, 1)));
                  world->linked(*from);
               }
            }
            break;
      }
   }
   // Deletes what the references above name.
   static void deleteWhatIsNamed(Inv::ModularSystem& s, std::uint32_t a, std::uint32_t b) {
      auto c = s.chassis();
      switch (a % 4) {
         case 0:
            if (c) c->cardSlotDel(1 + a / 8 % 6);
            break;
         case 1:
            if (c && c->cardplane())
               c->cardplane()->pairedConnectorDel(Inv::PlaneConnectorId(3 + a / 16 % 2, 1));
            break;
         case 2:
            if (auto card = s.card(b); card && card->component())
               card->component()->subdirDel(Zef::Name("sub1"));
            break;
         default:
            s.cardDel(b);
            break;
      }
   }
   // Card b deleted and made again, with a component and directories below it.
   static void remade(Inv::ModularSystem& s, std::uint32_t b) {
      s.cardDel(b);
      auto card = s.cardIs(b);
      card->componentIs(Zef::Name("comp0"), nullptr)
          ->subdirIs(Zef::Name("sub1"))
          ->subdirIs(Zef::Name("sub0"));
   }
   // n member writes to one collection, most to members it did not have:
   // more than it can owe one by one.
   static void burst(Inv::ModularSystem& s, std::uint32_t n, std::uint32_t a) {
      auto key = [&](std::uint32_t i) {
         return std::string("burst") + std::to_string(a % 3) + "-" + std::to_string(i);
      };
      auto c = s.chassis();
      switch (a % 6) {
         case 0:
            for (std::uint32_t i = 0; i < n; ++i)
               s.portRoleIs(Zef::String8(std::string_view(key(i))), Zef::String8("b"));
            for (std::uint32_t i = 0; i < n; i += 1 + a / 8 % 2)
               s.portRoleDel(Zef::String8(std::string_view(key(i))));
            break;
         case 1:
            for (std::uint32_t i = 0; i < n; ++i) s.cardIs(13 + i);
            for (std::uint32_t i = 0; i < n; ++i)
               if (i % 8) s.cardDel(13 + i);
            break;
         case 2:
            if (auto card = s.card(1 + a / 8 % 12)) {
               for (std::uint32_t i = 0; i < n; ++i)
                  card->suboptimalSlotsIs(Zef::String8(std::string_view(key(i))), i % 2);
               for (std::uint32_t i = 0; i < n; i += 2)
                  card->suboptimalSlotsDel(Zef::String8(std::string_view(key(i))));
            }
            break;
         case 3:
            if (c) {
               if (auto slot = c->cardSlot(1 + a / 8 % 6)) {
                  for (std::uint32_t i = 0; i < n; ++i)
                     slot->fanTraySlotIs(
                         static_cast<std::uint8_t>(i % 256),
                         i % 3 ? Zef::Ptr<Inv::SlotDesc>(c->fanTraySlot(1 + i % 3)) : nullptr);
               }
            }
            break;
         case 4:
            if (c) {
               auto d = c->componentIs(Zef::Name("comp0"), nullptr);
               for (std::uint32_t i = 0; i < n; ++i)
                  d->entryStateIs(Zef::Name(std::string_view(key(i))), Zef::String8("e"));
               for (std::uint32_t i = 0; i < n; i += 3) d->entryStateDel(Zef::Name(std::string_view(key(i))));
            }
            break;
         default:
            if (c) {
               for (std::uint32_t i = 0; i < n; ++i)
                  c->deviationIs(Zef::String8(std::string_view(key(i))), true);
               for (std::uint32_t i = 0; i < n; i += 2)
                  c->deviationDel(Zef::String8(std::string_view(key(i))));
            }
            break;
      }
   }
   // Every kind of attribute at its limits: the largest numbers, enumeration
   // numbers nobody knows, the longest key, the largest value that travels
   // whole, texts in many pieces, and cycles (a directory or a connector in
   // one is watched by `world`, whose program breaks it at the end).
   static void extremes(Inv::ModularSystem& s, std::uint32_t a, std::uint32_t b, World* world) {
      namespace log = Zef::NboAttrLog;
      auto of = [](std::size_t n, char ch) { return std::string(n, ch); };
      auto c = s.chassis();
      auto card = s.card(b);
      switch (a % 10) {
         case 0:
            s.generationIdMarkerIs(0xffffffffu);
            s.generationIdMarkerInc(1 + a / 16 % 2);
            if (card) card->generationIdMarkerIs(0xffffffffu);
            break;
         case 1:
            if (c) {
               auto slot = c->cardSlotIs(Inv::SlotId::max);
               slot->ptpTimeSyncDelayOffsetIs(a / 16 % 2 ? INT64_MIN : INT64_MAX);
               slot->logicalSlotIdIs(Inv::SlotId::max);
            }
            s.cardIs(Inv::SlotId::max)->slotDescIs(c ? c->cardSlot(Inv::SlotId::max) : nullptr);
            break;
         case 2:
            if (card) {
               auto k = card->connectorIs(1 + a / 16 % 4);
               k->numConnectionsIs(255);
               k->endpointIs(0xffffffffu)
                   ->remoteIs(Zef::String8(std::string_view(of(3 * log::pieceSize + 1, 'r'))));
            }
            break;
         case 3:
            if (card) {
               card->uNumIs(65535);
               card->managingCellIdIs(65535);
               card->requirementIs(static_cast<Inv::Requirement>(0xfffffff0u - a / 16 % 4));
            }
            if (c && c->cardplane())
               c->cardplane()->pairedConnectorIs(Inv::PlaneConnectorId(1, 1))->pinCountIs(65535);
            break;
         case 4:
            if (card) card->cardTypeIs(Zef::String8(std::string_view(of(300000 + a % 7, 't'))));
            break;
         case 5: {
            std::string const k = a / 16 % 2 ? "w" : of(3000, 'w');
            s.portRoleIs(Zef::String8(std::string_view(k)),
                         Zef::String8(std::string_view(of(log::wholeValueFor(4 + k.size()), 'v'))));
            break;
         }
         case 6:
            s.portRoleIs(Zef::String8(std::string_view(of(log::maxKey, 'k'))), Zef::String8("short"));
            if (c)
               c->componentIs(Zef::Name("comp0"), nullptr)
                   ->entryIs(Zef::Name(std::string_view(of(log::maxKey, 'n'))), Zef::String8("short"));
            break;
         case 7:
            // Cycles: a connector its own peer, a directory made for itself,
            // naming and referring to itself.
            if (c && c->cardplane()) {
               if (auto k = c->cardplane()->pairedConnector(Inv::PlaneConnectorId(1 + a / 16 % 2, 1))) {
                  k->peerIs(k);
                  world->linked(*k);
               }
            }
            if (c) {
               auto d = c->componentIs(Zef::Name("comp0"), nullptr);
               d->globalDirIs(d);
               d->entityPtrIs(Zef::Name("self"), d);
               d->entityRefIs(Zef::Name("self"), Zef::EntityRef(d, true, true));
               world->linked(*d);
            }
            break;
         case 8:
            if (c) {
               c->supportedPortNumberingIs(Zef::Name("scheme0"))
                   ->descriptionIs(Zef::String8(std::string_view(of(2 * log::pieceSize, 'd'))));
               c->systemMacAddrIs(Dovik::EthAddr({0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
               c->multiplePortNumberingsSupportedIs(true);
            }
            break;
         default:
            if (card)
               card->componentIs(Zef::Name("comp0"), nullptr)
                   ->compatibilityEntryStateIs(Zef::Name("pair"),
                                               Zef::String8(std::string_view(of(40000, 'x'))),
                                               Zef::String8(std::string_view(of(30000, 'y'))));
            break;
      }
   }

private:
   std::mt19937 rng_;
   Ledger* ledger_ = nullptr;
   std::size_t cap_ = 0;
   // Entities whose references this world set, watched without being held:
   // holding them would keep at one end what the other end lets go.
   std::vector<std::pair<Zef::Entity*, std::unique_ptr<Watch>>> linked_;
   std::unordered_map<Zef::Entity const*, std::size_t> watched_;  // where in linked_
};

Zef::Ptr<Inv::ModularSystem> seedSystem(World& w) {
   auto s = Inv::modularSystemFactory("soak");
   auto c = s->chassisIs("chassis0");
   c->cardplaneIs("plane0");
   for (int i = 0; i < 30; ++i) w.change(*s);
   return s;
}

// One owner, one copy; cuts and remounts.
void onePeer(World& w) {
   auto root = seedSystem(w);
   auto owner = std::make_unique<Session>(Session::Side::owner);
   auto copy = std::make_unique<Session>(Session::Side::copy);
   owner->publish(root, Access::readOnly);
   copy->mount();
   for (int round = 0; round < 60; ++round) {
      for (int i = 0, n = static_cast<int>(1 + w.pick(5)); i < n; ++i) w.change(*root);
      if (w.chance(10)) w.limits(*owner);
      for (int i = 0, n = static_cast<int>(w.pick(4)); i < n; ++i) w.deliver(*owner, *copy);
      if (w.chance(5) && copy->root()) {
         Zef::Ptr<Zef::Entity> old = copy->root();
         owner = std::make_unique<Session>(Session::Side::owner);
         copy = std::make_unique<Session>(Session::Side::copy);
         owner->publish(root, Access::readOnly);
         copy->mount(old);
      }
   }
   quiet(*owner, *copy);
   same(*root, *copy);
   sameIds(*root, *owner, *copy);
   require(!owner->wantsWrite(), "a flow-out is left");
   clearPeers(*owner);
   clearPeers(*copy);
   clearPeers(root.ptr());
   w.unlink();
}

// One owner, two copies at different speeds.
void twoPeers(World& w) {
   auto root = seedSystem(w);
   Session o1(Session::Side::owner), c1(Session::Side::copy), o2(Session::Side::owner),
       c2(Session::Side::copy);
   o1.publish(root, Access::readOnly);
   o2.publish(root, Access::readOnly);
   c1.mount();
   c2.mount();
   o2.softLimitIs(Zef::NboAttrLog::bufferBlock);
   for (int round = 0; round < 60; ++round) {
      for (int i = 0, n = static_cast<int>(1 + w.pick(5)); i < n; ++i) w.change(*root);
      w.deliver(o1, c1);
      if (w.chance(20)) w.deliver(o2, c2);
   }
   quiet(o1, c1);
   quiet(o2, c2);
   same(*root, c1);
   sameIds(*root, o1, c1);
   same(*root, c2);
   sameIds(*root, o2, c2);
   for (Session const* s : {&o1, &c1, &o2, &c2}) clearPeers(*s);
   clearPeers(root.ptr());
   w.unlink();
}

// Owner to copy to copy.
void relay(World& w) {
   auto root = seedSystem(w);
   Session o(Session::Side::owner), c1(Session::Side::copy), p(Session::Side::owner), c2(Session::Side::copy);
   o.publish(root, Access::readOnly);
   c1.mount();
   quiet(o, c1);
   p.publish(c1.root(), Access::readOnly);
   c2.mount();
   for (int round = 0; round < 60; ++round) {
      for (int i = 0, n = static_cast<int>(1 + w.pick(5)); i < n; ++i) w.change(*root);
      w.deliver(o, c1);
      w.deliver(p, c2);
   }
   for (int i = 0; i < 3; ++i) {
      quiet(o, c1);
      quiet(p, c2);
   }
   same(*root, c1);
   sameIds(*root, o, c1);
   same(*root, c2);
   for (Session const* s : {&o, &c1, &p, &c2}) clearPeers(*s);
   clearPeers(root.ptr());
   w.unlink();
}

// A writable copy; the ends take turns once the link is quiet.
void writable(World& w) {
   auto root = seedSystem(w);
   Session o(Session::Side::owner), c(Session::Side::copy);
   o.publish(root, Access::readWrite);
   c.mount();
   quiet(o, c);
   for (int turn = 0; turn < 20; ++turn) {
      Inv::ModularSystem& side = turn % 2 ? *systemOf(c) : *root;
      for (int i = 0, n = static_cast<int>(1 + w.pick(6)); i < n; ++i) w.change(side);
      for (int i = 0, n = static_cast<int>(w.pick(4)); i < n; ++i) w.deliver(o, c);
      quiet(o, c);
      same(*root, c);
      sameIds(*root, o, c);
   }
   clearPeers(o);
   clearPeers(c);
   clearPeers(root.ptr());
   w.unlink();
}

// Reactors on a writable copy that answer what arrives with changes of their
// own, to attributes the owner's changes never touch: a card's model name and
// managing cell, and a power bus on a cardplane.
class Answers {
public:
   void attach(Inv::ModularSystem& copy) {
      if (system_) return;
      system_ = Zef::create<OnSystem>(*this);
      system_->isRegisteredNotifieeIs(true);
      system_->notifierIs(Zef::Ptr<Inv::ModularSystem>(&copy));
      system_->isWeakReferenceIs(true);
      system_->onChassis();
   }
   ~Answers() {
      if (system_) system_->notifierIs(nullptr);
      if (chassis_) chassis_->notifierIs(nullptr);
   }

private:
   struct OnChassis final : Inv::Chassis::Notifiee {
      void onCardplane() override {
         if (auto plane = notifier()->cardplane()) plane->powerSmbusIs(Zef::Name("answer"))->speedIs(7);
      }
   };
   struct OnSystem final : Inv::ModularSystem::Notifiee {
      explicit OnSystem(Answers& a) : answers(a) {}
      void onCard(Inv::SlotId slot) override {
         if (auto card = notifier()->card(slot)) {
            card->modelNameIs(Zef::String8(std::string_view("answer" + std::to_string(slot.value()))));
            card->managingCellIdIs(4242);
         }
      }
      void onChassis() override {
         if (answers.chassis_) answers.chassis_->notifierIs(nullptr);
         answers.chassis_ = nullptr;
         auto chassis = notifier()->chassis();
         if (!chassis) return;
         answers.chassis_ = Zef::create<OnChassis>();
         answers.chassis_->isRegisteredNotifieeIs(true);
         answers.chassis_->notifierIs(chassis);
         answers.chassis_->isWeakReferenceIs(true);  // a replaced chassis goes as it does at the owner
         answers.chassis_->onCardplane();
      }
      Answers& answers;
   };
   Zef::Ptr<OnSystem> system_;
   Zef::Ptr<OnChassis> chassis_;
};

// A writable copy whose reactors answer while the owner goes on changing its
// tree: from a fresh mount, or remounting an earlier copy.
void answering(World& w) {
   auto root = seedSystem(w);
   Zef::Ptr<Zef::Entity> old;
   if (w.chance(40)) {
      Session o(Session::Side::owner), c(Session::Side::copy);
      o.publish(root, Access::readOnly);
      c.mount();
      quiet(o, c);
      old = c.root();
      for (int i = 0; i < 5; ++i) w.change(*root);
   }
   Session o(Session::Side::owner), c(Session::Side::copy);
   o.publish(root, Access::readWrite);
   c.mount(old);
   Answers answers;
   if (old) answers.attach(dynamic_cast<Inv::ModularSystem&>(*old));
   for (int round = 0; round < 60; ++round) {
      for (int i = 0, n = static_cast<int>(w.pick(4)); i < n; ++i) w.change(*root);
      if (w.chance(10)) w.limits(o);
      w.deliver(o, c);
      if (auto* copy = systemOf(c)) answers.attach(*copy);
   }
   quiet(o, c);
   same(*root, c);
   sameIds(*root, o, c);
   require(!o.wantsWrite() && !c.wantsWrite(), "a flow-out is left");
   clearPeers(o);
   clearPeers(c);
   clearPeers(root.ptr());
   w.unlink();
}

// A writable copy and its owner change the tree at once, with bytes on
// their way both ways: both end with the owner's tree.
void racing(World& w) {
   auto root = seedSystem(w);
   Session o(Session::Side::owner), c(Session::Side::copy);
   o.publish(root, Access::readWrite);
   c.mount();
   quiet(o, c);
   Ledger ledger(o, c);
   w.heardBy(&ledger);
   for (int round = 0; round < 60; ++round) {
      ledger.program([&] {
         for (int i = 0, n = static_cast<int>(w.pick(4)); i < n; ++i) w.change(*root);
         for (int i = 0, n = static_cast<int>(w.pick(4)); i < n; ++i) w.change(*systemOf(c));
      });
      if (w.chance(10)) w.limits(o);
      if (w.chance(10)) w.limits(c);
      w.deliver(o, c);
   }
   quiet(o, c, ledger);
   same(*root, c);
   sameIds(*root, o, c);
   require(!o.wantsWrite() && !c.wantsWrite(), "a flow-out is left");
   ledger.keeps();
   ledger.staysBound([&] { quiet(o, c, ledger); });
   w.heardBy(nullptr);
   clearPeers(o);
   clearPeers(c);
   clearPeers(root.ptr());
   w.unlink();
}

// Two writable copies of one owner, the first relaying its copy to a third,
// writable too: every end writes while bytes are on their way, and every
// copy ends with the owner's tree.
void racingMany(World& w) {
   auto root = seedSystem(w);
   Session o1(Session::Side::owner), c1(Session::Side::copy), o2(Session::Side::owner),
       c2(Session::Side::copy), p(Session::Side::owner), c3(Session::Side::copy);
   o1.publish(root, Access::readWrite);
   o2.publish(root, Access::readWrite);
   c1.mount();
   c2.mount();
   quiet(o1, c1);
   quiet(o2, c2);
   p.publish(c1.root(), Access::readWrite);
   c3.mount();
   quiet(p, c3);
   std::vector<std::pair<Session*, Session*>> const links{{&o1, &c1}, {&o2, &c2}, {&p, &c3}};
   for (int round = 0; round < 60; ++round) {
      for (Inv::ModularSystem* end : {root.ptr(), systemOf(c1), systemOf(c2), systemOf(c3)}) {
         if (w.chance(50)) w.change(*end);
      }
      for (auto [a, b] : links) {
         if (w.chance(70)) w.deliver(*a, *b);
      }
   }
   // A relay passes on what it applies, and what goes back again, one link
   // at a time: every link goes quiet within a few rounds of all of them.
   for (int i = 0; i < 16; ++i) {
      bool busy = false;
      for (auto [a, b] : links) busy |= a->wantsWrite() || b->wantsWrite();
      if (i >= 4 && !busy) break;
      for (auto [a, b] : links) quiet(*a, *b);
   }
   same(*root, c1);
   sameIds(*root, o1, c1);
   same(*root, c2);
   sameIds(*root, o2, c2);
   same(*root, c3);
   for (auto [a, b] : links) require(!a->wantsWrite() && !b->wantsWrite(), "a flow-out is left");
   for (Session const* s : {&o1, &c1, &o2, &c2, &p, &c3}) clearPeers(*s);
   clearPeers(root.ptr());
   w.unlink();
}

// ---- Races: the family every seed runs a scenario of after its first.

// A tree for races: some cards with components and directories below them.
Zef::Ptr<Inv::ModularSystem> raceSystem(World& w) {
   auto root = seedSystem(w);
   for (std::uint32_t b = 1; b <= 4; ++b) World::remade(*root, b);
   return root;
}

// Runs a stretch of the programs, heard by the ledger when there is one.
template <class F>
void programs(std::optional<Ledger>& ledger, F&& f) {
   if (ledger) {
      ledger->program(f);
   } else {
      f();
   }
}

// What each end's program does in a round of a race: a change drawn for
// both ends, or one of its own; and now and then one of the first family's.
void raceRound(World& w, Inv::ModularSystem& owner, Inv::ModularSystem& copy) {
   if (w.chance(35)) {
      World::Program const both = w.raceChange();
      both(owner);
      both(copy);
      return;
   }
   for (Inv::ModularSystem* end : {&owner, &copy}) {
      if (w.chance(50)) w.raceChange()(*end);
      if (w.chance(15)) w.change(*end);
   }
}

// A writable copy and its owner, both with the smallest output, race at
// once while bytes move a few at a time or many, or stall.
void racingSmall(World& w) {
   auto root = raceSystem(w);
   Session o(Session::Side::owner), c(Session::Side::copy);
   o.publish(root, Access::readWrite);
   c.mount();
   quiet(o, c);
   o.softLimitIs(1);
   c.softLimitIs(1);
   // Each end's program holds a slot and a card, which the other end may
   // take out of the tree or replace, and later names them and writes into
   // them: what it holds may have left its own tree meanwhile.
   struct Held {
      Zef::Ptr<Inv::CardSlotDesc> slot;
      Zef::Ptr<Inv::Card> card;
   } held[2];
   // What each end's program writes in a round, heard by the ledger.
   Ledger ledger(o, c);
   w.heardBy(&ledger);
   auto programs = [&] {
      raceRound(w, *root, *systemOf(c));
      for (int end = 0; end < 2; ++end) {
         Inv::ModularSystem* s = end == 0 ? root.ptr() : systemOf(c);
         Held& h = held[end];
         if (!s) continue;
         if (w.chance(10) && s->chassis()) h.slot = s->chassis()->cardSlotIs(1 + w.pick(8));
         if (w.chance(10)) h.card = s->cardIs(1 + w.pick(12));
         if (w.chance(10) && h.slot) {
            if (auto card = s->card(1 + w.pick(12))) card->slotDescIs(h.slot);
         }
         if (w.chance(10) && h.card && s->chassis())
            s->chassis()->componentIs(Zef::Name("comp0"), nullptr)->entityPtrIs(Zef::Name("held"), h.card);
         if (w.chance(10) && h.slot) {
            h.slot->descriptionIs(w.text());
            h.slot->slotTypeIs(w.text());
         }
         if (w.chance(5) && h.card) h.card->cardTypeIs(w.text());
      }
   };
   for (int round = 0; round < 30; ++round) {
      ledger.program(programs);
      for (int i = 0, n = static_cast<int>(w.pick(4)); i < n; ++i) w.deliver(o, c);
   }
   held[0] = held[1] = {};
   quiet(o, c, ledger);
   same(*root, c, false);
   sameIds(*root, o, c);
   require(!o.wantsWrite() && !c.wantsWrite(), "a flow-out is left");
   ledger.keeps();
   ledger.staysBound([&] { quiet(o, c, ledger); });
   w.heardBy(nullptr);
   w.unlink();
   for (Session const* s : {&o, &c}) clearReferences(*s);
   Fuzz::clearReferences(root);
}

// A collection of hundreds or thousands of members that the owner, and at
// times the copy, owes whole after a burst while the other end reads
// nothing, with member writes at both ends racing the transfer. A ledger
// hears the programs.
void wholeTransfers(World& w) {
   auto root = raceSystem(w);
   std::uint32_t const members = w.chance(15) ? 1000 + w.pick(2000) : 100 + w.pick(300);
   for (std::uint32_t i = 0; i < members; ++i)
      root->portRoleIs(Zef::String8(std::string_view("m" + std::to_string(i))), Zef::String8("owner"));
   Session o(Session::Side::owner), c(Session::Side::copy);
   o.publish(root, Access::readWrite);
   c.mount();
   quiet(o, c);
   if (w.chance(50)) o.softLimitIs(1);
   if (w.chance(50)) c.softLimitIs(1);
   // Writes to members the walk meets first, or last, or anywhere.
   auto memberWrites = [&](Inv::ModularSystem& s, char const* value) {
      std::vector<Zef::String8> keys;
      for (auto it = s.portRoleIter(); it; it.advance()) keys.push_back(it->key());
      if (keys.empty()) return;
      for (int i = 0, n = static_cast<int>(1 + w.pick(4)); i < n; ++i) {
         std::size_t const at = w.chance(40)   ? w.pick(3)
                                : w.chance(30) ? keys.size() - 1 - w.pick(3)
                                               : w.pick(static_cast<std::uint32_t>(keys.size()));
         Zef::String8 const& key = keys[std::min(at, keys.size() - 1)];
         if (w.chance(80)) {
            s.portRoleIs(key, Zef::String8(value));
         } else {
            s.portRoleDel(key);
         }
      }
   };
   // More new members written and removed than the collection can owe one by one.
   auto owesWhole = [&](Inv::ModularSystem& s, char const* prefix) {
      std::size_t size = 0;
      for (auto it = s.portRoleIter(); it; it.advance()) ++size;
      std::size_t const n = 2 * size + Zef::NboAttrLog::owedKeySlack + 1 + w.pick(20);
      for (std::size_t i = 0; i < n; ++i)
         s.portRoleIs(Zef::String8(std::string_view(prefix + std::to_string(i))), Zef::String8("burst"));
      for (std::size_t i = 0; i < n; ++i)
         s.portRoleDel(Zef::String8(std::string_view(prefix + std::to_string(i))));
   };
   std::optional<Ledger> ledger(std::in_place, o, c);
   w.heardBy(&*ledger);
   for (int round = 0; round < 8; ++round) {
      programs(ledger, [&] {
         Inv::ModularSystem& copy = *systemOf(c);
         if (w.chance(40)) memberWrites(copy, "copy");
         if (w.chance(50)) owesWhole(*root, "o");
         if (w.chance(20)) owesWhole(copy, "c");
         if (w.chance(60)) memberWrites(copy, "copy");
         if (w.chance(40)) memberWrites(*root, "owner");
         if (w.chance(20)) raceRound(w, *root, copy);
      });
      for (int i = 0, n = static_cast<int>(w.pick(6)); i < n; ++i) w.deliver(o, c);
   }
   quiet(o, c, *ledger);
   same(*root, c, false);
   sameIds(*root, o, c);
   require(!o.wantsWrite() && !c.wantsWrite(), "a flow-out is left");
   ledger->keeps();
   ledger->staysBound([&] { quiet(o, c, *ledger); });
   w.heardBy(nullptr);
   w.unlink();
   for (Session const* s : {&o, &c}) clearReferences(*s);
   Fuzz::clearReferences(root);
}

// Entities taken out of the tree and named: a directory or a card slot that
// both ends take out and name; a chain p/x/y whose top the copy takes out,
// naming p/x/y, p/x and p, while the owner writes into what it holds of it; a
// crossed chain, the owner taking p/x out while the copy takes p out and
// names p/x and p; a directory the owner makes with entries, which the copy
// takes out and names; a large directory (thousands of entries) that the copy
// takes out and names while it is arriving, between deliveries or in a
// reactor that hears it arrive. Both ends write into what they hold
// meanwhile, bytes moving at random, at times with the smallest room and at
// most 2 KB at a time. Whatever either program wrote alone must be kept at
// both ends, and whatever a program named must stay one entity at both.
void takenOut(World& w) {
   auto root = raceSystem(w);
   if (!root->chassis()) root->chassisIs(Zef::Name("chassis0"));
   std::uint32_t const b = 1 + w.pick(4), slotId = 1 + w.pick(6);
   // The chain below card b's component, the directory that names, and the slot.
   auto const chainOf = [b](Inv::ModularSystem& s) {
      std::vector<Zef::Ptr<Zef::Dir>> chain;  // p, p/x, p/x/y; null where it is gone
      auto card = s.card(b);
      Zef::Ptr<Zef::Dir> d =
          card && card->component() ? card->component()->subdir(Zef::Name("sub1")) : nullptr;
      for (char const* below : {"sub0", "y", ""}) {
         chain.push_back(d);
         d = d && *below ? d->subdir(Zef::Name(below)) : nullptr;
      }
      return chain;
   };
   auto const namer = [](Inv::ModularSystem& s) -> Zef::Ptr<Zef::Dir> {
      return s.chassis() ? Zef::Ptr<Zef::Dir>(s.chassis()->componentIs(Zef::Name("names"), nullptr))
                         : nullptr;
   };
   {
      auto p = root->card(b)->component()->subdir(Zef::Name("sub1"));
      auto y = p->subdir(Zef::Name("sub0"))->subdirIs(Zef::Name("y"));
      for (auto const& d : chainOf(*root))
         d->entryIs(Zef::Name("a"), Zef::String8(std::string_view(d->name().stdString())));
      root->chassis()->cardSlotIs(slotId)->descriptionIs(Zef::String8("slot"));
      namer(*root);
   }
   Session o(Session::Side::owner), c(Session::Side::copy);
   o.publish(root, Access::readWrite);
   c.mount();
   quiet(o, c);
   bool const smallest = w.chance(40);
   if (smallest) {
      o.softLimitIs(1);
      c.softLimitIs(1);
      w.deliveryCap(2048);
   }
   Ledger ledger(o, c);
   w.heardBy(&ledger);
   // What each end's program holds: directories (and a slot) it writes into.
   struct Held {
      std::vector<Zef::Ptr<Zef::Dir>> dirs;
      Zef::Ptr<Inv::CardSlotDesc> slot;
   } held[2];
   for (int end = 0; end < 2; ++end) {
      Inv::ModularSystem& s = end == 0 ? *root : *systemOf(c);
      held[end].dirs = chainOf(s);
      held[end].slot = s.chassis()->cardSlot(slotId);
   }
   using Step = std::function<void(Inv::ModularSystem&, Held&)>;
   std::vector<Step> steps[2];
   auto const takesOutAndNames = [&](int end, std::size_t top, std::vector<std::size_t> named) {
      steps[end].push_back([=, &chainOf, &namer](Inv::ModularSystem& s, Held& h) {
         auto chain = chainOf(s);
         auto d = chain[top];
         if (!d) return;
         Zef::Ptr<Zef::Entity> parent = d->parent();
         if (auto* above = dynamic_cast<Zef::Dir*>(parent.ptr())) above->subdirDel(d->name());
         auto names = namer(s);
         if (!names) return;
         for (std::size_t i : named) {
            if (chain[i])
               names->entityPtrIs(Zef::Name(std::string_view(std::string(end == 0 ? "owner " : "copy ") +
                                                             "#" + std::to_string(i))),
                                  chain[i]);
         }
         h.dirs = chain;
      });
   };
   Zef::Ptr<Zef::Dir> big[2];  // the large directory, at each end once it is there
   bool bigRace = false, reactor = false;
   std::uint32_t bigAt = 0;  // the round in which the owner makes it
   switch (w.chance(10) ? 5 : w.pick(5)) {
      case 0:  // both ends take p out and name it
         takesOutAndNames(0, 0, {0});
         takesOutAndNames(1, 0, {0});
         break;
      case 1:  // both ends take the slot out and name it
         for (int end = 0; end < 2; ++end) {
            steps[end].push_back([=, &namer](Inv::ModularSystem& s, Held& h) {
               if (!s.chassis()) return;
               h.slot = s.chassis()->cardSlotDel(slotId);
               if (!h.slot) return;
               if (end == 0) {
                  if (auto card = s.card(b)) card->slotDescIs(h.slot);
               } else if (auto names = namer(s)) {
                  names->entityPtrIs(Zef::Name("copy slot"), h.slot);
               }
            });
         }
         break;
      case 2:  // the copy takes p out and names p/x/y, p/x and p; the owner writes below
         takesOutAndNames(1, 0, {2, 1, 0});
         break;
      case 3:  // crossed: the owner takes p/x out (naming it or not), the copy takes p out and names p/x and
               // p
         takesOutAndNames(0, 1, w.chance(50) ? std::vector<std::size_t>{1} : std::vector<std::size_t>{});
         takesOutAndNames(1, 0, {1, 0});
         break;
      case 4:  // the owner makes q with entries; the copy takes it out and names it
         steps[0].push_back([b](Inv::ModularSystem& s, Held& h) {
            auto card = s.card(b);
            if (!card || !card->component()) return;
            auto q = card->component()->subdirIs(Zef::Name("q"));
            for (int i = 0; i < 3; ++i)
               q->entryIs(Zef::Name(std::string_view("q" + std::to_string(i))), Zef::String8("owner"));
            h.dirs.push_back(q);
         });
         steps[1].push_back([](Inv::ModularSystem&, Held&) {});  // a round later, at the soonest
         steps[1].push_back([b, &namer](Inv::ModularSystem& s, Held& h) {
            auto card = s.card(b);
            if (!card || !card->component()) return;
            auto q = card->component()->subdirDel(Zef::Name("q"));
            if (!q) return;
            if (auto names = namer(s)) names->entityPtrIs(Zef::Name("q"), q);
            h.dirs.push_back(q);
         });
         break;
      default:  // a large directory that the copy takes out and names while it arrives
         bigRace = true;
         reactor = w.chance(50);
         bigAt = w.pick(3);
         break;
   }
   std::uint32_t const bigEntries = 1000 + w.pick(2000);
   std::uint32_t const bigTaken = bigAt + 1 + w.pick(2);  // when the copy's program looks for it
   // The copy's reactor on card b's component, which takes the large
   // directory out and names it as soon as it arrives.
   struct OnBig final : Zef::Dir::Notifiee {
      std::function<void(Zef::Dir&)> taken;
      void onSubdir(Zef::Name name) override {
         if (name != Zef::Name("big")) return;
         if (auto d = notifier()) taken(*d);
      }
   };
   Zef::Ptr<OnBig> onBig;
   auto const takeBig = [&](Zef::Dir& comp) {
      Zef::Ptr<Zef::Dir> const d = comp.subdir(Zef::Name("big"));
      if (!d || big[1]) return;
      comp.subdirDel(Zef::Name("big"));
      if (auto names = namer(*systemOf(c))) names->entityPtrIs(Zef::Name("big"), d);
      big[1] = d;
   };
   if (bigRace && reactor) {
      onBig = Zef::create<OnBig>();
      onBig->taken = [&](Zef::Dir& comp) { ledger.program([&] { takeBig(comp); }); };
      onBig->isRegisteredNotifieeIs(true);
      onBig->notifierIs(systemOf(c)->card(b)->component());
      onBig->isWeakReferenceIs(true);
   }
   for (std::uint32_t round = 0; round < 12; ++round) {
      ledger.program([&] {
         if (bigRace && round == bigAt) {
            if (auto card = root->card(b); card && card->component()) {
               big[0] = card->component()->subdirIs(Zef::Name("big"));
               for (std::uint32_t i = 0; i < bigEntries; ++i)
                  big[0]->entryIs(Zef::Name(std::string_view("b" + std::to_string(i))),
                                  Zef::String8("owner"));
               held[0].dirs.push_back(big[0]);
            }
         }
         if (bigRace && !reactor && round >= bigTaken) {
            if (auto card = systemOf(c)->card(b); card && card->component()) takeBig(*card->component());
         }
         if (big[1] && std::find(held[1].dirs.begin(), held[1].dirs.end(), big[1]) == held[1].dirs.end())
            held[1].dirs.push_back(big[1]);
         for (int end = 0; end < 2; ++end) {
            Inv::ModularSystem& s = end == 0 ? *root : *systemOf(c);
            Held& h = held[end];
            if (!steps[end].empty() && w.chance(50)) {
               steps[end].front()(s, h);
               steps[end].erase(steps[end].begin());
            }
            // A write into what it holds, at keys the other end may write too.
            if (w.chance(60) && !h.dirs.empty()) {
               if (auto d = h.dirs[w.pick(static_cast<std::uint32_t>(h.dirs.size()))])
                  d->entryIs(Zef::Name(std::string_view("e" + std::to_string(w.pick(4)))),
                             Zef::String8(std::string_view(std::string(end == 0 ? "owner " : "copy ") +
                                                           std::to_string(round))));
            }
            if (w.chance(20) && h.slot) {
               if (end == 0) {
                  h.slot->descriptionIs(Zef::String8(std::string_view("owner " + std::to_string(round))));
               } else {
                  h.slot->slotTypeIs(Zef::String8(std::string_view("copy " + std::to_string(round))));
               }
            }
         }
      });
      for (int i = 0, n = static_cast<int>(1 + w.pick(4)); i < n; ++i) w.deliver(o, c);
   }
   quiet(o, c, ledger);
   same(*root, c, false);
   sameIds(*root, o, c);
   require(!o.wantsWrite() && !c.wantsWrite(), "a flow-out is left");
   ledger.keeps();
   ledger.staysBound([&] { quiet(o, c, ledger); });
   if (onBig) onBig->notifierIs(nullptr);
   w.heardBy(nullptr);
   w.deliveryCap(0);
   held[0] = held[1] = {};
   big[0] = big[1] = nullptr;
   w.unlink();
   for (Session const* s : {&o, &c}) clearReferences(*s);
   Fuzz::clearReferences(root);
}

// A read-only copy whose program edits its own tree (removes the owner's
// members, names what it made and what the owner never sent) while the
// owner changes its tree, at times in bursts it sends whole. The copy sends
// nothing but its greeting and the frame that says it is synced, the owner
// never ends the link, and a remount brings the copy up to date.
void readOnlyEdits(World& w) {
   auto root = raceSystem(w);
   for (int i = 0; i < 4; ++i) w.directory(*root);
   Session o(Session::Side::owner), c(Session::Side::copy);
   o.publish(root, Access::readOnly);
   c.mount();
   if (w.chance(50)) o.softLimitIs(1);
   FrameKinds kinds;
   auto watch = [&](char const* data, std::size_t n) {
      kinds.feed(data, n, [](Zef::NboAttrLog::Kind k) {
         using Zef::NboAttrLog::Kind;
         if (k != Kind::greeting && k != Kind::synced)
            throw Failure{"a read-only copy sent a frame of kind " + std::to_string(static_cast<int>(k))};
      });
   };
   for (int i = 0; i < 4 && !c.synced(); ++i) w.deliver(o, c, watch);
   for (int round = 0; round < 30; ++round) {
      for (int i = 0, n = static_cast<int>(w.pick(3)); i < n; ++i) w.change(*root);
      if (w.chance(30)) w.raceChange()(*root);
      if (w.chance(15)) World::burst(*root, 60 + w.pick(201), 1);  // cards made and removed: sent whole
      if (auto* copy = systemOf(c); copy && c.synced()) {
         if (w.chance(40)) copy->cardDel(1 + w.pick(12));
         if (w.chance(40)) w.raceChange()(*copy);
         if (w.chance(30)) w.change(*copy);
         if (w.chance(20)) w.directory(*copy);
      }
      for (int i = 0, n = static_cast<int>(w.pick(4)); i < n; ++i) w.deliver(o, c, watch);
   }
   for (int step = 0; o.wantsWrite() || c.wantsWrite(); ++step) {
      require(step < 200000, "the link does not go quiet");
      w.deliver(o, c, watch);
   }
   require(o.error().empty(), "owner: " + o.error());
   require(c.error().empty(), "copy: " + c.error());
   Zef::Ptr<Zef::Entity> const old = c.root();
   for (Session const* s : {&o, &c}) clearReferences(*s);
   w.unlink();
   o.close();
   c.close();
   Session o2(Session::Side::owner), c2(Session::Side::copy);
   o2.publish(root, Access::readOnly);
   c2.mount(old);
   quiet(o2, c2);
   same(*root, c2, false);
   sameIds(*root, o2, c2);
   for (Session const* s : {&o2, &c2}) clearReferences(*s);
   Fuzz::clearReferences(root);
}

// The description of a system whose directories may name entities that left
// the tree: such a target is shown by itself, without the entities above it.
// Those live at each end as long as what holds them there, and the directories
// that components were made for, which hold theirs, stay with each end.
std::string treeOfDirectories(Inv::ModularSystem const& s) {
   std::istringstream lines(withoutMadeFor(describe(s)));
   std::string out;
   for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string shown(line.substr(0, line.find_first_not_of(' ')));
      for (std::string word; words >> word;) {
         bool const outside =
             word.find('/') != std::string::npos && !word.starts_with("Inventory::ModularSystem:");
         shown += (outside ? word.substr(word.rfind('/') + 1) : word) + " ";
      }
      out += shown + "\n";
   }
   return out;
}

// A writable copy, and a copy of that copy, of a system whose directories name
// each other, themselves and their members, hold long keys and the largest
// pairs of texts. The owner writes while the bytes move at random, and so does
// the copy, at once or in turns.
void directories(World& w) {
   auto root = seedSystem(w);
   for (int i = 0; i < 8; ++i) w.directory(*root);
   Session o(Session::Side::owner), c(Session::Side::copy), p(Session::Side::owner), c2(Session::Side::copy);
   o.publish(root, Access::readWrite);
   c.mount();
   // Half the seeds write at both ends at once, bytes on their way both ways;
   // the others let the copy write in turns, once the link is quiet.
   bool const atOnce = w.chance(50);
   for (int turn = 0; turn < 24; ++turn) {
      bool const copyTurn = atOnce ? turn == 0 : turn % 4 == 3;
      if (copyTurn) {
         quiet(o, c);
         if (!p.root()) {
            p.publish(c.root(), Access::readOnly);
            c2.mount();
         }
      }
      std::vector<Inv::ModularSystem*> sides{copyTurn ? systemOf(c) : root.ptr()};
      if (atOnce && turn > 0) sides.push_back(systemOf(c));
      for (Inv::ModularSystem* side : sides) {
         for (int i = 0, n = static_cast<int>(1 + w.pick(4)); i < n; ++i) {
            if (w.chance(85)) {
               w.directory(*side);
            } else {
               w.change(*side);
            }
         }
      }
      if (w.chance(10)) w.limits(o);
      for (int i = 0, n = static_cast<int>(w.pick(4)); i < n; ++i) {
         w.deliver(o, c);
         if (p.root()) w.deliver(p, c2);
      }
      if (copyTurn) quiet(o, c);
      for (Session const* s : {&c, &c2}) w.watchDirectories(systemOf(*s));
   }
   quiet(o, c);
   if (!p.root()) {
      p.publish(c.root(), Access::readOnly);
      c2.mount();
   }
   for (int i = 0; i < 3; ++i) {
      quiet(o, c);
      quiet(p, c2);
   }
   auto sameDirectories = [&](Session const& copy) {
      require(copy.synced() && systemOf(copy), "the copy is not synced");
      std::string const a = treeOfDirectories(*root), b = treeOfDirectories(*systemOf(copy));
      if (a != b) throw Failure{"trees differ\n" + differences(a, b)};
   };
   sameDirectories(c);
   sameDirectories(c2);
   require(!o.wantsWrite() && !c.wantsWrite() && !p.wantsWrite(), "a flow-out is left");
   // Unlinked at every end, and the deaths that follow delivered.
   // Unlinked at every end, following references into what left the trees,
   // and every directory each session knows (an end may hold a copy of the
   // peer's entity that went out again as its own, keeping what its original
   // named), and what that sends delivered.
   w.unlink();
   for (Session const* s : {&o, &c, &p, &c2}) {
      Fuzz::clearReferences(s->root());
      for (Zef::Ptr<Zef::Entity> const& e : s->entities())
         if (auto* d = dynamic_cast<Zef::Dir*>(e.ptr())) World::unlinkDirectory(*d);
   }
   for (int i = 0; i < 2; ++i) {
      quiet(o, c);
      quiet(p, c2);
   }
   for (Session const* s : {&o, &c, &p, &c2}) clearPeers(*s);
   clearPeers(root.ptr());
}

// Each seed runs one scenario of the first family, then one of the races.
bool runSeed(std::uint32_t seed) {
   char const* scenario = "";
   try {
      World w(seed);
      switch (seed % 8) {
         case 0:
            onePeer(w);
            break;
         case 1:
            twoPeers(w);
            break;
         case 2:
            relay(w);
            break;
         case 3:
            writable(w);
            break;
         case 5:
            scenario = "both ends at once: ";
            racing(w);
            break;
         case 6:
            racingMany(w);
            break;
         case 7:
            directories(w);
            break;
         default:
            answering(w);
            break;
      }
      // Entities taken out and named, on a sample of the seeds.
      if (seed % 16 == 2) {
         scenario = "taken out and named: ";
         World t(seed ^ 0x2545f491u);
         takenOut(t);
      }
      World r(seed ^ 0x5bd1e995u);
      switch (seed % 3) {
         case 0:
            scenario = "racing at the smallest room: ";
            racingSmall(r);
            break;
         case 1:
            scenario = "whole transfers: ";
            wholeTransfers(r);
            break;
         default:
            scenario = "a read-only copy that edits: ";
            readOnlyEdits(r);
            break;
      }
      return true;
   } catch (Failure const& f) {
      std::printf("seed %u: %s%s\n", seed, scenario, f.what.c_str());
   } catch (std::exception const& e) {
      std::printf("seed %u: %sexception: %s\n", seed, scenario, e.what());
   }
   return false;
}

}  // namespace

int main(int argc, char** argv) {
   std::uint32_t const first = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1;
   std::uint32_t const count =
       argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 100;
   std::uint32_t const most = argc > 3 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 5;
   return Soak::runCases("soak", "seed", first, count, runSeed, most);
}
