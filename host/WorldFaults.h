// Faults a test or a program injects into a world: routes whose sends are
// refused, and players who log out right after a delivery.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace refhost {

class WorldFaults {
public:
    // While set, the kernel's send of that route (1, 2 or 3) reports
    // failure on every server and nothing is sent.
    void RefuseRoute(int route, bool refuse);
    bool IsRouteRefused(int route) const;

    // Right after the next delivery of a message whose number (element 0)
    // is messageNumber, the named player logs out.
    void LogoutAfterDelivery(int messageNumber, const std::u16string& name);
    // The player to log out now that a message of that number was
    // delivered, taken off the list; empty when none.
    std::optional<std::u16string> TakeLogoutAfter(int messageNumber);

private:
    bool refused_[4] = {false, false, false, false};
    struct LogoutTrigger {
        int messageNumber;
        std::u16string name;
    };
    std::vector<LogoutTrigger> logoutTriggers_;
};

}  // namespace refhost
