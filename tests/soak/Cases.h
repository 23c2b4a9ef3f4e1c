#pragma once

// What the seeded simulation and the schedule enumeration share: their
// failures, the checks at the end of a case, an honest program's teardown,
// and a runner that gives every case a clean process, so that a crash, a
// hang or memory left unreachable is reported for its own case alone.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <Zef/genericif/EntityIf.h>
#include <Zef/genericif/GenericIf.h>
#include <Zef/genericif/Value.h>
#include <Zef/type/Schema.h>

#include "../../fuzz/Streams.h"
#include "../Inventory/attrlog/Mirror.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define SOAK_CHECKS_LEAKS 1
#endif

namespace Soak {

using Zef::NboAttrLog::Session;
namespace Inv = Inventory;

struct Failure {
   std::string what;
};

inline void require(bool ok, std::string const& what) {
   if (!ok) throw Failure{what};
}

inline Inv::ModularSystem* systemOf(Session const& s) {
   return dynamic_cast<Inv::ModularSystem*>(s.root().ptr());
}

inline void quiet(Session& a, Session& b) {
   int const steps = MirrorTest::exchange(a, b, 1 << 20, 200000);
   require(steps < 200000, "the link does not go quiet");
}

// The lines of two descriptions that the other lacks, a few of each.
inline std::string differences(std::string const& owner, std::string const& copy) {
   auto linesOf = [](std::string const& text) {
      std::multiset<std::string> all;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);) all.insert(line);
      return all;
   };
   std::multiset<std::string> const a = linesOf(owner), b = linesOf(copy);
   std::string out;
   for (auto [side, from, other] : {std::tuple{"owner", &a, &b}, std::tuple{"copy ", &b, &a}}) {
      std::vector<std::string> only;
      std::set_difference(from->begin(), from->end(), other->begin(), other->end(), std::back_inserter(only));
      for (std::size_t i = 0; i < only.size() && i < 6; ++i)
         out += std::string(side) + " has:" + only[i] + "\n";
      if (only.size() > 6) out += std::string(side) + " has " + std::to_string(only.size() - 6) + " more\n";
   }
   return out;
}

// Whether the copy's tree equals the owner's; with `madeFor` false, the
// directories that components were made for are left out (they travel only in
// a component's first message).
inline void same(Inv::ModularSystem const& a, Session const& copy, bool madeFor = true) {
   require(copy.synced(), "the copy is not synced");
   auto* c = systemOf(copy);
   require(c, "no copy");
   std::string da = MirrorTest::describe(a), dc = MirrorTest::describe(*c);
   if (!madeFor) {
      da = MirrorTest::withoutMadeFor(da);
      dc = MirrorTest::withoutMadeFor(dc);
   }
   if (da != dc) throw Failure{"trees differ\n" + differences(da, dc)};
}

// Each entity outside both trees that the two ends hold under one id holds
// the same at both: what one end wrote into it reached the other.
inline void sameApart(Session const& owner, Session const& copy) {
   auto apart = [](Session const& s) {
      std::map<Zef::NboAttrLog::EntityId, Zef::Ptr<Zef::Entity>> tops;
      for (Zef::Ptr<Zef::Entity> const& e : s.entities())
         if (!e->parent() && e != s.root()) tops.emplace(s.entityId(*e), e);
      return tops;
   };
   auto describeOn = [](Session const& s, Zef::Entity const& e) {
      MirrorTest::Describer d([&s](Zef::Entity const& x) { return std::to_string(s.entityId(x)); });
      d.entity(e);
      return MirrorTest::withoutMadeFor(d.text());
   };
   auto const atCopy = apart(copy);
   for (auto const& [id, e] : apart(owner)) {
      auto const other = atCopy.find(id);
      if (other == atCopy.end()) continue;
      std::string const da = describeOn(owner, *e);
      std::string const dc = describeOn(copy, *other->second);
      if (da != dc) throw Failure{"an entity held apart differs at the ends\n" + differences(da, dc)};
   }
}

// The owner's tree and its copy's, as `same` holds them equal, whose
// references name one entity at both ends: the same id on their link, and
// whose entities outside both trees agree too. Equal paths alone miss an
// entity outside both trees that one end holds twice.
inline void sameIds(Inv::ModularSystem const& a, Session const& owner, Session const& copy) {
   auto* c = systemOf(copy);
   require(c, "no copy");
   auto idsOn = [](Session const& s) {
      return [&s](Zef::Entity const& e) { return std::to_string(s.entityId(e)); };
   };
   std::string const da = MirrorTest::withoutMadeFor(MirrorTest::describe(a, idsOn(owner)));
   std::string const dc = MirrorTest::withoutMadeFor(MirrorTest::describe(*c, idsOn(copy)));
   if (da != dc) throw Failure{"references name other entities\n" + differences(da, dc)};
   // A read-only copy keeps its program's own changes to itself.
   if (copy.access() == Zef::NboAttrLog::Access::readWrite) sameApart(owner, copy);
}

inline void clearPeers(Inv::ModularSystem* s) {
   if (!s || !s->chassis() || !s->chassis()->cardplane()) return;
   for (auto it = s->chassis()->cardplane()->pairedConnectorIter(); it; it.advance()) it->peerIs(nullptr);
}

// An honest program's teardown of one end: it clears the peers of every
// connector its session lists, in its tree or out of it (a connector that
// names itself and left the tree lives on by that cycle), and of those in
// its tree. A cycle its own program made in a connector that the session
// never announced, which the other end's write took out of the tree, neither
// reaches: the program that set the peers clears those it set.
inline void clearPeers(Session const& s) {
   for (Zef::Ptr<Zef::Entity> const& e : s.entities())
      if (auto* k = dynamic_cast<Inv::PairedPlaneConnector*>(e.ptr())) k->peerIs(nullptr);
   clearPeers(systemOf(s));
}

// A teardown that drops every reference an end holds: those in its tree and
// in every entity its session lists.
inline void clearReferences(Session const& s) {
   Fuzz::clearReferences(s.root());
   for (Zef::Ptr<Zef::Entity> const& e : s.entities()) Fuzz::clearReferences(e);
}

// ---- What the programs keep.
//
// Equal trees say that the ends agree, not that they kept what was written:
// two ends that both lost a program's write agree as well. A ledger hears,
// entity by entity, what each end's program writes while it runs (programs
// run between deliveries, so every change an end makes then is its
// program's), and answers, once the link is quiet, whether every attribute
// and member that one end's program wrote alone holds that program's last
// value at both ends, and whether every entity that a program named is still
// one entity at both ends.
class Ledger {
public:
   // What the ends hold when the ledger starts has arrived in full.
   Ledger(Session const& owner, Session const& copy) : sessions_{&owner, &copy} {
      for (int end = 0; end < 2; ++end) {
         for (auto const& e : sessions_[end]->entities())
            watch(end, *e).seenId = sessions_[end]->entityId(*e);
      }
   }
   ~Ledger() {
      for (End& x : ends_) {
         for (auto& [e, w] : x.watched) w.recorder->forget();
         for (auto& [k, item] : x.items) item.at->forget();
      }
   }
   Ledger(Ledger const&) = delete;
   Ledger& operator=(Ledger const&) = delete;

   // Runs a stretch of the programs, of either end or both: what they write
   // meanwhile is theirs. A reactor that a change of the link's calls may run
   // one: the stretch is then the reactor's own writes.
   template <class F>
   void program(F&& f) {
      open();
      try {
         f();
      } catch (...) {
         armed_ = false;
         throw;
      }
      close();
   }

   // Every attribute and member that one end's program wrote and the other
   // end's did not holds the writer's last value at both ends. Left out: what
   // lies in or below an entity that a program took out of its parent and no
   // program named after (it was deleted), or that both programs made at one
   // key where one end's member arrived while the other's still waited to go
   // (the entity that stood at the key there takes the arriving id and state,
   // and what that end's program wrote into it before goes),
   // what the two ends no longer hold under one id, and references to what the
   // other end's program took out and did not name after (the owner passes
   // such a reference over and sends its own value back).
   void keeps() {
      Ids const ids[2] = {Ids(*sessions_[0]), Ids(*sessions_[1])};
      Written written[2];
      Named named[2], namedByAny;
      std::map<Zef::NboAttrLog::EntityId, WrittenKey> made[2];  // children a program made, where
      for (int end = 0; end < 2; ++end) {
         for (auto const& [k, item] : ends_[end].items) {
            // Under every id its entity had when the program wrote it: the
            // other end may have applied it to the entity it knows by that id.
            for (Zef::NboAttrLog::EntityId const was : item.ids)
               written[end].emplace(was, item.attr->id(), item.keyText);
            Zef::NboAttrLog::EntityId const n = idOf(end, item.at);
            if (!n) continue;
            WrittenKey const at{n, item.attr->id(), item.keyText};
            written[end].insert(at);
            if (item.child && item.last.entity)
               if (auto const child = idOf(end, item.last.entity)) made[end].emplace(child, at);
         }
         written[end].insert(ends_[end].retired.begin(), ends_[end].retired.end());
         for (auto const& [t, seq] : ends_[end].named)
            if (auto n = idOf(end, t)) {
               named[end][n] = std::max(named[end][n], seq);
               namedByAny[n] = std::max(namedByAny[n], seq);
            }
      }
      // Every id that a child each program made was seen under. A child not
      // yet sent when the other end's child at that key arrives is kept and
      // bound to the arriving id, and takes the other end's state: one
      // entity, the other end's child at both ends. What the program whose
      // child took the other end's id wrote into it may go; what the other
      // program wrote into its own child may not.
      std::set<Zef::NboAttrLog::EntityId> madeIds[2];
      for (int end = 0; end < 2; ++end)
         for (auto const& [r, child] : ends_[end].madeEver) {
            madeIds[end].insert(child->ids.begin(), child->ids.end());
            if (auto const n = idOf(end, child)) madeIds[end].insert(n);
         }
      // Whether both programs made a child at the key where `e`, or an
      // entity above it, stands, and this end's took the other's id: the
      // entity, which this end's program made, was seen under an id that the
      // other end gave a child its program made. A write that the program
      // made into `e` itself once it stood under that id (`writtenAs`) is a
      // write into the one entity, and is kept.
      auto madeByBoth = [&](int end, Zef::Entity const* e, Zef::NboAttrLog::EntityId writtenAs = 0) {
         for (Zef::Entity const* const at = e; e; e = e->parent().ptr()) {
            Zef::NboAttrLog::EntityId const n = sessions_[end]->entityId(*e);
            std::set<Zef::NboAttrLog::EntityId> ids{n};
            if (auto const w = ends_[end].watched.find(e); w != ends_[end].watched.end())
               ids.insert(w->second.recorder->ids.begin(), w->second.recorder->ids.end());
            // Ids the owner gives are 1 modulo 4, the copy's 3.
            std::uint64_t const peers = end == 0 ? 3 : 1;
            for (Zef::NboAttrLog::EntityId const id : ids)
               if (id && (id & 3) == peers && madeIds[0].contains(id) && madeIds[1].contains(id) &&
                   !(e == at && id == writtenAs))
                  return true;
         }
         return false;
      };
      for (int end = 0; end < 2; ++end) {
         int const other = 1 - end;
         // By entity, so that each entity is read through one wrapper at each end.
         std::vector<Item*> all;
         all.reserve(ends_[end].items.size());
         for (auto& [k, item] : ends_[end].items) all.push_back(&item);
         std::sort(all.begin(), all.end(),
                   [](Item const* a, Item const* b) { return a->at.ptr() < b->at.ptr(); });
         Zef::Ptr<Zef::GenericIf> wrappers[2];
         for (Item* one : all) {
            Item& item = *one;
            Zef::NboAttrLog::EntityId const n = idOf(end, item.at);
            Zef::Entity const* there = n ? ids[other].find(n) : nullptr;
            if (!there || item.whole) continue;
            // The other program wrote it too, under any id the entity had.
            auto const writtenByOther = [&](Zef::NboAttrLog::EntityId id) {
               return written[other].contains({id, item.attr->id(), item.keyText}) ||
                      written[other].contains({id, item.attr->id(), std::string()});
            };
            if (writtenByOther(n) || std::any_of(item.ids.begin(), item.ids.end(), writtenByOther)) continue;
            if (!kept(end, *item.at->entity, namedByAny) || !kept(other, *there, namedByAny)) continue;
            if (madeByBoth(end, item.at->entity, item.lastId)) continue;
            Value const& want = item.last;
            if (want.entity) {
               Zef::NboAttrLog::EntityId const t = idOf(end, want.entity);
               Zef::Entity const* target = t ? ids[other].find(t) : nullptr;
               if (!target) continue;
               if (item.reference &&
                   (!kept(end, *want.entity->entity, named[end]) || !kept(other, *target, named[other]) ||
                    madeByBoth(end, want.entity->entity)))
                  continue;
            }
            for (int at : {end, other}) {
               Zef::Entity const& e = at == end ? *item.at->entity : *there;
               Value const found = read(at, e, item, &wrappers[at == end ? 0 : 1]);
               if (equal(end, want, at, found)) continue;
               // Where the other program took out, or put something else in
               // place of, what holds the value (or, for a reference, what it
               // names), and nothing named that after, the value went with it.
               if (displaced(end, item.at->entity, written[other], made[other], namedByAny) ||
                   displaced(other, there, written[other], made[other], namedByAny))
                  break;
               if (item.reference && want.entity && want.entity->alive() &&
                   displaced(end, want.entity->entity, written[other], made[other], named[other]))
                  break;
               std::string why;
               if (item.arriving)
                  why += " (written while its entity's first copy was on its way to the " +
                         std::string(sideName(end)) + ")";
               if (end == 0 && !item.keyText.empty() && copyWhole_.contains({n, item.attr->id()}))
                  why += " (the copy sent this collection whole meanwhile)";
               throw Failure{std::string(sideName(end)) + "'s program alone wrote " +
                             item.attr->name().stdString() + item.keyText + " of " +
                             MirrorTest::pathOf(item.at->entity) + " #" + std::to_string(n) + ", last " +
                             shown(end, want) + ": the " + sideName(at) + " has " + shown(at, found) + why};
            }
         }
      }
   }

   // Bytes delivered to `end` (0 the owner, 1 the copy), whatever their
   // order: what the ledger reads of them (the peer's synced frames, and a
   // copy's collections sent whole) says why a write was lost.
   void received(int end, char const* data, std::size_t n) {
      // The ids of the children the programs made, as they stand between
      // deliveries: one may be bound to another id and let go within a few.
      for (int at = 0; at < 2; ++at)
         for (auto const& [r, child] : ends_[at].madeEver)
            if (auto const id = idOf(at, child)) child->ids.insert(id);
      Frames& f = frames_[end];
      for (std::size_t i = 0; i < n; ++i) {
         if (f.at >= sizeof f.head && f.at + 1 < 4 + f.length) {  // the rest of a frame's payload
            std::size_t const skip = std::min(n - i, 4 + f.length - f.at - 1);
            f.at += skip;
            i += skip - 1;
            continue;
         }
         if (f.at < sizeof f.head) f.head[f.at] = static_cast<unsigned char>(data[i]);
         ++f.at;
         if (f.at == 4)
            f.length = (std::size_t{f.head[0]} << 24) | (f.head[1] << 16) | (f.head[2] << 8) | f.head[3];
         if (f.at < 4 || f.at != 4 + f.length) continue;
         auto const kind = static_cast<Zef::NboAttrLog::Kind>(f.head[5]);
         if (kind == Zef::NboAttrLog::Kind::synced) syncedTick_[end] = ++tick_;
         if (kind == Zef::NboAttrLog::Kind::begin && end == 0 && f.length >= 14) {
            Zef::NboAttrLog::EntityId id = 0;
            for (int b = 6; b < 14; ++b) id = (id << 8) | f.head[b];
            std::uint32_t attribute = 0;
            for (int b = 14; b < 18; ++b) attribute = (attribute << 8) | f.head[b];
            copyWhole_.emplace(id, static_cast<Zef::AttributeId>(attribute));
         }
         f.at = 0;
         f.length = 0;
      }
   }

   // Every entity that a reference a program wrote still names at that
   // program's end is bound at both ends: a fresh value written into it at
   // either end reaches the other. `quiet` lets the link go quiet.
   void staysBound(std::function<void()> const& quiet) {
      Ids const ids[2] = {Ids(*sessions_[0]), Ids(*sessions_[1])};
      std::map<Zef::NboAttrLog::EntityId, std::pair<Zef::Entity*, Zef::Entity*>> pairs;
      for (int end = 0; end < 2; ++end) {
         for (auto& [k, item] : ends_[end].items) {
            Recorder const* target = item.last.entity.ptr();
            if (!item.reference || !target || !target->alive() || !item.at->alive()) continue;
            // A reference held by what the link does not mirror (outside
            // both trees and let go, say) names nothing at the other end.
            Zef::NboAttrLog::EntityId const holder = idOf(end, item.at);
            if (!holder || !ids[1 - end].find(holder)) continue;
            if (read(end, *item.at->entity, item).entity.ptr() != target) continue;
            Zef::NboAttrLog::EntityId const n = idOf(end, item.last.entity);
            std::string const what = std::string(sideName(end)) + "'s program named " +
                                     MirrorTest::pathOf(target->entity) + " in " +
                                     item.attr->name().stdString() + item.keyText + " of " +
                                     MirrorTest::pathOf(item.at->entity);
            require(n != 0, what + ", which its end still names, but it has no id on the link");
            Zef::Entity const* there = ids[1 - end].find(n);
            require(there, what + ", bound there to #" + std::to_string(n) + ", which names nothing at the " +
                               sideName(1 - end));
            auto& pair = pairs[n];
            (end == 0 ? pair.first : pair.second) = const_cast<Zef::Entity*>(target->entity);
            (end == 0 ? pair.second : pair.first) = const_cast<Zef::Entity*>(there);
         }
      }
      for (auto const& [n, pair] : pairs) {
         fresh(*pair.first, 0, n);
         fresh(*pair.second, 1, n);
      }
      quiet();
      for (auto const& [n, pair] : pairs) {
         for (int writer = 0; writer < 2; ++writer) {
            for (int at = 0; at < 2; ++at) {
               Zef::Entity const& e = at == 0 ? *pair.first : *pair.second;
               std::string const found = freshRead(e, writer);
               if (found != freshValue(e, writer, n))
                  throw Failure{std::string("a named entity does not stay bound: the ") + sideName(writer) +
                                "'s fresh write into " + MirrorTest::pathOf(&e) + " #" + std::to_string(n) +
                                " (" + freshName(e, writer) + " '" + freshValue(e, writer, n) + "') " +
                                (at == writer ? "is gone at its own end"
                                              : "did not reach the " + std::string(sideName(at))) +
                                ", which has '" + found + "'"};
            }
         }
      }
   }

private:
   // Hears every change of one entity; holds it weakly, so that the ledger
   // keeps nothing alive that the programs and the link let go.
   struct Recorder final : Zef::Entity::NotifieeConst {
      Recorder(Ledger& l, int end, Zef::Entity const& e) : ledger(&l), end(end), entity(&e) {
         zefHearsAttributesIs(true);
         isRegisteredNotifieeIs(true);
         notifierIs(Zef::Ptr<Zef::PtrInterface const>(&e));
         isWeakReferenceIs(true);
      }
      void zefOnAttribute(Zef::AttributeId id, void const* key) override {
         if (ledger && ledger->armed_ && alive()) ledger->heard(end, *this, id, key);
      }
      bool alive() const noexcept { return zefNotifier() != nullptr && !dying(*entity); }
      void forget() {
         ledger = nullptr;
         notifierIs(nullptr);
      }
      Ledger* ledger;
      int end;
      Zef::Entity const* entity;                // valid while alive()
      std::set<Zef::NboAttrLog::EntityId> ids;  // every id it was seen under on the link
   };
   // An entity that its last reference left announces, as it goes, the
   // members it drops (it is pinned meanwhile): that is no write of a
   // program, and the entity is not to be read, nor held, any more.
   static bool dying(Zef::Entity const& e) noexcept { return (e.countWord() & Zef::CountWord::pinned) != 0; }

   struct Watched {
      Zef::Ptr<Recorder> recorder;
      Zef::Entity const* parentBefore = nullptr;  // its parent when the stretch began
      // It, or the entities above it, that its end's program took out of their
      // parents, and when: the last change of a child of its parent then.
      std::vector<std::pair<Zef::Ptr<Recorder>, std::uint64_t>> takenOutWith;
      Zef::NboAttrLog::EntityId seenId = 0;  // its id when a stretch last began
      std::uint64_t boundTick = 0;           // when that id was first seen
   };
   // A value as the ends compare it: a text form, and the entity a reference
   // or a child names, which the ends name by its id on the link.
   struct Value {
      bool present = false;
      std::string text;
      Zef::Ptr<Recorder> entity;
   };
   struct Item {
      Zef::Ptr<Recorder> at;
      Zef::ZefAttr const* attr = nullptr;
      Zef::Ptr<Zef::GenericIf const> key;
      std::string keyText;  // "[key]", or empty
      bool whole = false;   // a collection announced as a whole
      bool reference = false;
      bool child = false;     // a single child or a collection of children: a value there makes one
      Value last;             // the program's last value
      std::uint64_t seq = 0;  // when the program last wrote it, counted in writes heard at both ends
      bool arriving = false;  // its entity was the peer's, perhaps arriving still, at that write
      std::set<Zef::NboAttrLog::EntityId> ids;  // its entity's ids on the link when it was written
      Zef::NboAttrLog::EntityId lastId = 0;     // and at the program's last write
      bool heardNow = false;                    // in this stretch
   };
   using ItemKey = std::tuple<Zef::Entity const*, Zef::AttributeId, std::string>;
   struct ItemHash {
      std::size_t operator()(ItemKey const& k) const noexcept {
         return std::hash<void const*>{}(std::get<0>(k)) * 31 + std::hash<std::string>{}(std::get<2>(k)) * 7 +
                static_cast<std::size_t>(std::get<1>(k));
      }
   };
   using WrittenKey = std::tuple<Zef::NboAttrLog::EntityId, Zef::AttributeId, std::string>;
   struct WrittenHash {
      std::size_t operator()(WrittenKey const& k) const noexcept {
         return std::hash<std::uint64_t>{}(std::get<0>(k)) * 31 +
                std::hash<std::string>{}(std::get<2>(k)) * 7 + static_cast<std::size_t>(std::get<1>(k));
      }
   };
   using Written = std::unordered_set<WrittenKey, WrittenHash>;
   using Named = std::map<Zef::NboAttrLog::EntityId, std::uint64_t>;  // by id, when last named
   struct End {
      std::unordered_map<Zef::Entity const*, Watched> watched;
      std::unordered_map<ItemKey, Item, ItemHash> items;
      std::vector<Item*> heard;  // in this stretch, each once
      // What references its program wrote named, and when.
      std::vector<std::pair<Zef::Ptr<Recorder>, std::uint64_t>> named;
      // Every child its program made, whatever it wrote at that key since.
      std::unordered_map<Recorder const*, Zef::Ptr<Recorder>> madeEver;
      // What its program wrote into entities that died, whose items a new
      // entity at the same address took over.
      Written retired;
   };
   // An end's entities by their ids on the link.
   struct Ids {
      explicit Ids(Session const& s) : all(s.entities()) {
         for (auto const& e : all) byId.emplace(s.entityId(*e), e.ptr());
         if (s.root()) byId.emplace(s.entityId(*s.root()), s.root().ptr());
      }
      Zef::Entity const* find(Zef::NboAttrLog::EntityId n) const {
         auto const it = byId.find(n);
         return it == byId.end() ? nullptr : it->second;
      }
      std::vector<Zef::Ptr<Zef::Entity>> all;
      std::unordered_map<Zef::NboAttrLog::EntityId, Zef::Entity const*> byId;
   };

   static char const* sideName(int end) { return end == 0 ? "owner" : "copy"; }

   Zef::NboAttrLog::EntityId idOf(int end, Zef::Ptr<Recorder> const& r) const {
      return r && r->alive() ? sessions_[end]->entityId(*r->entity) : 0;
   }

   Watched& watch(int end, Zef::Entity const& e) {
      auto [it, added] = ends_[end].watched.try_emplace(&e);
      if (added || !it->second.recorder->alive()) {
         if (!added) it->second.recorder->forget();
         it->second = Watched{Zef::create<Recorder>(*this, end, e), e.parent().ptr(), {}};
      }
      return it->second;
   }

   void open() {
      ++tick_;
      for (int end = 0; end < 2; ++end) {
         for (auto const& e : sessions_[end]->entities()) watch(end, *e);
         if (auto const r = sessions_[end]->root()) watch(end, *r);
         auto& watched = ends_[end].watched;
         for (auto it = watched.begin(); it != watched.end();) {
            if (!it->second.recorder->alive()) {
               it->second.recorder->forget();
               it = watched.erase(it);
               continue;
            }
            it->second.parentBefore = it->first->parent().ptr();
            Zef::NboAttrLog::EntityId const id = sessions_[end]->entityId(*it->first);
            if (id) it->second.recorder->ids.insert(id);
            if (id != it->second.seenId) {
               it->second.seenId = id;
               it->second.boundTick = tick_;
            }
            ++it;
         }
      }
      opened_ = seq_;
      armed_ = true;
   }

   void close() {
      armed_ = false;
      for (int end = 0; end < 2; ++end) {
         End& x = ends_[end];
         // By entity, so that each entity is read through one wrapper.
         std::sort(x.heard.begin(), x.heard.end(),
                   [](Item const* a, Item const* b) { return a->at.ptr() < b->at.ptr(); });
         // When the children of each entity last changed in this stretch.
         std::unordered_map<Zef::Entity const*, std::uint64_t> childrenChanged;
         for (Item const* item : x.heard) {
            if (!item->reference && item->attr->valueType() && item->attr->valueType()->isEntity()) {
               std::uint64_t& when = childrenChanged[item->at->entity];
               when = std::max(when, item->seq);
            }
         }
         std::unordered_map<Zef::Entity const*, std::pair<Zef::Ptr<Recorder>, std::uint64_t>> out;
         // Only a parent that announced a change of its children lost one.
         if (!childrenChanged.empty())
            for (auto& [e, w] : x.watched) {
               if (w.parentBefore && (!w.recorder->alive() || e->parent().ptr() != w.parentBefore)) {
                  auto const when = childrenChanged.find(w.parentBefore);
                  out.emplace(e,
                              std::pair{w.recorder, when == childrenChanged.end() ? opened_ : when->second});
               }
            }
         if (!out.empty()) {
            for (auto& [e, w] : x.watched) {
               if (!w.recorder->alive()) continue;
               for (Zef::Entity const* up = e; up;) {
                  if (auto const r = out.find(up); r != out.end()) w.takenOutWith.push_back(r->second);
                  auto const a = x.watched.find(up);
                  up = a == x.watched.end() ? nullptr : a->second.parentBefore;
               }
            }
         }
         Zef::Ptr<Zef::GenericIf> wrapper;
         for (Item* item : x.heard) {
            item->heardNow = false;
            if (item->whole || !item->at->alive()) continue;
            item->last = read(end, *item->at->entity, *item, &wrapper);
            item->lastId = sessions_[end]->entityId(*item->at->entity);
            if (item->lastId) item->ids.insert(item->lastId);
            if (item->reference && item->last.entity) x.named.emplace_back(item->last.entity, item->seq);
            if (item->child && item->last.entity) {
               Recorder& child = *item->last.entity;
               x.madeEver.try_emplace(&child, item->last.entity);
               if (auto const n = idOf(end, item->last.entity)) child.ids.insert(n);
            }
         }
         x.heard.clear();
      }
   }

   Zef::ZefAttr const* attributeOf(Zef::Entity const& e, Zef::AttributeId id) {
      auto const [it, added] = attributes_.try_emplace({e.fwkType(), id}, nullptr);
      if (added) {
         for (Zef::ZefType const* t = e.fwkType(); t && !it->second; t = t->base())
            it->second = t->attribute(id);
      }
      return it->second;
   }
   // A directory's compatibility entries, mount flags and the directory it
   // was made for stay with it.
   static bool travels(Zef::ZefAttr const& a) {
      return a.id() > 0 && a.id() != 264 && a.id() != 275 && a.id() != 279;
   }

   void heard(int end, Recorder& r, Zef::AttributeId id, void const* key) {
      Zef::ZefAttr const* a = attributeOf(*r.entity, id);
      if (!a || !travels(*a)) return;
      if (key && !a->keyType()) return;
      ItemKey const at{r.entity, id, key ? "[" + keyText(*a->keyType(), key) + "]" : std::string()};
      End& x = ends_[end];
      auto [it, added] = x.items.try_emplace(at);
      Item& item = it->second;
      // A new entity at a dead one's address: what the dead one's program
      // wrote stays on record, under every id it had.
      if (!added && item.at.ptr() != &r)
         for (Zef::NboAttrLog::EntityId const was : item.ids) x.retired.emplace(was, id, item.keyText);
      if (added || item.at.ptr() != &r) {
         Zef::Ptr<Zef::GenericIf const> const k = key ? a->keyType()->genericIf(key, true) : nullptr;
         bool const child = a->instantiationCode() == Zef::singleChild ||
                            a->instantiationCode() == Zef::instantiatingCollection;
         item = Item{Zef::Ptr<Recorder>(&r),
                     a,
                     k,
                     std::get<2>(at),
                     a->keyType() && !k,
                     !child && a->valueType() && a->valueType()->isEntity(),
                     child,
                     {},
                     0,
                     false,
                     {}};
      }
      item.seq = ++seq_;
      // The peer's entity, bound since the peer's last synced frame here
      // (or at about that time), may still be arriving.
      if (auto const w = x.watched.find(r.entity); w != x.watched.end()) {
         Zef::NboAttrLog::EntityId const id = w->second.seenId;
         item.arriving =
             id != 0 && (id & 3) == (end == 0 ? 3u : 1u) && syncedTick_[end] < w->second.boundTick;
      }
      if (!item.heardNow) {
         item.heardNow = true;
         x.heard.push_back(&item);
      }
      // A child made now is heard from its making on.
      if (!item.whole && !item.reference && a->valueType() && a->valueType()->isEntity())
         read(end, *r.entity, item);
   }

   // A member's key as text: a text as it is, any other value in its text form.
   static std::string keyText(Zef::ZefType const& type, void const* key) {
      if (&type == Zef::descriptorOf<Zef::Name>()) return static_cast<Zef::Name const*>(key)->stdString();
      if (&type == Zef::descriptorOf<Zef::String8>())
         return static_cast<Zef::String8 const*>(key)->stdString();
      return type.genericIf(key, true)->strRep().stdString();
   }
   // A text as the ledger keeps it: long ones by length and hash.
   static std::string textOf(std::string_view text) {
      if (text.size() <= 64) return "'" + std::string(text) + "'";
      return "<" + std::to_string(text.size()) + " bytes #" +
             std::to_string(std::hash<std::string_view>{}(text)) + ">";
   }

   // A wrapper of `e` that relays nothing: it stands in no reactor list.
   static Zef::Ptr<Zef::GenericIf> wrapperOf(Zef::Entity const& e) {
      Zef::GenericEntityType const* table = nullptr;
      for (Zef::ZefType const* t = e.fwkType(); t && !table; t = t->base()) table = Zef::genericEntityType(t);
      if (!table) return nullptr;
      return Zef::create<Zef::GenericIfEntity>(*table, const_cast<Zef::Entity*>(&e), true, false);
   }

   // The value at one end, its entity watched there; `wrapper`, given, keeps
   // the wrapper of the last entity read for the next read of it.
   Value read(int end, Zef::Entity const& e, Item const& item, Zef::Ptr<Zef::GenericIf>* wrapper = nullptr) {
      using Op = Zef::GenericIf::AttributeOp;
      Zef::Ptr<Zef::GenericIf> w;
      if (wrapper && *wrapper && static_cast<Zef::GenericIfEntity&>(**wrapper).obj() == &e) w = *wrapper;
      if (!w) {
         w = wrapperOf(e);
         if (!w) return Value{};
         if (wrapper) *wrapper = w;
      }
      Value v;
      if (item.key) {
         Zef::Ptr<Zef::GenericIf> const has =
             w->attributeOp({item.attr->id(), Op::opContains}, item.key, nullptr);
         if (!has || !Zef::valueFrom<bool>(*has)) return v;
      }
      Zef::Ptr<Zef::GenericIf> const got = w->attributeOp({item.attr->id(), Op::opGet}, item.key, nullptr);
      if (!got) return v;
      Zef::ZefType const* t = got->type();
      Zef::Entity const* target = nullptr;
      if (t && t->isEntity()) {
         target = static_cast<Zef::Entity const*>(got->voidPtrIs(t));
         if (!target || dying(*target)) return v;
      } else if (t == Zef::descriptorOf<Zef::EntityRef>()) {
         auto const& ref = *static_cast<Zef::EntityRef const*>(got->voidPtrIs(t));
         target = ref.entity().ptr();
         v.text = std::string("sync ") + (ref.sync() ? "1" : "0") + " defer " + (ref.defer() ? "1" : "0");
      } else if (t == Zef::descriptorOf<Zef::String8>()) {
         v.text = textOf(static_cast<Zef::String8 const*>(got->voidPtrIs(t))->view());
      } else if (t == Zef::descriptorOf<Zef::Name>()) {
         v.text = textOf(static_cast<Zef::Name const*>(got->voidPtrIs(t))->view());
      } else {
         v.text = textOf(got->strRep().view());
      }
      v.present = true;
      if (target) v.entity = watch(end, *target).recorder;
      return v;
   }

   bool equal(int end, Value const& a, int at, Value const& b) const {
      if (a.present != b.present || a.text != b.text || !a.entity != !b.entity) return false;
      if (!a.entity) return true;
      if (at == end) return a.entity == b.entity;
      Zef::NboAttrLog::EntityId const n = idOf(end, a.entity);
      return n != 0 && n == idOf(at, b.entity);
   }

   std::string shown(int end, Value const& v) const {
      if (!v.present) return "nothing";
      std::string s = v.text;
      if (v.entity) {
         s = (v.entity->alive() ? MirrorTest::pathOf(v.entity->entity) : std::string("a dead entity")) +
             " #" + std::to_string(idOf(end, v.entity)) + (s.empty() ? "" : " " + s);
      }
      return s.empty() ? "''" : s;
   }

   // Where `e` stands in its parent: the attribute and, in a collection, the
   // member's key as the ledger writes it; none outside a parent.
   std::optional<std::pair<Zef::AttributeId, std::string>> position(Zef::Entity const& e) {
      Zef::Ptr<Zef::Entity> const parent = e.parent();
      if (!parent) return std::nullopt;
      Zef::ZefAttr const* a = attributeOf(*parent, e.parentAttrId());
      if (!a) return std::nullopt;
      if (!a->keyType()) return std::pair{a->id(), std::string()};
      Zef::Ptr<Zef::GenericIf> const w = wrapperOf(*parent);
      if (!w) return std::nullopt;
      for (auto it = w->attributeIteratorConst(a->id()); it; ++it) {
         Zef::Ptr<Zef::GenericIf> const member = it.obj();
         if (!member || !member->type() || !member->type()->isEntity()) continue;
         if (member->voidPtrIs(member->type()) != &e) continue;
         Zef::Ptr<Zef::GenericIf const> const key = it.key();
         return std::pair{a->id(), "[" + keyText(*a->keyType(), key->voidPtrIs(key->type())) + "]"};
      }
      return std::nullopt;
   }

   // Whether a program that wrote `written`, and made the children `made`,
   // wrote where `e`, or an entity above it, stands at `end` other than by
   // making it there, and none of those was named since (as `named` says).
   bool displaced(int end, Zef::Entity const* e, Written const& written,
                  std::map<Zef::NboAttrLog::EntityId, WrittenKey> const& made, Named const& named) {
      for (; e; e = e->parent().ptr()) {
         auto const at = position(*e);
         if (!at) return false;
         WrittenKey const where{sessions_[end]->entityId(*e->parent()), at->first, at->second};
         if (!written.contains(where)) continue;
         Zef::NboAttrLog::EntityId const n = sessions_[end]->entityId(*e);
         if (auto const m = made.find(n); m != made.end() && m->second == where) continue;
         if (!named.contains(n)) return true;
      }
      return false;
   }

   // Whether everything that a program took out of its parent at `end`, at
   // or above `e`, was named after (as `named` says).
   bool kept(int end, Zef::Entity const& e, Named const& named) const {
      auto const it = ends_[end].watched.find(&e);
      if (it == ends_[end].watched.end()) return true;
      for (auto const& [r, when] : it->second.takenOutWith) {
         auto const n = named.find(idOf(end, r));
         if (n == named.end() || n->first == 0 || n->second <= when) return false;
      }
      return true;
   }

   // A fresh value, the owner's and the copy's in different attributes, in
   // what a directory, a component or a slot holds.
   static std::string freshName(Zef::Entity const& e, int end) {
      if (dynamic_cast<Zef::Dir const*>(&e)) return end == 0 ? "entry[fresh owner]" : "entry[fresh copy]";
      if (dynamic_cast<Inv::ComponentBase const*>(&e)) return end == 0 ? "description" : "serialNum";
      if (dynamic_cast<Inv::SlotDesc const*>(&e)) return end == 0 ? "description" : "slotType";
      return "";
   }
   static std::string freshValue(Zef::Entity const& e, int end, Zef::NboAttrLog::EntityId n) {
      if (freshName(e, end).empty()) return "";
      return std::string("fresh ") + sideName(end) + " #" + std::to_string(n);
   }
   static void fresh(Zef::Entity& e, int end, Zef::NboAttrLog::EntityId n) {
      Zef::String8 const v(std::string_view(freshValue(e, end, n)));
      if (auto* d = dynamic_cast<Zef::Dir*>(&e)) {
         d->entryIs(Zef::Name(end == 0 ? "fresh owner" : "fresh copy"), v);
      } else if (auto* c = dynamic_cast<Inv::ComponentBase*>(&e)) {
         end == 0 ? c->descriptionIs(v) : c->serialNumIs(v);
      } else if (auto* s = dynamic_cast<Inv::SlotDesc*>(&e)) {
         end == 0 ? s->descriptionIs(v) : s->slotTypeIs(v);
      }
   }
   static std::string freshRead(Zef::Entity const& e, int end) {
      if (auto* d = dynamic_cast<Zef::Dir const*>(&e))
         return d->entry(Zef::Name(end == 0 ? "fresh owner" : "fresh copy")).stdString();
      if (auto* c = dynamic_cast<Inv::ComponentBase const*>(&e))
         return (end == 0 ? c->description() : c->serialNum()).stdString();
      if (auto* s = dynamic_cast<Inv::SlotDesc const*>(&e))
         return (end == 0 ? s->description() : s->slotType()).stdString();
      return "";
   }

   Session const* sessions_[2];
   End ends_[2];
   bool armed_ = false;
   struct TypeAndId {
      std::size_t operator()(std::pair<Zef::ZefType const*, Zef::AttributeId> const& k) const noexcept {
         return std::hash<void const*>{}(k.first) * 31 + static_cast<std::size_t>(k.second);
      }
   };
   std::unordered_map<std::pair<Zef::ZefType const*, Zef::AttributeId>, Zef::ZefAttr const*, TypeAndId>
       attributes_;            // the attribute of each id of each type, as found
   std::uint64_t seq_ = 0;     // writes heard so far
   std::uint64_t opened_ = 0;  // seq_ when the stretch began
   // The frames delivered to each end, read as they pass: the head of the
   // one under way.
   struct Frames {
      unsigned char head[18] = {};
      std::size_t at = 0, length = 0;
   } frames_[2];
   std::uint64_t tick_ = 0;            // stretches begun and synced frames delivered
   std::uint64_t syncedTick_[2] = {};  // when the peer's last synced frame reached each end
   std::set<std::pair<Zef::NboAttrLog::EntityId, Zef::AttributeId>> copyWhole_;  // sent whole by the copy
};

// Moves bytes between an owner and its copy until both are quiet, the
// ledger seeing them.
inline void quiet(Session& owner, Session& copy, Ledger& ledger) {
   for (int step = 0;; ++step) {
      require(step < 200000, "the link does not go quiet");
      owner.flow();
      copy.flow();
      bool moved = false;
      for (auto [from, to] : {std::pair{&owner, &copy}, std::pair{&copy, &owner}}) {
         std::size_t const n = from->pendingSize();
         if (n == 0) continue;
         std::string const bytes(from->pending(), n);
         from->consumed(n);
         ledger.received(to == &owner ? 0 : 1, bytes.data(), n);
         to->received(bytes.data(), n);
         moved = true;
      }
      if (!moved && !owner.wantsWrite() && !copy.wantsWrite()) return;
   }
}

inline bool leaked() {
#ifdef SOAK_CHECKS_LEAKS
   return __lsan_do_recoverable_leak_check() != 0;
#else
   return false;
#endif
}

// The kind of each frame a stream carries, read as its bytes pass.
class FrameKinds {
public:
   // Feeds the next bytes of the stream; calls `seen` with the kind of each
   // frame as its header passes.
   template <class F>
   void feed(char const* data, std::size_t n, F&& seen) {
      for (std::size_t i = 0; i < n; ++i) {
         auto const byte = static_cast<unsigned char>(data[i]);
         if (at_ < 6) {
            if (at_ < 4) length_ = (length_ << 8) | byte;
            if (at_ == 5) seen(static_cast<Zef::NboAttrLog::Kind>(byte));
            ++at_;
         } else {
            ++at_;
         }
         if (at_ >= 4 && at_ == 4 + length_) {
            at_ = 0;
            length_ = 0;
            ++frames_;
         }
      }
   }
   // Bytes of the frame under way that have not passed yet; 0 at a frame's start.
   std::size_t restOfFrame() const noexcept { return at_ == 0 ? 0 : 4 + length_ - at_; }
   // Whole frames passed so far.
   std::uint64_t frames() const noexcept { return frames_; }

private:
   std::size_t at_ = 0;  // bytes of the current frame passed
   std::size_t length_ = 0;
   std::uint64_t frames_ = 0;
};

// Runs cases (a `unit` each, as failures name them) first .. first + count - 1 through `one` (true: it
// passed) in worker processes forked from a process that runs none: a worker goes on to the next case until
// one fails, leaves memory unreachable, crashes or does not return within a minute, and a fresh worker then
// starts at the case after it. Stops after `maxFailures` failed cases. Prints "NAME: P passed, F failed" (and
// how many were not run) and answers the exit status: 1 when a case failed, or when no case was run at all.
inline int runCases(char const* name, char const* unit, std::uint32_t first, std::uint32_t count,
                    std::function<bool(std::uint32_t)> const& one, std::uint32_t maxFailures = 5) {
   struct Record {
      std::uint32_t id;
      std::uint8_t state;  // 0 started, 1 passed, 2 failed
   };
   std::uint64_t const end = std::uint64_t{first} + count;
   std::uint64_t next = first;
   std::uint32_t passed = 0, failed = 0;
   static std::uint32_t running = 0;
   static char const* unitName = nullptr;
   unitName = unit;
   while (next < end && failed < maxFailures) {
      int fds[2];
      if (::pipe(fds) != 0) return 2;
      std::fflush(stdout);
      pid_t const pid = ::fork();
      if (pid < 0) return 2;
      if (pid == 0) {
         ::close(fds[0]);
         std::signal(SIGALRM, [](int) {
            char line[64];
            int const n = std::snprintf(line, sizeof line, "%s %u: does not return\n", unitName, running);
            if (n > 0 && ::write(STDOUT_FILENO, line, static_cast<std::size_t>(n)) < 0) ::_exit(3);
            ::_exit(3);
         });
         for (std::uint64_t id = next; id < end; ++id) {
            running = static_cast<std::uint32_t>(id);
            Record r{running, 0};
            if (::write(fds[1], &r, sizeof r) != sizeof r) ::_exit(2);
            ::alarm(60);
            bool ok = one(running);
            ::alarm(0);
            if (ok && leaked()) {
               std::printf("%s %u: memory left unreachable\n", unit, running);
               ok = false;
            }
            if (!ok) std::printf("repeat with: %s %u 1\n", name, running);
            std::fflush(stdout);
            r.state = ok ? 1 : 2;
            if (::write(fds[1], &r, sizeof r) != sizeof r) ::_exit(2);
            if (!ok) ::_exit(0);  // what it left behind would count against the next case
         }
         ::_exit(0);
      }
      ::close(fds[1]);
      Record r{};
      std::uint64_t started = next;
      bool open = false;  // a case started and not finished
      while (::read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) {
         if (r.state == 0) {
            started = r.id;
            open = true;
            continue;
         }
         open = false;
         next = std::uint64_t{r.id} + 1;
         if (r.state == 1) {
            ++passed;
         } else if (++failed >= maxFailures) {
            break;
         }
      }
      ::close(fds[0]);
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (open) {
         // The worker ended inside a case: a crash, a sanitizer's report or a hang.
         if (WIFSIGNALED(status))
            std::printf("%s %llu: ended by signal %d\n", unit, static_cast<unsigned long long>(started),
                        WTERMSIG(status));
         else if (WEXITSTATUS(status) != 3)
            std::printf("%s %llu: ended the process (status %d)\n", unit,
                        static_cast<unsigned long long>(started), WEXITSTATUS(status));
         std::printf("repeat with: %s %llu 1\n", name, static_cast<unsigned long long>(started));
         ++failed;
         next = started + 1;
      } else if (next < end && failed < maxFailures && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
         std::printf("%s: a worker ended between cases (status %d)\n", name, status);
         return 2;
      }
   }
   std::uint64_t const notRun = end - next;
   std::printf("%s: %u passed, %u failed", name, passed, failed);
   if (notRun > 0) std::printf(", %llu not run", static_cast<unsigned long long>(notRun));
   std::printf("\n");
   if (passed + failed == 0) {
      // A run that checked nothing proves nothing: a count of 0, a first
      // case past the last, or no failure allowed before the first.
      std::printf("%s: no %s was run, so nothing was checked\n", name, unit);
      return 1;
   }
   return failed ? 1 : 0;
}

}  // namespace Soak
