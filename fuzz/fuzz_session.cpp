// Feeds a peer's bytes to the three ends a peer can reach: a copy that mounts,
// an owner that shares a tree for writing and one that shares it read-only.
//
// Input: two header bytes, then the peer's stream after its greeting. Bits
// 0..14 of the header, plus one, are the size of each read; bit 15 says
// whether the owner the copy hears from grants writing. Each end first hears
// the greeting a real peer sends and sends its own full copy, so the bytes
// reach the frames behind the handshake.
//
// Findings besides the sanitizers' reports: a read-only owner whose tree
// changed, and memory still held after a run that is out of proportion to its
// input. That check stands in for the leak checker, which cannot tell a fault
// from what the design allows: entities in a reference cycle keep each other
// alive, and a peer may leave such a cycle where no tree reaches it.
//
// INV_FUZZ_SEEDS=DIR writes seeds recorded from real streams into DIR and exits.

#include <sanitizer/allocator_interface.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "Streams.h"

namespace {

using namespace Fuzz;

constexpr std::size_t headerSize = 2;
constexpr std::size_t maxChunk = 1u << 15;

std::string header(bool writableOwner, std::size_t chunk) {
   std::size_t const bits = (writableOwner ? 0x8000u : 0u) | ((chunk - 1) & (maxChunk - 1));
   return {static_cast<char>(bits >> 8), static_cast<char>(bits & 0xff)};
}

// Lets the end send everything it has; the bytes go nowhere.
void drain(Session& s) {
   do {
      s.flow();
      s.consumed(s.pendingSize());
   } while (s.wantsWrite());
}

// Hands the greeting and then the bytes over in reads of `chunk`, the end
// answering after each. The peer's bytes may end the session; then it is closed.
void feed(Session& s, std::string_view greeting, std::uint8_t const* data, std::size_t size,
          std::size_t chunk) {
   try {
      s.received(greeting.data(), greeting.size());
      drain(s);
      for (std::size_t at = 0; at < size; at += chunk) {
         s.received(reinterpret_cast<char const*>(data + at), std::min(chunk, size - at));
         drain(s);
      }
   } catch (std::exception const&) {
   }
   s.close();
}

struct Fixture {
   Greetings greetings = makeGreetings();
   // Shared read-only on every run; never released.
   Inventory::ModularSystem* readOnly = smallSystem().release();
   std::string readOnlyText = MirrorTest::describe(*readOnly);
};
Fixture* fixture = nullptr;

// ---- seeds --------------------------------------------------------------------

// An owner and a copy joined by bytes until both are quiet, keeping what
// each sent after its greeting.
struct Recording {
   std::string down;  // owner to copy
   std::string up;    // copy to owner
   void run(Session& owner, Session& copy) {
      for (int step = 0; step < 1000000; ++step) {
         owner.flow();
         copy.flow();
         bool const down = move(owner, copy, this->down);
         bool const up = move(copy, owner, this->up);
         if (!down && !up && !owner.wantsWrite() && !copy.wantsWrite()) return;
      }
   }
   static std::string afterGreeting(std::string const& s) { return s.substr(firstFrame(s).size()); }

private:
   static bool move(Session& from, Session& to, std::string& kept) {
      std::size_t const n = from.pendingSize();
      if (n == 0) return false;
      std::string bytes(from.pending(), n);
      from.consumed(n);
      kept += bytes;
      to.received(bytes.data(), n);
      return true;
   }
};

// Changes something of every kind; works on the owner's tree and on a copy.
void changeSystem(Inventory::ModularSystem& s) {
   using namespace Inventory;
   s.generationIdMarkerInc(Fru::GenerationId(1));
   s.portRoleIs(text("Ethernet1"), text(MirrorTest::longText(40000)));
   s.portRoleDel(text(""));
   auto chassis = s.chassis();
   chassis->sidIs(text("sid-2"));
   chassis->requirementIs(Requirement::optional);
   chassis->deviationDel(text("dev-a-chassis"));
   chassis->cardSlot(1)->fanTraySlotIs(1, chassis->powerSupplySlot(1));
   chassis->component()->entityPtrIs(Zef::Name("first card"), s.card(2));
   chassis->component()->subdirIs(Zef::Name("new"))->entryIs(Zef::Name("a"), text("b"));
   auto plane = chassis->cardplane();
   auto self = plane->pairedConnector(PlaneConnectorId(1, 1));
   self->peerIs(self);
   plane->pairedConnectorIs(PlaneConnectorId(3, 1))->pinCountIs(3);
   plane->endpointConnector(PlaneConnectorId(1, 2))->endpointDel(1);
   s.card(1)->slotDescIs(chassis->cardSlot(2));
   s.card(1)->daughterCard(Zef::Name("phy"))->seepromDel();
   s.cardDel(2);
   s.cardIs(5)->daughterCardIs(Zef::Name("d"))->smbusIs(Zef::Name("b"));
}

// Directories that name themselves and each other: a component made for
// itself, two made for each other through a subdirectory, references to
// themselves and their ancestors; long keys, an entry that travels in pieces
// and a pair of texts that fills a frame next to a small one. Each stream of
// it stays within the fuzzer's longest input.
void linkDirectories(Inventory::ModularSystem& s) {
   auto self = s.cardIs(3)->componentIs(Zef::Name("self"), nullptr);
   self->globalDirIs(self);
   auto a = s.cardIs(4)->componentIs(Zef::Name("a"), nullptr);
   auto b = s.cardIs(5)->componentIs(Zef::Name("b"), a.ptr());
   a->globalDirIs(b->subdirIs(Zef::Name("below")));
   self->entityPtrIs(Zef::Name("self"), self);
   self->subdirIs(Zef::Name("sub"))->entityPtrIs(Zef::Name("up"), self);
   self->entityRefIs(Zef::Name("ref"), Zef::EntityRef(b, true, false));
   self->entryStateIs(Zef::Name(std::string(2000, 'k')), text(MirrorTest::longText(34000)));
   self->entityPtrIs(Zef::Name(std::string(20000, 'm')), a);
   self->compatibilityEntryStateIs(Zef::Name("n"), text("x"), text("y"));
   self->compatibilityEntryStateIs(Zef::Name("full"), text(MirrorTest::longText(29500)),
                                   text(MirrorTest::longText(29500, 'z')));
}

Zef::Ptr<Inventory::ModularSystem> linkedSystem() {
   auto s = smallSystem();
   linkDirectories(*s);
   return s;
}

// A pair of texts longer than a frame.
void largestPair(Inventory::ModularSystem& s) {
   s.card(1)->component()->compatibilityEntryStateIs(Zef::Name("pair"), text(MirrorTest::longText(40000)),
                                                     text(MirrorTest::longText(30000, 'p')));
}

// A domain whose subdirectories nest `depth` deep.
Zef::Ptr<Inventory::MainPowerDomain> deepDomain(int depth) {
   auto root = Zef::create<Inventory::MainPowerDomain>(Zef::Name("main"));
   Zef::Ptr<Zef::Dir> d = root;
   for (int i = 0; i < depth; ++i) d = d->subdirIs(Zef::Name("n"));
   return root;
}

// A system whose paired connector names the first of `length` connectors
// outside the tree, each naming the next.
Zef::Ptr<Inventory::ModularSystem> peerChain(int length) {
   auto s = smallSystem();
   Zef::Ptr<Inventory::PairedPlaneConnector> at =
       s->chassis()->cardplane()->pairedConnector(Inventory::PlaneConnectorId(2, 1));
   for (int i = 0; i < length; ++i) {
      auto next = Zef::create<Inventory::PairedPlaneConnector>(Inventory::PlaneConnectorId(9, 1));
      at->peerIs(next);
      at = next;
   }
   return s;
}

// What an owner of root sends a copy, from its greeting on; `change` runs on
// the owner's tree once the copy is synced.
template <class Root, class Change>
std::string ownerStream(Zef::Ptr<Root> root, Access access, Change change) {
   Recording r;
   {
      Session owner(Session::Side::owner);
      Session copy(Session::Side::copy);
      owner.publish(root, access);
      copy.mount();
      r.run(owner, copy);
      change(*root);
      r.run(owner, copy);
      owner.close();
      copy.close();
      clearReferences(copy.root());
   }
   clearReferences(root);
   return Recording::afterGreeting(r.down);
}

// What a writable copy of the small system sends its owner after its changes.
std::string copyStream() {
   auto root = smallSystem();
   Recording r;
   Session owner(Session::Side::owner);
   Session copy(Session::Side::copy);
   owner.publish(root, Access::readWrite);
   copy.mount();
   r.run(owner, copy);
   changeSystem(*Zef::dynamicPtrCast<Inventory::ModularSystem>(copy.root()));
   r.run(owner, copy);
   owner.close();
   copy.close();
   clearReferences(copy.root());
   clearReferences(root);
   return Recording::afterGreeting(r.up);
}

// Both streams of a writable copy and its owner that change the same
// attributes and members at once, each before it has heard the other: the
// owner's heard frames, values the copy passes over, references and members
// that name what the other end deleted.
Recording raceStreams() {
   auto root = smallSystem();
   Recording r;
   Session owner(Session::Side::owner);
   Session copy(Session::Side::copy);
   owner.publish(root, Access::readWrite);
   copy.mount();
   r.run(owner, copy);
   auto mirror = Zef::dynamicPtrCast<Inventory::ModularSystem>(copy.root());
   // Both programs hold slot 1, which the copy's takes out of the tree and
   // later names: it goes out anew as the copy's orphan, naming the owner's
   // id, and the owner takes its own slot for it.
   auto const ownerSlot = root->chassis()->cardSlot(1);
   changeSystem(*root);
   mirror->card(2)->slotDescIs(mirror->chassis()->cardSlot(2));
   mirror->chassis()->cardSlotDel(2);
   changeSystem(*mirror);
   auto const copySlot = mirror->chassis()->cardSlotDel(1);
   r.run(owner, copy);
   if (copySlot && mirror->card(1)) mirror->card(1)->slotDescIs(copySlot);
   r.run(owner, copy);
   owner.close();
   copy.close();
   clearReferences(copy.root());
   clearReferences(root);
   r.down = Recording::afterGreeting(r.down);
   r.up = Recording::afterGreeting(r.up);
   return r;
}

// The ids a writable owner of the small system gives its root and the
// chassis's component directory.
struct OwnerIds {
   Zef::NboAttrLog::EntityId system = 0, dir = 0;
};
OwnerIds ownerIds() {
   auto root = smallSystem();
   OwnerIds ids;
   {
      Recording r;
      Session owner(Session::Side::owner);
      Session copy(Session::Side::copy);
      owner.publish(root, Access::readWrite);
      copy.mount();
      r.run(owner, copy);
      ids = {owner.entityId(*root), owner.entityId(*root->chassis()->component())};
      owner.close();
      copy.close();
      clearReferences(copy.root());
   }
   clearReferences(root);
   return ids;
}

// Frames a writable copy writes by hand, in shapes its own sessions never
// send: entities of its own left unnamed, a transfer that removes what it
// sent, and attribute frames whose layout or values break the rules.
struct HandWritten {
   OwnerIds ids = ownerIds();
   Zef::NboAttrLog::EntityId next = 1003;  // the copy's series
   std::string bytes;

   void add(std::vector<char> const& f) { bytes.append(f.data(), f.size()); }
   void message(Zef::NboAttrLog::EntityId entity, std::function<void(Zef::NboAttrLog::Writer&)> const& body) {
      add(MirrorTest::attributeFrame(entity, body));
   }
   void marker(Zef::NboAttrLog::Kind kind, Zef::AttributeId attribute) {
      add(MirrorTest::frame(kind, [&](Zef::NboAttrLog::Writer& w) { w.u64(ids.system), w.i32(attribute); }));
   }
   // Orphans that take one another's name, and cards added and removed
   // without their death.
   void unnamedRounds(int rounds) {
      using Inventory::ModularSystem;
      for (int i = 0; i < rounds; ++i, next += 8) {
         add(MirrorTest::frame(Zef::NboAttrLog::Kind::orphan, [&](Zef::NboAttrLog::Writer& w) {
            w.u64(next), w.text("Inventory::ModularSystem"), w.text("orphan");
         }));
         message(ids.dir, [&](auto& w) { w.i32(Zef::Dir::Attr::entityPtr.id), w.text("e"), w.u64(next); });
         message(ids.system,
                 [&](auto& w) { w.i32(ModularSystem::Attr::card.id), w.u32(9), w.u64(next + 4); });
         message(ids.system, [&](auto& w) { w.i32(-ModularSystem::Attr::card.id), w.u32(9); });
      }
   }
   void transferRemovals(int members) {
      using Inventory::ModularSystem;
      Zef::AttributeId const roles = ModularSystem::Attr::portRole.id;
      marker(Zef::NboAttrLog::Kind::begin, roles);
      for (int i = 0; i < members; ++i)
         message(ids.system, [&](auto& w) { w.i32(roles), w.text("p" + std::to_string(i)), w.text("v"); });
      for (int i = 0; i < members; ++i)
         message(ids.system, [&](auto& w) { w.i32(-roles), w.text("p" + std::to_string(i)); });
      for (int i = 0; i < members; ++i)
         message(ids.system, [&](auto& w) { w.i32(roles), w.text("again"), w.text("v"); });
      marker(Zef::NboAttrLog::Kind::end, roles);
   }
   // An attribute frame of the directory: a whole message, then `rest` as it is.
   void brokenAfter(std::function<void(Zef::NboAttrLog::Writer&)> const& rest) {
      add(MirrorTest::frame(Zef::NboAttrLog::Kind::attribute, [&](Zef::NboAttrLog::Writer& w) {
         w.u64(ids.dir);
         std::vector<char> m;
         Zef::NboAttrLog::Writer v(m);
         v.i32(Zef::Dir::Attr::entry.id), v.text("a"), v.text("b");
         w.u32(static_cast<std::uint32_t>(m.size())), w.bytes(m.data(), m.size());
         rest(w);
      }));
   }
};

void writeSeeds(std::string const& dir) {
   auto none = [](auto&) {};
   auto system = ownerStream(smallSystem(), Access::readOnly, none);
   auto changes = ownerStream(smallSystem(), Access::readWrite, changeSystem);
   auto up = copyStream();
   Recording const race = raceStreams();
   auto hand = [](auto write) {
      HandWritten h;
      write(h);
      return header(true, maxChunk) + h.bytes;
   };
   using Zef::NboAttrLog::Writer;
   Zef::AttributeId const mount = Zef::Dir::Attr::mountImmediate.id;
   std::pair<char const*, std::string> const seeds[] = {
       {"system", header(false, maxChunk) + system},
       {"system-bytewise", header(false, 1) + system},
       {"system-changes", header(true, 4096) + changes},
       {"standby",
        header(false, 7) + ownerStream(MirrorTest::populatedDomain<Inventory::StandbyDomain>("standby"),
                                       Access::readOnly, none)},
       {"daughter", header(true, maxChunk) +
                        ownerStream(MirrorTest::populatedDomain<Inventory::DaughterDomain>("daughter"),
                                    Access::readWrite, none)},
       {"deep-subdirs", header(false, maxChunk) + ownerStream(deepDomain(800), Access::readOnly, none)},
       {"peer-chain",
        header(false, 1000) +
            ownerStream(peerChain(500), Access::readOnly,
                        [](auto& s) {
                           // Released here one link at a time.
                           auto at = s.chassis()
                                         ->cardplane()
                                         ->pairedConnector(Inventory::PlaneConnectorId(2, 1))
                                         ->peer();
                           while (auto p = Zef::dynamicPtrCast<Inventory::PairedPlaneConnector>(at)) {
                              at = p->peer();
                              p->peerIs(nullptr);
                           }
                        })},
       {"directories", header(false, maxChunk) + ownerStream(linkedSystem(), Access::readOnly, none)},
       {"directory-changes",
        header(true, 3000) + ownerStream(smallSystem(), Access::readWrite, linkDirectories)},
       {"largest-pair", header(false, maxChunk) + ownerStream(smallSystem(), Access::readOnly, largestPair)},
       {"copy-changes", header(false, maxChunk) + up},
       {"copy-changes-split", header(false, 5) + up},
       {"race-down", header(true, 3000) + race.down},
       {"race-up", header(false, 3000) + race.up},
       {"unnamed-rounds", hand([](HandWritten& h) { h.unnamedRounds(40); })},
       {"transfer-removals", hand([](HandWritten& h) { h.transferRemovals(200); })},
       {"frame-message-past-end", hand([](HandWritten& h) {
           h.brokenAfter([](Writer& w) { w.u32(100), w.i32(Zef::Dir::Attr::entry.id); });
        })},
       {"frame-stray-bytes",
        hand([](HandWritten& h) { h.brokenAfter([](Writer& w) { w.u8(0), w.u8(0); }); })},
       {"frame-empty-message", hand([](HandWritten& h) { h.brokenAfter([](Writer& w) { w.u32(0); }); })},
       {"frame-no-message", hand([](HandWritten& h) {
           h.add(MirrorTest::frame(Zef::NboAttrLog::Kind::attribute, [&](Writer& w) { w.u64(h.ids.dir); }));
        })},
       {"frame-removal-of-a-scalar", hand([&](HandWritten& h) {
           h.message(h.ids.dir, [&](Writer& w) { w.i32(-mount), w.boolean(true); });
           h.message(h.ids.dir, [&](Writer& w) { w.i32(mount), w.u8(2); });
        })},
       {"frame-long-whole-text", hand([](HandWritten& h) {
           h.message(h.ids.system, [](Writer& w) {
              w.i32(Inventory::ModularSystem::Attr::portRole.id), w.text("Ethernet1"),
                  w.text(MirrorTest::longText(Zef::NboAttrLog::pieceFor(13) + 1));
           });
        })},
   };
   for (auto const& [name, bytes] : seeds) {
      std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
   }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   if (char const* dir = std::getenv("INV_FUZZ_SEEDS")) {
      writeSeeds(dir);
      std::exit(0);
   }
   fixture = new Fixture();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
   if (size < headerSize) return 0;
   std::size_t const before = __sanitizer_get_current_allocated_bytes();
   bool const writableOwner = data[0] & 0x80;
   std::size_t const chunk = 1 + ((std::size_t(data[0] & 0x7f) << 8) | data[1]);
   std::uint8_t const* body = data + headerSize;
   std::size_t const n = size - headerSize;
   Greetings const& g = fixture->greetings;
   {
      Session copy(Session::Side::copy);
      copy.mount();
      feed(copy, writableOwner ? g.writableOwner : g.readOnlyOwner, body, n, chunk);
      clearReferences(copy.root());
   }
   {
      auto system = smallSystem();
      Session owner(Session::Side::owner);
      owner.publish(system, Access::readWrite);
      feed(owner, g.copy, body, n, chunk);
      clearReferences(system);
   }
   {
      Session owner(Session::Side::owner);
      owner.publish(Zef::Ptr<Zef::Entity>(fixture->readOnly), Access::readOnly);
      feed(owner, g.copy, body, n, chunk);
      if (MirrorTest::describe(*fixture->readOnly) != fixture->readOnlyText) {
         std::fprintf(stderr, "a read-only owner's tree changed\n");
         std::abort();
      }
   }
   // What a run may leave: entities in cycles that the peer built, a small
   // multiple of the bytes that built them, and tables made once.
   std::size_t const after = __sanitizer_get_current_allocated_bytes();
   std::size_t const allowed = 64 * size + (256u << 10);
   if (after > before + allowed) {
      std::fprintf(stderr, "a run of %zu bytes left %zu bytes allocated\n", size, after - before);
      std::abort();
   }
   return 0;
}
