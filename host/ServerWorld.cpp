// The parts of a server that belong to the in-process World rather than to
// the kernel: a standalone server's private world, and the shortcuts of the
// host API to the world's inboxes and pump. The kernel itself reaches the
// world only through WorldLink.
#include "host/Server.h"
#include "host/World.h"

namespace refhost {

Server::Server()
    : ownWorld_(std::make_unique<World>(*this)),
      link_(ownWorld_.get()),
      number_(1),
      objects_(1),
      routes_(*this, *link_) {
    DeclareBuiltInClasses();
}

World& Server::GetWorld() { return dynamic_cast<World&>(*link_); }

const std::vector<CVarList>& Server::ClientInbox(const std::u16string& name) const {
    return dynamic_cast<const World&>(*link_).ClientInbox(name);
}

const std::vector<SysInfoMessage>& Server::SysInfoInbox(const std::u16string& name) const {
    return dynamic_cast<const World&>(*link_).SysInfoInbox(name);
}

std::size_t Server::RunUntilIdle() { return GetWorld().RunUntilIdle(); }

}  // namespace refhost
