#include <Zef/attrlog/Link.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include <Zef/attrlog/Adapter.h>
#include <Zef/attrlog/LinkSession.h>
#include <Zef/attrlog/Session.h>
#include <Zef/core/Exception.h>

namespace Zef::NboAttrLog {

class Link::State {
public:
   explicit State(int fd) : fd(fd) {}
   ~State() {
      if (session) {
         session->endedIs(nullptr);
         session->close();
      }
      if (fd >= 0) ::close(fd);
   }
   State(State const&) = delete;
   State& operator=(State const&) = delete;

   void start(Session::Side side);
   // Ends the link, keeping the reason. It never fails: a reason that cannot
   // be stored for want of memory is kept as the allocation failure's text,
   // which fits the string's own room.
   void close(std::string_view why) noexcept;
   void pump();

   int fd;
   bool open = true;
   bool pumping = false;
   std::string error;
   std::size_t softLimit = defaultSoftLimit;
   std::unique_ptr<Session> session;

private:
   bool read();
   void write();
   // Ends the link when the session ended itself (a failure met in a reactor).
   void follow();
};

void Link::State::start(Session::Side side) {
   if (session) throw RangeException("the link has been published or mounted already");
   session = std::make_unique<Session>(side);
   session->softLimitIs(softLimit);
   // A failure met in a reactor between pumps ends the link at once, so
   // that the peer learns of it without waiting for the next pump.
   session->endedIs([this] { follow(); });
}

void Link::State::close(std::string_view why) noexcept {
   if (!open) return;
   open = false;
   try {
      error.assign(why);
   } catch (std::bad_alloc const& e) {
      try {
         error.assign(e.what());
      } catch (std::bad_alloc const&) {
         error.clear();
      }
   }
   if (session) session->close();
   if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void Link::State::follow() {
   if (open && session && session->closed()) {
      close(session->error().empty() ? std::string_view("the session was closed")
                                     : std::string_view(session->error()));
   }
}

// Reads at most pumpReadLimit bytes; false when the link ended.
bool Link::State::read() {
   char buffer[65536];
   std::size_t taken = 0;
   while (open && taken < pumpReadLimit) {
      ssize_t const n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
         taken += static_cast<std::size_t>(n);
         session->received(buffer, static_cast<std::size_t>(n));
         // A short read emptied the socket; poll tells when more arrives.
         if (static_cast<std::size_t>(n) < sizeof buffer) break;
         continue;
      }
      if (n == 0) {
         close("the peer closed the link");
         return false;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      close(std::string("cannot read: ") + std::strerror(errno));
      return false;
   }
   return open;
}

void Link::State::write() {
   session->flow();
   while (open && session->pendingSize() > 0) {
      ssize_t const n = ::send(fd, session->pending(), session->pendingSize(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
         session->consumed(static_cast<std::size_t>(n));
         session->flow();
         continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      close(std::string("cannot write: ") + std::strerror(errno));
      return;
   }
}

void Link::State::pump() {
   follow();
   if (!open || !session) return;
   if (pumping) throw Exception(String8("entity reactor is already active"), Exception::IdBitArray());
   struct Pumping {
      explicit Pumping(bool& b) : b(b) { b = true; }
      ~Pumping() { b = false; }
      bool& b;
   } const mark(pumping);
   try {
      if (read()) write();
   } catch (std::exception const& e) {
      close(e.what());
   } catch (...) {
      close("an exception of unknown type");
   }
}

Link::Link(int fd) : state_(std::make_shared<State>(fd)) {
   int const flags = ::fcntl(fd, F_GETFL, 0);
   if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A pump() that a handler of this link runs keeps the state until it returns.
Link::~Link() { state_->close("the link was destroyed"); }

void Link::publish(Ptr<Entity> const& root, Access access) {
   state_->start(Session::Side::owner);
   try {
      state_->session->publish(root, access);
   } catch (std::exception const& e) {
      state_->close(e.what());
      throw;
   }
}

void Link::mount(Ptr<Entity> const& oldRoot) {
   state_->start(Session::Side::copy);
   try {
      state_->session->mount(oldRoot);
   } catch (std::exception const& e) {
      state_->close(e.what());
      throw;
   }
}

void Link::pump() {
   std::shared_ptr<State> const state = state_;  // a handler may destroy this Link
   state->pump();
}

bool Link::wantsWrite() const noexcept {
   return state_->open && state_->session && state_->session->wantsWrite();
}
bool Link::synced() const noexcept { return state_->session && state_->session->synced(); }
Ptr<Entity> Link::root() const { return state_->session ? state_->session->root() : nullptr; }
bool Link::isOpen() const noexcept { return state_->open; }
std::string const& Link::error() const noexcept { return state_->error; }
int Link::fd() const noexcept { return state_->fd; }
Session* LinkSession::of(Link& link) noexcept { return link.state_->session.get(); }

void Link::softLimitIs(std::size_t bytes) noexcept {
   state_->softLimit = bytes;
   if (state_->session) state_->session->softLimitIs(bytes);
}

// Closing runs reactors (the peer's entities that only the session held let
// go of what they name), and one may destroy this Link: the state stays
// until the close is done.
void Link::close(std::string why) {
   std::shared_ptr<State> const keep = state_;
   keep->close(why);
}

}  // namespace Zef::NboAttrLog
