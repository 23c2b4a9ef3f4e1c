#include <Zef/attrlog/Link.h>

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

void Link::start(Session::Side side) {
   if (session_) throw RangeException("the link has been published or mounted already");
   session_ = std::make_unique<Session>(side);
   session_->softLimitIs(softLimit_);
}

void Link::softLimitIs(std::size_t bytes) noexcept {
   softLimit_ = bytes;
   if (session_) session_->softLimitIs(bytes);
}

void Link::publish(Ptr<Entity> const& root, Access access) {
   start(Session::Side::owner);
   try {
      session_->publish(root, access);
   } catch (std::exception const& e) {
      close(e.what());
      throw;
   }
}

void Link::mount(Ptr<Entity> const& oldRoot) {
   start(Session::Side::copy);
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
