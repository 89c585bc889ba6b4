// A kernel whose objects have typed properties and nothing else, for unit
// tests of the property helpers. Every write is logged, so a test can tell a
// write of the same value from no write at all.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "StubKernel.h"

// Objects are keyed by ObjectId::AsUint64 and then by property name. Only names registered through
// Add exist. Every Query on an unknown object or name returns 0, an empty string or the null id.
class PropertyKernel : public StubKernel {
public:
    // Each type has its own field, and the field used depends only on the operation. A setter
    // writes its own field whatever type the slot was added with.
    struct Slot {
        int type = 0;
        std::int32_t i = 0;
        float f = 0.0f;
        std::string s;
        std::u16string w;
        ObjectId o;
    };

    // operator[] creates the object and the slot on first use. Adding an existing name keeps its
    // stored values and only replaces the type. The returned reference stays valid because
    // std::map never moves its nodes, so callers can set an initial value through it.
    Slot& Add(const ObjectId& object, const std::string& name, int type) {
        Slot& slot = objects_[object.AsUint64()][name];
        slot.type = type;
        return slot;
    }
    // Returns a pointer into the map, or null if either the object or the name is unknown. Nothing
    // erases slots, so the pointer stays valid for the kernel's lifetime.
    const Slot* Get(const ObjectId& object, const std::string& name) const {
        auto found = objects_.find(object.AsUint64());
        if (found == objects_.end()) return nullptr;
        auto slot = found->second.find(name);
        return slot == found->second.end() ? nullptr : &slot->second;
    }

    // "SetAttrInt Name", ... in call order.
    std::vector<std::string> writes;

    bool FindAttr(const ObjectId& object, const char* name) override {
        return Get(object, name) != nullptr;
    }
    int GetAttrType(const ObjectId& object, const char* name) override {
        const Slot* slot = Get(object, name);
        return slot != nullptr ? slot->type : 0;
    }
    std::int32_t QueryAttrInt(const ObjectId& object, const char* name) override {
        const Slot* slot = Get(object, name);
        return slot != nullptr ? slot->i : 0;
    }
    float QueryAttrFloat(const ObjectId& object, const char* name) override {
        const Slot* slot = Get(object, name);
        return slot != nullptr ? slot->f : 0.0f;
    }
    const char* QueryAttrString(const ObjectId& object, const char* name) override {
        const Slot* slot = Get(object, name);
        // The pointer refers to the slot's own string, so a later SetAttrString on the same name
        // can invalidate it.
        return slot != nullptr ? slot->s.c_str() : "";
    }
    const char16_t* QueryAttrWideStr(const ObjectId& object, const char* name) override {
        const Slot* slot = Get(object, name);
        return slot != nullptr ? slot->w.c_str() : u"";
    }
    ObjectId QueryAttrObject(const ObjectId& object, const char* name) override {
        const Slot* slot = Get(object, name);
        return slot != nullptr ? slot->o : ObjectId();
    }
    bool SetAttrInt(const ObjectId& object, const char* name, std::int32_t value) override {
        return Write(object, name, "SetAttrInt", [&](Slot& s) { s.i = value; });
    }
    bool SetAttrFloat(const ObjectId& object, const char* name, float value) override {
        return Write(object, name, "SetAttrFloat", [&](Slot& s) { s.f = value; });
    }
    bool SetAttrString(const ObjectId& object, const char* name, const char* value) override {
        return Write(object, name, "SetAttrString", [&](Slot& s) { s.s = value; });
    }
    bool SetAttrWideStr(const ObjectId& object, const char* name, const char16_t* value) override {
        return Write(object, name, "SetAttrWideStr", [&](Slot& s) { s.w = value; });
    }
    bool SetAttrObject(const ObjectId& object, const char* name, const ObjectId& value) override {
        return Write(object, name, "SetAttrObject", [&](Slot& s) { s.o = value; });
    }

private:
    template <typename Change>
    bool Write(const ObjectId& object, const char* name, const char* operation, Change change) {
        // The write is logged before the lookup, so attempts on unknown objects or names appear in
        // writes even though they return false. A test can therefore tell a helper that skipped
        // the call from one whose call failed.
        writes.push_back(std::string(operation) + " " + name);
        auto found = objects_.find(object.AsUint64());
        if (found == objects_.end()) return false;
        auto slot = found->second.find(name);
        if (slot == found->second.end()) return false;
        // The slot's type is not checked, so SetAttrInt on a float slot changes only its i field.
        change(slot->second);
        return true;
    }

    std::map<std::uint64_t, std::map<std::string, Slot>> objects_;
};
