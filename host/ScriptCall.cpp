/*
 * Holds one script call's copied arguments and its raised errors, with arguments counted from 1.
 */
#include "host/ScriptCall.h"

namespace refhost {

ScriptCall::ScriptCall(IKernel* kernel, const IVarList& arguments)
    : ScriptContext(kernel), arguments_(arguments) {}

int ScriptCall::ArgKind(int index) const {
    // Maps indexes 1..ArgCount to list slots 0..ArgCount-1.
    if (index < 1 || index > ArgCount()) return 0;
    return arguments_.GetType(static_cast<std::size_t>(index - 1));
}

}  // namespace refhost
