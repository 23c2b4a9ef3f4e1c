// README: mirroring a system to another process over a socket.
#include <Inventory/model/ModularSystem.h>
#include <Zef/attrlog/Link.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

using Zef::NboAttrLog::Link;

// The caller owns the event loop.
void pump(Link& link, auto done) {
   while (link.isOpen() && !done()) {
      pollfd p{link.fd(), static_cast<short>(POLLIN | (link.wantsWrite() ? POLLOUT : 0)), 0};
      ::poll(&p, 1, 100);
      link.pump();
   }
}

int main() {
   int fds[2];
   if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 1;
   pid_t const child = ::fork();
   if (child < 0) return 1;
   if (child == 0) {
      // The peer, a read-only copy. It closes the owner's end: held open here,
      // that end would keep the owner from seeing the peer leave.
      ::close(fds[0]);
      Link peer(fds[1]);
      peer.mount();
      pump(peer, [&] { return peer.synced(); });
      auto copy = Zef::dynamicPtrCast<Inventory::ModularSystem>(peer.root());
      if (!copy || !copy->card(1)) return 1;
      std::cout << "copy has card 1 of type " << copy->card(1)->cardType() << "\n";
      return 0;
   }
   ::close(fds[1]);  // the peer's end, for the same reason
   auto system = Inventory::modularSystemFactory("router");
   system->cardIs(1)->cardTypeIs("supervisor");
   Link owner(fds[0]);
   owner.publish(system, Zef::NboAttrLog::Access::readOnly);
   pump(owner, [&] { return false; });  // until the peer has its copy and leaves
   int status = 0;
   ::waitpid(child, &status, 0);
   return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
