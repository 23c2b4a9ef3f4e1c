#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <Zef/attrlog/Bindings.h>
#include <Zef/attrlog/Framing.h>
#include <Zef/attrlog/Protocol.h>
#include <Zef/attrlog/Races.h>
#include <Zef/core/Export.h>
#include <Zef/core/Ptr.h>
#include <Zef/entity/Entity.h>

namespace Zef::NboAttrLog {

class Adapter;
class StreamTable;

// Both ends of one mirrored tree, on bytes alone: the output buffer, the
// input's frames, the id bindings and the queue of flow-outs. The owner
// publishes a root; the copy mounts one. A Session never blocks and never
// touches a socket: Link moves its bytes.
//
// Failure: a peer's bytes that break the protocol, a write a read-only peer
// may not make, or an exception from applying a message or from a flow-out
// end the session. The call that met the failure throws it; error() keeps the
// first message, and later calls of received() and flow() do nothing.
//
// Handlers: received() calls the entities' reactors while it applies the
// peer's changes. A reactor may change the tree (its change is sent like any
// other) and may call close(), which ends the session once the frame being
// applied is done. Calling received() or flow() of the same session from a
// reactor is refused with "entity reactor is already active" and changes
// nothing.
class ZEF_EXPORT Session {
public:
   enum class Side : std::uint8_t { owner, copy };

   explicit Session(Side side);
   ~Session();
   Session(Session const&) = delete;
   Session& operator=(Session const&) = delete;

   // Owner: mirrors the tree below root. Holds root.
   void publish(Ptr<Entity> const& root, Access access);
   // Copy: waits for the owner's root; with oldRoot, brings that earlier copy
   // up to date instead of making a new one.
   void mount(Ptr<Entity> const& oldRoot = nullptr);

   // Bytes from the peer. Only whole frames are applied.
   void received(char const* data, std::size_t size);
   // Runs scheduled flow-outs, in arrival order, while the output has room.
   void flow();

   // Bytes for the peer, and how many of them were taken.
   char const* pending() const noexcept { return out_.pending(); }
   std::size_t pendingSize() const noexcept { return out_.pendingSize(); }
   void consumed(std::size_t n) noexcept;
   // The output may hold this many bytes before changes wait in dirty state.
   void softLimitIs(std::size_t bytes) noexcept { softLimit_ = bytes < bufferBlock ? bufferBlock : bytes; }
   // A block fits within the soft limit, and a writable copy's messages that
   // its owner has not been heard to begin are fewer than unheardWindow.
   bool hasRoom() const noexcept { return pendingSize() + bufferBlock <= softLimit_ && withinWindow(); }
   // Bytes wait, or a flow-out could run.
   bool wantsWrite() const noexcept;

   // The copy: the owner's first full copy has arrived. The owner: it has been sent.
   bool synced() const noexcept { return synced_; }
   Ptr<Entity> root() const { return root_; }
   Side side() const noexcept { return side_; }
   Access access() const noexcept { return access_; }
   std::size_t adapters() const noexcept { return bindings_.size(); }
   // The id under which both ends know an entity on this session; 0 for none.
   EntityId entityId(Entity const& e) const;
   // Every entity this session knows an id of, in or out of its tree: for a
   // program that must clear the references of all it mirrors.
   std::vector<Ptr<Entity>> entities() const;
   bool closed() const noexcept { return closed_; }
   // Why the session failed; empty while it has not.
   std::string const& error() const noexcept { return failure_; }
   // Frees every adapter; the copy stays as it is and can be mounted again.
   // Inside a reactor that received() called, takes effect once the frame
   // being applied is done.
   void close() noexcept;
   // Called once when the session ends, however it ends: a failure met in a
   // reactor between calls ends it at once, and whoever moves its bytes
   // should know then. It must not throw.
   void endedIs(std::function<void()> f) { ended_ = std::move(f); }

   // ---- What its adapters ask of the session (Adapter.cpp); this header is
   // not installed.
   Bindings& bindings() noexcept { return bindings_; }
   Output& output() noexcept { return out_; }
   Races& races() noexcept { return races_; }
   bool greeted() const noexcept { return greeted_; }
   // The copy at the other end was mounted new.
   bool peerFresh() const noexcept { return peerFresh_; }
   bool isRoot(Entity const& e) const noexcept { return &e == root_.ptr(); }
   // Echo suppression, while a peer's change is applied: the next
   // announcement of `attribute` on `adapter`'s entity is that change, and a
   // child that it makes is bound to `child` at once.
   struct Echo {
      Adapter* adapter = nullptr;
      AttributeId attribute = 0;
      bool armed = false;
      EntityId child = 0;
   };
   Echo& echo() noexcept { return echo_; }
   // The owner sends at once; the copy, once synced.
   bool runnable() const noexcept { return side_ == Side::owner || synced_; }
   bool runnable(Adapter const& a) const noexcept;
   // A copy of a read-only tree sends no change of its own, and owes none.
   bool mayWrite() const noexcept { return side_ == Side::owner || access_ == Access::readWrite; }
   Ptr<Adapter> liveAdapterIs(Entity& e);
   // The adapter that announces `e` on its own first, as an orphan written to
   // `out`; one that goes out anew names the peer's id it replaces.
   EntityId announceOrphan(Entity& e, std::vector<char>& out);
   static bool sendableAlone(Entity const& e);
   void announce(Adapter& a);
   // A first copy's empty rows left out before the copy greeted; they are owed
   // again if the greeting says the copy is an earlier one.
   void leftOutUngreeted(Adapter& a, std::uint64_t rows);
   // Whether `e` stands in this end's tree, and the nearest entity above it
   // that the peer knows, with the member that leads down to `e`.
   struct Ancestry {
      bool rooted = false;
      Adapter* nearest = nullptr;
      std::size_t row = 0;
      std::string key;
      Entity* top = nullptr;  // outside the tree: the topmost entity of the chain of stored parents
      // The topmost level below `nearest` that the peer reported dead while it
      // stands here: the peer holds nothing there to lead it down to `e`.
      Entity* dead = nullptr;
   };
   Ancestry ancestry(Entity const& e) const;
   // Whether `target` can reach the peer only after `child`: it is the child
   // or stored below it, or a level on its way up to what the peer knows is
   // a single child made for such an entity.
   bool reachesOnlyAfter(Entity const& target, Entity const& child) const;
   void bindReceived(Entity& child, EntityId id, bool madeByMessage);
   void unbind(Adapter& a);
   void queue(Adapter& a);
   void wake();
   // An owner's adapter that keeps a record of a transfer of its own
   // (Adapter::keepsSent), looked at again as the copy is heard.
   void keepsSent(Adapter& a);
   void sentHeard();
   void firstCopyOwed();
   void firstCopyDone();
   void fail(char const* message) noexcept;
   // What this end wrote on a writable link, for the races it may meet: a
   // copy's whole values, and either end's members and transfers, which the
   // peer's transfer of the collection may cross.
   void wrote(EntityId entity, std::size_t row) {
      if (side_ == Side::copy && access_ == Access::readWrite) races_.wrote(entity, row, {}, out_.written());
   }
   void wrote(EntityId entity, std::size_t row, std::string_view key) {
      if (access_ == Access::readWrite) races_.wrote(entity, row, key, out_.written());
   }
   // The member being written announces this end's entity `child`.
   void announcedChild(EntityId child) {
      if (access_ == Access::readWrite) races_.announced(child, out_.written() + 1);
   }
   void beganTransfer(EntityId entity, std::size_t row) {
      if (access_ == Access::readWrite) races_.wrote(entity, row, {}, out_.written());
   }
   // On a writable link, each end writes at most a window of messages beyond
   // the last its peer was heard to begin.
   bool withinWindow() const noexcept {
      if (access_ != Access::readWrite) return true;
      return races_.unheardSince(out_.written()) < (side_ == Side::copy ? unheardWindow : unreadWindow);
   }
   bool stale(EntityId entity, std::size_t row) const { return races_.unheard(entity, row); }
   bool stale(EntityId entity, std::size_t row, std::string_view key) const {
      return races_.unheard(entity, row, key);
   }
   // The message being written names the peer's entity `target`; one that
   // goes unwritten (it waits) leaves a record that names a later message,
   // which is forgotten as that is heard.
   void named(EntityId target, MemberRef const& member) { races_.named(target, member, out_.written() + 1); }
   // The bound on the peer's entities that nothing here names: each is held
   // by its adapter and counted while nothing else holds it.
   void holdUnnamed(Adapter& a);
   // Whether one more of them fits the bound.
   bool roomForUnnamed() noexcept;
   void forgetUnnamed(Adapter& a) noexcept;

private:
   class Active;
   class Dispatch;

   Ptr<Adapter> adapterIs(Entity& e, EntityId id, bool assignedHere);

   void maybeSynced();
   void peerSynced();

   void reportFailure();
   void endWith(char const* message) noexcept;
   template <class F>
   void guarded(F&& body);
   void writeGreeting();
   void finishClose() noexcept;

   // Dispatch: one handler per kind of frame.
   void dispatch(Reader& r);
   void onGreeting(Kind kind, Reader& r);
   void refuseIfReadOnly(Reader const& r) {
      if (side_ == Side::owner && access_ == Access::readOnly) refuse(r);
   }
   [[noreturn]] void refuse(Reader const& r);
   void onAttribute(Reader& r);
   void onPiece(Reader& r);
   void onAbortText(Reader& r);
   void onTransfer(Kind kind, Reader& r);
   void onOrphan(Reader& r);
   void onDeath(Reader& r);
   void onHeard(Reader& r);

   // Two ends writing at once: the owner counts the copy's messages as it
   // begins each and tells the copy; the copy records what it wrote until
   // the owner is heard to have begun it, and takes no value of the owner's
   // written before that (see docs/protocol.md).
   void beginPeerMessage() noexcept {
      ++peerMessages_;
      if (access_ == Access::readWrite) out_.heardIs(peerMessages_);
   }

   // The peer reported dead an entity that members here may still name.
   void namedAtDeath(EntityId id, Entity const& dead, std::vector<MemberRef>& again);
   // The peer reported dead an entity that members of it announced children
   // of this end's in, below it at any depth.
   void announcedAtDeath(Adapter& dead);
   // The bound on the peer's entities that nothing here names: each is held
   // by its adapter and counted while nothing else holds it.

   void recountUnnamed() noexcept;
   // The peer's entities that neither this end's tree nor its program holds,
   // however their references run: held only by the session and by each
   // other (paired connectors, say). Counting, an entity that this end's own
   // program let go is taken as held (see holdUnnamed); at the end of the
   // session, everything that only the session and the peer's entities keep
   // is answered. Answers, too, how many of the peer's entities there are.
   struct Kept {
      std::size_t kept = 0;
      std::size_t examined = 0;
   };
   Kept keptForPeer(bool counting, bool growable);
   std::size_t sweepTops();
   void sweepHeldBy(std::uint32_t node);
   void sweepLive(bool counting);
   template <class F>
   static void eachHeld(Entity& e, F&& f);
   bool outsideTree(Entity const& e) const;
   // The parent of `e` when it stores `e` (a made child can be attached without being stored).
   static Entity* storingParent(Entity const& e);
   // Counts what the peer makes this end keep against maxUnnamedOrphans, once
   // the peer has made enough entities since the last count to pass it.
   void countKeptForPeer();
   // What only the session keeps of the peer's drops its references, as a
   // death frame's would, once the adapters are gone, so that it goes.
   void holdKeptAtEnd() noexcept;
   void releaseKept() noexcept;
   static void dropReferences(Entity& e);
   void releasePeersChildren(Entity& e);

   Side side_;
   Access access_ = Access::readWrite;
   bool greeted_ = false;
   bool peerFresh_ = false;  // the copy at the other end was mounted new
   bool synced_ = false;
   bool syncedOwed_ = false;  // a synced frame follows once no first copy is owed
   bool closed_ = false;
   bool closeAsked_ = false;
   bool failureReported_ = false;
   int active_ = 0;         // received() or flow() is running
   bool applying_ = false;  // received() is applying the peer's frames
   Ptr<Entity> root_;
   Ptr<Entity> oldRoot_;
   std::size_t softLimit_ = defaultSoftLimit;
   Output out_;
   Input in_;
   Bindings bindings_;
   std::vector<Ptr<Adapter>> queue_;             // flow-outs in arrival order
   static constexpr std::size_t idleQueue = 64;  // entries an emptied queue keeps room for
   std::size_t queueHead_ = 0;
   std::vector<Ptr<Adapter>> waiting_;   // adapters that wait for a reference
   std::vector<Ptr<Adapter>> sentKept_;  // adapters that keep a record of a transfer of theirs
   std::vector<Ptr<Adapter>> arriving_;  // the peer's entities until its next synced frame
   std::vector<Adapter*> unnamed_;       // the peer's entities held since nothing else names them
   std::size_t madeByPeer_ = 0;          // the peer's entities bound since the last count of what it keeps
   std::size_t countAt_ = maxUnnamedOrphans + 1;                  // ... at which that count is taken again
   std::vector<std::pair<Ptr<Adapter>, std::uint64_t>> leftOut_;  // rows, until the copy greets
   std::uint64_t wakes_ = 0;      // times what waits for a reference was woken so far
   std::uint64_t headWakes_ = 0;  // wakes_ when the queue's head began to run
   bool headStarted_ = false;
   std::size_t owing_ = 0;  // adapters that still owe a first copy
   Echo echo_;
   std::uint64_t peerMessages_ = 0;  // the peer's counted messages begun so far
   Races races_;                     // who wins when both ends write
   std::function<void()> ended_;
   std::string peerName_;
   std::string failure_;
   // The working storage of the counts of what the peer makes this end
   // keep, kept from one count to the next, so that the count at the end of
   // the session allocates nothing while what it finds fits what an earlier
   // count needed (or sweepRoom).
   struct Sweep {
      struct Node {
         Entity* entity;
         std::uint32_t internal;  // references that the other nodes hold on it
         bool live;               // held from outside the nodes, or by a live node
         bool kept;               // the peer's, and only the session and the nodes keep it
      };
      struct Slot {
         Entity const* entity = nullptr;
         std::uint32_t node = 0;
      };
      static constexpr std::uint32_t none = ~std::uint32_t{0};
      static constexpr std::uint32_t rooted = none - 1;  // found in the tree: no node
      std::vector<Node> nodes;
      std::vector<std::uint32_t> live;  // live nodes whose targets are still to be made live
      std::vector<Slot> slots;          // the nodes and what was found in the tree, by entity
      std::size_t entries = 0;
      bool growable = true;
      std::uint32_t find(Entity const* e) const noexcept;
      std::uint32_t add(Entity* e);
      void inTree(Entity const* e);
      void clear() noexcept;
      void reserve(std::size_t nodes);

   private:
      std::size_t home(Entity const* e) const noexcept;
      bool room();
      void remember(Entity const* e, std::uint32_t node) noexcept;
   };
   static constexpr std::size_t sweepRoom = 16;  // nodes there is room for from the peer's first entity on
   Sweep sweep_;
};

}  // namespace Zef::NboAttrLog
