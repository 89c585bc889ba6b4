// The interfaces of the host's logic modules that the look module calls.
// A host registers modules of these names that implement them; the look
// module finds them with IKernel::GetLogicModule and casts by name.
#pragma once

#include <string>

#include "IModule.h"
#include "IVarList.h"
#include "ObjectId.h"

class IKernel;
class ValueHolder;  // typed comparison value, see Utility/ValueHolder.h

constexpr const char* kItemBaseSystemName = "ItemBaseSystem";
constexpr const char* kContainerBaseSystemName = "ContainerBaseSystem";
constexpr const char* kSysInfoSystemName = "SysInfoSystem";

class IItemBaseSystem : public IModule {
public:
    // Writes a readable description of the item into text (a buffer the
    // caller pre-fills with NULs; the text used is up to the first NUL).
    virtual bool DescribeItem(IKernel* kernel, const ObjectId& item, std::string& text,
                              bool withName, bool withProperties, bool withPrice) = 0;
};

class IContainerBaseSystem : public IModule {
public:
    // First child of container whose property compares true with value by op
    // ("==", "!=", ">", ...); an id for which Exists is false when none does.
    virtual ObjectId FindChildByProperty(IKernel* kernel, const ObjectId& container,
                                         const char* property, const ValueHolder& value,
                                         const char* op) = 0;
};

class ISysInfoSystem : public IModule {
public:
    virtual bool SendSysInfo(IKernel* kernel, const ObjectId& player, int kind, const char* textId,
                             const IVarList& args) = 0;
};
