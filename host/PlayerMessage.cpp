/*
 * Reads the message number from element 0 of the list.
 */
#include "host/PlayerMessage.h"

namespace refhost {

int PlayerMessage::Number() const {
    return message.GetCount() > 0 && message.GetType(0) == VARKIND_INT ? message.GetInt(0) : 0;
}

}  // namespace refhost
