#include <Zef/attrlog/Link.h>

#include <Zef/attrlog/Session.h>
#include <Zef/core/Exception.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace Zef::NboAttrLog {

Link::Link(int fd) : fd_(fd) {
   int const flags = ::fcntl(fd_, F_GETFL, 0);
   if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

Link::~Link() {
   if (session_) session_->close();
   if (fd_ >= 0) ::close(fd_);
}

void Link::start(std::unique_ptr<Session> session) {
   if (session_) throw RangeException("the link has been published or mounted already");
   session_ = std::move(session);
   session_->softLimitIs(softLimit_);
}

bool Link::wantsWrite() const noexcept { return open_ && session_ && session_->wantsWrite(); }
bool Link::synced() const noexcept { return session_ && session_->synced(); }
Ptr<Entity> Link::root() const { return session_ ? session_->root() : nullptr; }

void Link::softLimitIs(std::size_t bytes) noexcept {
   softLimit_ = bytes;
   if (session_) session_->softLimitIs(bytes);
}

void Link::publish(Ptr<Entity> const& root, Access access) {
   start(std::make_unique<Session>(Session::Side::owner));
   try {
      session_->publish(root, access);
   } catch (std::exception const& e) {
      close(e.what());
      throw;
   }
}

void Link::mount(Ptr<Entity> const& oldRoot) {
   start(std::make_unique<Session>(Session::Side::copy));
   session_->mount(oldRoot);
}

void Link::close(std::string why) {
   if (!open_) return;
   open_ = false;
   error_ = std::move(why);
   if (session_) session_->close();
   if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void Link::pump() {
   if (!open_ || !session_) return;
   Session& session = *session_;
   try {
      char buffer[65536];
      {
         for (;;) {
            ssize_t const n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
               session.received(buffer, static_cast<std::size_t>(n));
               // A short read emptied the socket; poll tells when more arrives.
               if (static_cast<std::size_t>(n) < sizeof buffer) break;
               continue;
            }
            if (n == 0) {
               close("the peer closed the link");
               return;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            close(std::string("cannot read: ") + std::strerror(errno));
            return;
         }
         session.flow();
         while (session.pendingSize() > 0) {
            ssize_t const n =
                ::send(fd_, session.pending(), session.pendingSize(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
               session.consumed(static_cast<std::size_t>(n));
               session.flow();
               continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            close(std::string("cannot write: ") + std::strerror(errno));
            return;
         }
      }
   } catch (std::exception const& e) {
      close(e.what());
   }
}

}  // namespace Zef::NboAttrLog
