// The host's context of one script-function call: the kernel, the call's
// typed arguments and the errors the function raised.
#pragma once

#include <string>
#include <vector>

#include "CVarList.h"
#include "ScriptContext.h"

namespace refhost {

class ScriptCall final : public ScriptContext {
public:
    // Arguments keep the kinds of the list's entries (int, float, string,
    // wide string, object, ...); they are copied.
    ScriptCall(IKernel* kernel, const IVarList& arguments);
    ~ScriptCall() = default;
    ScriptCall(const ScriptCall&) = delete;
    ScriptCall& operator=(const ScriptCall&) = delete;

    const IVarList& Arguments() const { return arguments_; }
    int ArgCount() const { return static_cast<int>(arguments_.GetCount()); }
    // Kind of argument index (counted from 1); 0 when out of range.
    int ArgKind(int index) const;

    void RaiseError(const char* text) { errors_.emplace_back(text != nullptr ? text : ""); }
    const std::vector<std::string>& Errors() const { return errors_; }

private:
    CVarList arguments_;
    std::vector<std::string> errors_;
};

// What a script run gave back.
struct ScriptResult {
    bool found = false;                // a function of that name was registered
    int returnValue = 0;               // the function's result
    std::vector<std::string> errors;   // texts raised with RaiseScriptError, in order

    bool Raised() const { return !errors.empty(); }
};

}  // namespace refhost
