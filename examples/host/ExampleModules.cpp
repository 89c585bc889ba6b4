/*
 * Implements the three sibling modules with nothing but kernel calls: item descriptions built from
 * three item properties, a child search by narrow-text property, and system information passed
 * straight to the kernel.
 */
#include "ExampleModules.h"

#include <cstring>

#include "IKernel.h"
#include "TextConversion.h"
#include "ValueHolder.h"

bool ExampleItemBase::DescribeItem(IKernel* kernel, const ObjectId& item, std::string& text, bool withName,
                                   bool withProperties, bool withPrice) {
    // An unknown item gives false and leaves text untouched.
    if (!kernel->Exists(item)) return false;
    std::string description;
    auto add = [&](const std::string& key, const std::string& value) {
        if (!description.empty()) description += "; ";
        description += key + "=" + value;
    };
    // Narrow texts travel in the server's code page (0: its default).
    if (withName) add("Name", ToNarrowText(kernel->QueryAttrWideStr(item, "Name"), 0));
    if (withProperties) add("WorldUID", kernel->QueryAttrString(item, "WorldUID"));
    // Example: with name and price asked, a "Sword" without a Price property gives a "Name=Sword"
    // entry and a Price entry for 0, since missing ints read 0.
    if (withPrice) add("Price", FormatInt(kernel->QueryAttrInt(item, "Price")));
    // The caller reads the buffer up to its first NUL.
    text.assign(description);
    return true;
}

ObjectId ExampleContainerBase::FindChildByProperty(IKernel* kernel, const ObjectId& container,
                                                   const char* property, const ValueHolder& value,
                                                   const char* op) {
    // Any operator but "==" gives the null id without searching.
    if (property == nullptr || op == nullptr || std::strcmp(op, "==") != 0) return ObjectId();
    // The look module passes the id as the holder's narrow text.
    const char* wanted = value.GetString();
    ChildCursor cursor = 0;
    for (ObjectId child = kernel->GetFirstChild(container, cursor); kernel->Exists(child);
         child = kernel->GetNextChild(container, cursor)) {
        // A child without the property reads as "", so it matches an empty wanted text.
        if (std::strcmp(kernel->QueryAttrString(child, property), wanted) == 0) return child;
    }
    return ObjectId();
}

bool ExampleSysInfo::SendSysInfo(IKernel* kernel, const ObjectId& player, int kind, const char* textId,
                                 const IVarList& args) {
    return kernel->SysInfo(player, kind, textId, args);
}
