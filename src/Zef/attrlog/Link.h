#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <Zef/attrlog/Protocol.h>
#include <Zef/core/Export.h>
#include <Zef/core/Ptr.h>
#include <Zef/entity/Entity.h>

namespace Zef::NboAttrLog {

// The bytes-only machinery behind a link; private to the library.
class Session;

// Mirrors one root entity over one connected stream socket. The caller owns
// the event loop: poll the descriptor for reading, and for writing too while
// wantsWrite(), and call pump() when it is ready.
//
// A failure (the peer's bytes, a write a read-only peer may not make, an
// exception while applying or sending) ends this link only: isOpen() turns
// false and error() says why. The tree and other links go on; a copy stays
// readable and can be mounted again on a new link. The link neither
// authenticates nor encrypts: whoever opens the socket decides who the peer is.
class ZEF_EXPORT Link {
public:
   // Takes the descriptor and makes it non-blocking; closes it when destroyed.
   explicit Link(int fd);
   ~Link();
   Link(Link const&) = delete;
   Link& operator=(Link const&) = delete;

   void publish(Ptr<Entity> const& root, Access access);
   void mount(Ptr<Entity> const& oldRoot = nullptr);

   // Reads what has arrived, applies it, runs flow-outs and writes; never blocks.
   void pump();
   bool wantsWrite() const noexcept;
   bool synced() const noexcept;
   Ptr<Entity> root() const;
   bool isOpen() const noexcept { return open_; }
   std::string const& error() const noexcept { return error_; }
   int fd() const noexcept { return fd_; }
   // The session behind the link, for the library's own tests; null before
   // publish or mount.
   Session* session() noexcept { return session_.get(); }
   void softLimitIs(std::size_t bytes) noexcept;
   // Ends the link, keeping the reason.
   void close(std::string why);

private:
   void start(std::unique_ptr<Session> session);
   int fd_;
   bool open_ = true;
   std::string error_;
   std::size_t softLimit_ = defaultSoftLimit;
   std::unique_ptr<Session> session_;
};

}  // namespace Zef::NboAttrLog
