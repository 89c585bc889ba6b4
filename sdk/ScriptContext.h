// Per-call context of a script function. The host derives its own context
// from this and keeps the call's arguments there; a module only ever reads the
// kernel and hands the context back to the kernel's script-argument operations.
#pragma once

class IKernel;

class ScriptContext {
public:
    explicit ScriptContext(IKernel* kernel) : kernel_(kernel) {}
    IKernel* GetKernel() const { return kernel_; }

protected:
    ~ScriptContext() = default;

private:
    IKernel* kernel_;
};
