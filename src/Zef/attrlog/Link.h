#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <Zef/attrlog/Protocol.h>
#include <Zef/core/Export.h>
#include <Zef/core/Ptr.h>
#include <Zef/entity/Entity.h>

namespace Zef::NboAttrLog {

// Mirrors one root entity over one connected stream socket. The caller owns
// the event loop: poll the descriptor for reading, and for writing too while
// wantsWrite(), and call pump() when it is ready.
//
// A failure (the peer's bytes, a write a read-only peer may not make, an
// exception while applying or sending) ends this link only, once: isOpen()
// turns false, error() keeps the first reason, and later pumps do nothing.
// The tree and other links go on; a copy stays readable and can be mounted
// again on a new link. The link neither authenticates nor encrypts: whoever
// opens the socket decides who the peer is.
//
// Handlers: pump() applies the peer's changes, so the reactors of the
// mirrored entities run inside it. A reactor may change the tree; its change
// is sent like any other. It may call close() on this link: the link ends
// once the frame being applied is done, and nothing more is applied. It may
// destroy the Link: the link ends the same way, and the descriptor is closed
// when pump() returns. It may not pump this link again: that call throws
// "entity reactor is already active" and changes nothing.
class ZEF_EXPORT Link {
public:
   // Takes the descriptor and makes it non-blocking; closes it when destroyed.
   explicit Link(int fd);
   ~Link();
   Link(Link const&) = delete;
   Link& operator=(Link const&) = delete;

   void publish(Ptr<Entity> const& root, Access access);
   void mount(Ptr<Entity> const& oldRoot = nullptr);

   // Reads what has arrived (at most pumpReadLimit bytes, so that one busy
   // peer cannot hold up the caller's other links), applies it, runs
   // flow-outs and writes; never blocks. Bytes left in the socket keep it
   // readable for poll, so the caller's loop comes back.
   void pump();
   bool wantsWrite() const noexcept;
   bool synced() const noexcept;
   Ptr<Entity> root() const;
   bool isOpen() const noexcept;
   std::string const& error() const noexcept;
   int fd() const noexcept;
   void softLimitIs(std::size_t bytes) noexcept;
   // Ends the link, keeping the reason.
   void close(std::string why);

private:
   class State;
   // The library reaches the session behind a link through LinkSession, which
   // is not installed.
   friend struct LinkSession;
   // Shared with a running pump(), so that a handler may destroy the Link.
   std::shared_ptr<State> state_;
};

}  // namespace Zef::NboAttrLog
