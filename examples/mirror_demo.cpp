// Two processes: the owner builds an eight-slot system and changes it; the
// peer mirrors it over a socket and prints what it hears on its copy. Each
// writes the final state of its tree to a file, for the caller to compare.
//
// Usage: mirror_demo OWNER_TREE_FILE PEER_TREE_FILE

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <vector>

#include <Zef/attrlog/Link.h>

#include "Build.h"
#include "Describe.h"

namespace {

using Zef::NboAttrLog::Link;

// Pumps the link until `done` holds or the link closes.
void pumpUntil(Link& link, std::function<bool()> const& done, int timeoutMs = 10000) {
   for (int waited = 0; link.isOpen() && !done() && waited < timeoutMs;) {
      pollfd p{link.fd(), static_cast<short>(POLLIN | (link.wantsWrite() ? POLLOUT : 0)), 0};
      int const ready = ::poll(&p, 1, 50);
      if (ready == 0) waited += 50;
      link.pump();
   }
}

class CopyWatcher : public Inventory::ModularSystem::NotifieeConst {
public:
   void onCard(Inventory::SlotId slot) override {
      std::cout << "peer heard: card " << slot << (notifier()->card(slot) ? " inserted" : " removed")
                << std::endl;
   }
   void onPortRole(Zef::String8 port) override {
      std::cout << "peer heard: port " << port << " is " << notifier()->portRole(port) << std::endl;
   }
   void onGenerationIdMarker() override {
      std::cout << "peer heard: generation marker " << notifier()->generationIdMarker().value() << std::endl;
   }
};

int runPeer(int fd, char const* treeFile) {
   Link link(fd);
   link.mount();
   pumpUntil(link, [&] { return link.synced(); });
   auto copy = Zef::dynamicPtrCast<Inventory::ModularSystem>(link.root());
   if (!copy) {
      std::cerr << "peer: no copy: " << link.error() << "\n";
      return 1;
   }
   std::cout << "peer: synced, " << Example::countCards(*copy) << " cards" << std::endl;
   auto watcher = Zef::create<CopyWatcher>();
   watcher->isRegisteredNotifieeIs(true);
   watcher->notifierIs(copy);
   pumpUntil(link, [] { return false; });  // until the owner closes the link
   std::cout << "peer: link ended (" << link.error() << "); its copy:" << std::endl;
   std::string const tree = Example::describe(*copy);
   std::cout << tree;
   std::ofstream(treeFile) << tree;
   Example::clearPeers(*copy);
   return 0;
}

int runOwner(int fd, char const* treeFile) {
   auto system = Example::buildSystem();
   Link link(fd);
   link.publish(system, Zef::NboAttrLog::Access::readOnly);
   auto quiet = [&] { return !link.wantsWrite(); };
   // Nothing is written before the peer's greeting: wait until the first copy has gone.
   pumpUntil(link, [&] { return link.synced() && quiet(); });
   std::cout << "owner: published " << Example::countCards(*system) << " cards" << std::endl;
   ::usleep(200 * 1000);  // let the peer attach its observer

   std::cout << "owner: swapping the card in slot 5" << std::endl;
   system->cardDel(5);
   Example::insertCard(*system, 5, "linecard", "SN2005");
   system->portRoleIs("Ethernet5/1", "uplink");
   system->generationIdMarkerInc(1);
   pumpUntil(link, quiet);
   std::ofstream(treeFile) << Example::describe(*system);
   link.close("the owner is done");
   Example::clearPeers(*system);
   return 0;
}

}  // namespace

int main(int argc, char** argv) {
   if (argc != 3) {
      std::cerr << "usage: mirror_demo OWNER_TREE_FILE PEER_TREE_FILE\n";
      return 2;
   }
   int fds[2];
   if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 1;
   pid_t const child = ::fork();
   if (child < 0) return 1;
   if (child == 0) {
      ::close(fds[0]);
      return runPeer(fds[1], argv[2]);
   }
   ::close(fds[1]);
   int const owner = runOwner(fds[0], argv[1]);
   int status = 0;
   ::waitpid(child, &status, 0);
   return owner != 0 ? owner : (WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}
