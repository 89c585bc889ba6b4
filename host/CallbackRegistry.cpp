/*
 * Keeps three flat vectors of registrations (custom-message handlers, class-event handlers and
 * named script functions) and searches them linearly on every raise or lookup. A raise first
 * gathers the matching handlers into a HandlerList and only then calls Run. That way a handler
 * that registers more callbacks during the loop neither moves the vector being walked nor joins
 * the current raise. RunScript keeps its ScriptCall on activeCalls_ for the length of the call so
 * that ActiveCall can map a script context back to it. DropCode removes each entry whose code
 * address the caller's predicate names.
 */
#include "host/CallbackRegistry.h"

#include <algorithm>
#include <optional>

#include "CVarList.h"

namespace refhost {

// Duplicates are judged by id and handler pointer alone, so the same handler with other flags is
// still refused, while the same handler under another id is accepted.
bool CallbackRegistry::AddCustomMsg(int messageId, MessageHandler handler, int flags) {
    if (handler == nullptr) return false;
    for (const CustomMsgCallback& c : customMsgCallbacks_) {
        if (c.messageId == messageId && c.handler == handler) return false;
    }
    customMsgCallbacks_.push_back(CustomMsgCallback{messageId, handler, flags});
    return true;
}

// The class name is stored as a std::string copy, so the caller's buffer need not outlive the
// registration, and later matches compare by content.
bool CallbackRegistry::AddClassEvent(const char* className, int eventId, MessageHandler handler,
                                     int flags) {
    if (className == nullptr || *className == '\0' || handler == nullptr) return false;
    for (const ClassEventCallback& c : classEventCallbacks_) {
        if (c.className == className && c.eventId == eventId && c.handler == handler) return false;
    }
    classEventCallbacks_.push_back(ClassEventCallback{className, eventId, handler, flags});
    return true;
}

// Script names are unique: a second registration under a taken name fails rather than replacing
// the first.
bool CallbackRegistry::AddScript(const char* name, ScriptFunction function) {
    if (name == nullptr || *name == '\0' || function == nullptr || HasScript(name)) return false;
    scriptFunctions_.push_back(ScriptEntry{name, function});
    return true;
}

std::size_t CallbackRegistry::CustomMsgHandlerCount(int messageId) const {
    return static_cast<std::size_t>(
        std::count_if(customMsgCallbacks_.begin(), customMsgCallbacks_.end(),
                      [messageId](const CustomMsgCallback& c) { return c.messageId == messageId; }));
}

std::size_t CallbackRegistry::ClassEventHandlerCount(const std::string& className, int eventId) const {
    return static_cast<std::size_t>(std::count_if(
        classEventCallbacks_.begin(), classEventCallbacks_.end(),
        [&](const ClassEventCallback& c) { return c.className == className && c.eventId == eventId; }));
}

bool CallbackRegistry::HasScript(const std::string& name) const {
    return std::any_of(scriptFunctions_.begin(), scriptFunctions_.end(),
                       [&name](const ScriptEntry& e) { return e.name == name; });
}

// The handlers of one raise, taken before the first runs: a handler may
// register more, which would move the registry's vectors. Most ids have a
// handler or two, kept here without an allocation of their own.
class CallbackRegistry::HandlerList {
public:
    void Add(MessageHandler handler) {
        // The first kInline handlers go into the array. The ninth copies those eight into more_
        // and appends itself, after which more_ holds every handler in order; with 10 handlers,
        // more_ has 10 entries and inline_ is no longer read.
        if (count_ < kInline) {
            inline_[count_] = handler;
        } else {
            if (count_ == kInline) more_.assign(inline_, inline_ + kInline);
            more_.push_back(handler);
        }
        ++count_;
    }
    // The storage is chosen by count alone: up to 8 handlers it is the array, beyond that more_,
    // which then holds all of them.
    const MessageHandler* begin() const { return count_ > kInline ? more_.data() : inline_; }
    const MessageHandler* end() const { return begin() + count_; }
    std::size_t size() const { return count_; }

private:
    static constexpr std::size_t kInline = 8;
    MessageHandler inline_[kInline] = {};
    std::vector<MessageHandler> more_;
    std::size_t count_ = 0;
};

int CallbackRegistry::Run(IKernel& kernel, const HandlerList& handlers, const ObjectId& self,
                          const ObjectId& sender, const IVarList& args, Arguments arguments) {
    // With no handler, nothing is copied and 0 is returned.
    if (handlers.size() == 0) return 0;
    // Copies: a handler may destroy objects or register more callbacks.
    const ObjectId selfCopy = self;
    const ObjectId senderCopy = sender;
    std::optional<CVarList> argsCopy;
    // Only kCopied pays for a list copy. kPrivate hands the caller's list straight through to the
    // handlers.
    if (arguments == Arguments::kCopied) argsCopy.emplace(args);
    const IVarList& handed = argsCopy ? static_cast<const IVarList&>(*argsCopy) : args;
    // The loop walks the snapshot, not the registry, so a handler registered during this raise
    // first runs on the next raise.
    for (MessageHandler handler : handlers) handler(&kernel, selfCopy, senderCopy, handed);
    return static_cast<int>(handlers.size());
}

int CallbackRegistry::RaiseCustomMessage(IKernel& kernel, int messageId, const ObjectId& self,
                                         const ObjectId& sender, const IVarList& args) const {
    HandlerList handlers;
    for (const CustomMsgCallback& c : customMsgCallbacks_) {
        if (c.messageId == messageId) handlers.Add(c.handler);
    }
    return Run(kernel, handlers, self, sender, args, Arguments::kCopied);
}

int CallbackRegistry::RaiseClassEvent(IKernel& kernel, const std::string& className, int eventId,
                                      const ObjectId& self, const ObjectId& sender,
                                      const IVarList& args, Arguments arguments) const {
    HandlerList handlers;
    for (const ClassEventCallback& c : classEventCallbacks_) {
        if (c.eventId == eventId && c.className == className) handlers.Add(c.handler);
    }
    return Run(kernel, handlers, self, sender, args, arguments);
}

ScriptResult CallbackRegistry::RunScript(IKernel& kernel, const std::string& name, const IVarList& args) {
    ScriptResult result;
    auto it = std::find_if(scriptFunctions_.begin(), scriptFunctions_.end(),
                           [&name](const ScriptEntry& e) { return e.name == name; });
    if (it == scriptFunctions_.end()) return result;
    // The pointer is copied out before the call because the function may register scripts and
    // reallocate scriptFunctions_, which would leave the iterator dangling.
    const ScriptFunction function = it->function;
    result.found = true;
    // The call lives in this stack frame, and its address is on activeCalls_ only between the push
    // and the pop; nested RunScript calls stack on top of it in order.
    ScriptCall call(&kernel, args);
    activeCalls_.push_back(&call);
    result.returnValue = function(&call);
    activeCalls_.pop_back();
    result.errors = call.Errors();
    return result;
}

ScriptCall* CallbackRegistry::ActiveCall(ScriptContext* context) const {
    for (ScriptCall* call : activeCalls_) {
        // Each active call is compared as its ScriptContext base, so the cast adjusts for where
        // that base sits inside ScriptCall.
        if (static_cast<ScriptContext*>(call) == context) return call;
    }
    return nullptr;
}

void CallbackRegistry::DropCode(const std::function<bool(const void* code)>& isDropped) {
    // Handlers and script functions are plain function pointers, and their code address is what
    // isDropped tests.
    auto address = [](auto function) { return reinterpret_cast<const void*>(function); };
    // Erase-remove keeps the surviving entries in their order, so later raises still run them in
    // registration order.
    customMsgCallbacks_.erase(
        std::remove_if(customMsgCallbacks_.begin(), customMsgCallbacks_.end(),
                       [&](const CustomMsgCallback& c) { return isDropped(address(c.handler)); }),
        customMsgCallbacks_.end());
    classEventCallbacks_.erase(
        std::remove_if(classEventCallbacks_.begin(), classEventCallbacks_.end(),
                       [&](const ClassEventCallback& c) { return isDropped(address(c.handler)); }),
        classEventCallbacks_.end());
    scriptFunctions_.erase(
        std::remove_if(scriptFunctions_.begin(), scriptFunctions_.end(),
                       [&](const ScriptEntry& e) { return isDropped(address(e.function)); }),
        scriptFunctions_.end());
}

}  // namespace refhost
