// Small, real stand-ins for the host's sibling logic modules that the look
// module calls: item descriptions, a child search by property, and system
// information. They work only through the kernel they are given.
#pragma once

#include <set>
#include <string>

#include "SiblingModules.h"

namespace refhost {

// ItemBaseSystem.
//
// DescribeItem writes one line of "key=value" pairs joined by "; ":
//   withName        "Name=<the item's Name property>" (first; empty when the
//                   item has no Name)
//   withProperties  "<property>=<value>" for every other property of the item
//                   in declaration order, except Name and Price
//   withPrice       "Price=<the item's int Price property>" (last; 0 when none)
// Values: ints in decimal, floats with %g, narrow texts as they are, wide
// texts converted to the default code page, object ids as ident.serial.
// Example with all three flags: "Name=Iron Sword; WorldUID=S-1; Level=5; Price=120"
// The text is written from the start of the buffer and followed by a NUL
// (the buffer grows when it is too short); the rest of the buffer is left
// alone. False, with the buffer untouched, when the item does not exist or
// a refusal was injected for it.
class ItemBaseStandIn final : public IItemBaseSystem {
public:
    bool DescribeItem(IKernel* kernel, const ObjectId& item, std::string& text, bool withName,
                      bool withProperties, bool withPrice) override;

    // Fault injection: refuse to describe one item, or every item.
    void RefuseItem(const ObjectId& item) { refused_.insert(item.AsUint64()); }
    void RefuseAll(bool refuse) { refuseAll_ = refuse; }
    void ClearRefusals();
    int CallCount() const { return calls_; }

private:
    std::set<unsigned long long> refused_;
    bool refuseAll_ = false;
    int calls_ = 0;
    std::string scratch_;  // DescribeItem's text under construction
};

// ContainerBaseSystem.
//
// FindChildByProperty walks the container's children in order and returns
// the first whose property compares true with the value by the operator
// ("==", "!=", ">", ">=", "<", "<="), the property being the left operand.
// The comparison follows the property's type:
//   int     CompareInt with an int value (kind 2), a float value truncated
//           (kind 3), or a text (kind 0 with data, or 4) that is a whole
//           decimal number
//   float   CompareFloat with a float or int value, or a text that is a number
//   string  CompareString with a narrow text (kind 0 with data, or 4), or a
//           wide text (kind 5) converted to the default code page
//   wstring CompareWideString with a wide text, or a narrow text converted
//           from the default code page
//   object  "==" / "!=" with an object value (kind 6) or a text "ident.serial"
// A value of kind 0 means its buffer holds narrow text. A child without the
// property, or a value that cannot be read as the property's type, does not
// match. The null id when nothing matches or the container does not exist.
class ContainerBaseStandIn final : public IContainerBaseSystem {
public:
    ObjectId FindChildByProperty(IKernel* kernel, const ObjectId& container, const char* property,
                                 const ValueHolder& value, const char* op) override;
    int CallCount() const { return calls_; }

private:
    int calls_ = 0;
};

// SysInfoSystem: SendSysInfo hands the information to the kernel's SysInfo.
class SysInfoStandIn final : public ISysInfoSystem {
public:
    bool SendSysInfo(IKernel* kernel, const ObjectId& player, int kind, const char* textId,
                     const IVarList& args) override;

    // Fault injection: report failure and send nothing.
    void Refuse(bool refuse) { refuse_ = refuse; }
    int CallCount() const { return calls_; }

private:
    bool refuse_ = false;
    int calls_ = 0;
};

// Which stand-ins Server::InstallStandIns registers.
enum StandInSet : unsigned {
    kStandInItemBase = 1u,
    kStandInContainerBase = 2u,
    kStandInSysInfo = 4u,
    kAllStandIns = 7u,
};

}  // namespace refhost
