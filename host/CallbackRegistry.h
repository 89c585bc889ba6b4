// The callbacks and script functions registered with one server, raised as
// a client message, a class event or a script call, and the script calls
// running on it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Callbacks.h"
#include "IKernel.h"
#include "host/ScriptCall.h"

namespace refhost {

class CallbackRegistry {
public:
    // False for a null handler, an empty class name or the same handler
    // registered again for the same id (and class). The flags are kept, not
    // interpreted.
    bool AddCustomMsg(int messageId, MessageHandler handler, int flags);
    bool AddClassEvent(const char* className, int eventId, MessageHandler handler, int flags);
    // False for a null or empty name, a null function or a taken name.
    bool AddScript(const char* name, ScriptFunction function);

    std::size_t CustomMsgHandlerCount(int messageId) const;
    std::size_t ClassEventHandlerCount(const std::string& className, int eventId) const;
    bool HasScript(const std::string& name) const;

    // Whether the handlers get a copy of the arguments, or the caller's list
    // itself: only for a list no handler can reach, such as a delivered
    // message the world has already taken off its queue.
    enum class Arguments { kCopied, kPrivate };

    // Runs every handler of the message id, or of the class and event id, in
    // registration order, on copies of self, sender and args, so that a
    // handler may destroy objects or register callbacks while others are
    // pending. The handlers are those registered when the raise begins. The
    // number run.
    int RaiseCustomMessage(IKernel& kernel, int messageId, const ObjectId& self,
                           const ObjectId& sender, const IVarList& args) const;
    int RaiseClassEvent(IKernel& kernel, const std::string& className, int eventId,
                        const ObjectId& self, const ObjectId& sender, const IVarList& args,
                        Arguments arguments = Arguments::kCopied) const;
    // Calls the script function with the list's entries as its arguments.
    ScriptResult RunScript(IKernel& kernel, const std::string& name, const IVarList& args);
    // The script call of this context while it runs; null otherwise.
    ScriptCall* ActiveCall(ScriptContext* context) const;

    // Drops every handler and script function whose code `isDropped` names
    // (those of a library about to be closed).
    void DropCode(const std::function<bool(const void* code)>& isDropped);

private:
    struct CustomMsgCallback {
        int messageId;
        MessageHandler handler;
        int flags;
    };
    struct ClassEventCallback {
        std::string className;
        int eventId;
        MessageHandler handler;
        int flags;
    };
    struct ScriptEntry {
        std::string name;
        ScriptFunction function;
    };

    class HandlerList;
    static int Run(IKernel& kernel, const HandlerList& handlers, const ObjectId& self,
                   const ObjectId& sender, const IVarList& args, Arguments arguments);

    std::vector<CustomMsgCallback> customMsgCallbacks_;
    std::vector<ClassEventCallback> classEventCallbacks_;
    std::vector<ScriptEntry> scriptFunctions_;
    std::vector<ScriptCall*> activeCalls_;
};

}  // namespace refhost
