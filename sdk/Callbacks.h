// Signatures of everything the host calls back into a module.
#pragma once

#include "IVarList.h"
#include "ObjectId.h"

class IKernel;
class ScriptContext;

// Custom messages from a client and class events on an object.
// self: the object the call arrives on; sender: a second object id; args:
// the message or event list, element 0 its id.
using MessageHandler = int (*)(IKernel* kernel, const ObjectId& self, const ObjectId& sender,
                               const IVarList& args);

// Script functions: the context carries the kernel and the call's arguments.
using ScriptFunction = int (*)(ScriptContext* context);
