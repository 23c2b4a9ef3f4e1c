#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <Zef/attrlog/Protocol.h>
#include <Zef/attrlog/Table.h>
#include <Zef/attrlog/Wire.h>
#include <Zef/core/Export.h>
#include <Zef/core/Ptr.h>
#include <Zef/entity/Entity.h>

namespace Zef::NboAttrLog {

class Adapter;

// Both ends of one mirrored tree, on bytes alone: the output buffer, the
// input's frame assembly, the adapters by entity id and the queue of
// flow-outs. The owner publishes a root; the copy mounts one. A Session never
// blocks and never touches a socket: Link moves its bytes.
//
// Failure: a peer's bytes that break the protocol, a write a read-only peer
// may not make, or an exception from applying a message or from a flow-out
// make received() or flow() throw; the caller ends the session with close().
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
   char const* pending() const noexcept { return out_.data() + sent_; }
   std::size_t pendingSize() const noexcept { return out_.size() - sent_; }
   void consumed(std::size_t n) noexcept;
   // The output may hold this many bytes before changes wait in dirty state.
   void softLimitIs(std::size_t bytes) noexcept { softLimit_ = bytes < bufferBlock ? bufferBlock : bytes; }
   bool hasRoom() const noexcept { return pendingSize() + bufferBlock <= softLimit_; }
   // Bytes wait, or a flow-out could run.
   bool wantsWrite() const noexcept {
      return pendingSize() > 0 || (queueHead_ < queue_.size() && runnable() && hasRoom());
   }

   bool synced() const noexcept { return synced_; }
   Ptr<Entity> root() const { return root_; }
   Side side() const noexcept { return side_; }
   Access access() const noexcept { return access_; }
   std::size_t adapters() const noexcept { return byId_.size(); }
   // The id under which both ends know an entity on this session; 0 for none.
   EntityId entityId(Entity const& e) const;
   bool closed() const noexcept { return closed_; }
   // Frees every adapter; the copy stays as it is and can be mounted again.
   void close() noexcept;

private:
   friend class Adapter;
   friend class SessionReceiver;
   class Frame;

   bool runnable() const noexcept { return side_ == Side::owner || synced_; }
   EntityId nextId() noexcept;
   bool assignedHere(EntityId id) const noexcept;
   Adapter* adapterOf(Entity const& e) const;
   bool rooted(Entity const& e) const;
   Ptr<Adapter> adapterIs(Entity& e, EntityId id, bool assignedHere);
   Ptr<Adapter> liveAdapterIs(Entity& e);
   void unbind(Adapter& a);
   void queue(Adapter& a);
   void wake();
   void maybeSynced();
   void dispatch(Reader& frame);
   void applyOrphan(Reader& r);
   void writeGreeting();
   void checkWritable(char const* what) const;
   void checkChild(EntityId id, Entity const* existing) const;
   void bindReceived(Entity& child, EntityId id);
   void fail(char const* message);
   void throwIfFailed();

   Side side_;
   Access access_ = Access::readWrite;
   bool greeted_ = false;
   bool peerFresh_ = false;  // the copy at the other end was mounted new
   bool synced_ = false;
   bool sentSynced_ = false;
   bool closed_ = false;
   Ptr<Entity> root_;
   Ptr<Entity> oldRoot_;
   EntityId next_;
   std::size_t softLimit_ = defaultSoftLimit;
   std::vector<char> out_;
   std::size_t sent_ = 0;
   std::vector<char> in_;
   std::unordered_map<EntityId, Ptr<Adapter>> byId_;
   std::vector<Ptr<Adapter>> queue_;  // flow-outs in arrival order
   std::size_t queueHead_ = 0;
   std::vector<Ptr<Adapter>> paused_;
   std::vector<Ptr<Adapter>> retired_;  // entities the peer reported dead that live on here
   std::uint64_t announcements_ = 0;    // entities announced so far
   std::size_t owing_ = 0;              // adapters that still owe a full copy
   std::string failure_;
};

}  // namespace Zef::NboAttrLog
