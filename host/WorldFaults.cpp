/*
 * Keeps the faults a world injects: a flag for each send route, and an ordered list of pending
 * logouts, each tied to a message number. The world reads them as it sends and after each
 * delivery.
 */
#include "host/WorldFaults.h"

#include <utility>

#include "host/PlayerMessage.h"

namespace refhost {

void WorldFaults::RefuseRoute(int route, bool refuse) {
    // Only routes 1 to 3 are kept, and slot 0 goes unused. Any other route is ignored here and
    // always reads as not refused.
    if (route >= kRouteLocal && route <= kRouteStored) refused_[route] = refuse;
}

bool WorldFaults::IsRouteRefused(int route) const {
    return route >= kRouteLocal && route <= kRouteStored && refused_[route];
}

void WorldFaults::LogoutAfterDelivery(int messageNumber, const std::u16string& name) {
    logoutTriggers_.push_back(LogoutTrigger{messageNumber, name});
}

// Triggers fire in the order they were added. Two triggers for one number fire on two successive
// deliveries of that number, not both at once.
std::optional<std::u16string> WorldFaults::TakeLogoutAfter(int messageNumber) {
    for (auto it = logoutTriggers_.begin(); it != logoutTriggers_.end(); ++it) {
        if (it->messageNumber != messageNumber) continue;
        std::u16string name = std::move(it->name);
        logoutTriggers_.erase(it);
        return name;
    }
    return std::nullopt;
}

}  // namespace refhost
