// The three logic modules the look module asks the host for by name. A real
// server has its own; these are the least that makes a look work, and they
// reach the game only through the kernel they are called with.
#pragma once

#include <string>

#include "SiblingModules.h"

// "ItemBaseSystem": "Name=<name>; WorldUID=<id>", and "; Price=<price>"
// when asked for the price.
class ExampleItemBase : public IItemBaseSystem {
public:
    bool DescribeItem(IKernel* kernel, const ObjectId& item, std::string& text, bool withName,
                      bool withProperties, bool withPrice) override;
};

// "ContainerBaseSystem": the first child whose narrow-text property equals
// the value's text; only "==" is offered.
class ExampleContainerBase : public IContainerBaseSystem {
public:
    ObjectId FindChildByProperty(IKernel* kernel, const ObjectId& container, const char* property,
                                 const ValueHolder& value, const char* op) override;
};

// "SysInfoSystem": hands the text id and its arguments to the kernel.
class ExampleSysInfo : public ISysInfoSystem {
public:
    bool SendSysInfo(IKernel* kernel, const ObjectId& player, int kind, const char* textId,
                     const IVarList& args) override;
};
