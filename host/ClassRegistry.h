// Logic classes of a server: named sets of property and record declarations
// that objects created from the class receive. Class ids start at 1.
#pragma once

#include <string>
#include <vector>

#include "host/GameObject.h"

namespace refhost {

struct ClassDecl {
    int id = 0;
    std::string name;
    int objectType = kObjectNone;
    std::vector<Property> properties;  // declared properties with their empty values
    std::vector<RecordShape> records;
};

class ClassRegistry {
public:
    // A new class; its id, or 0 when the name is empty or taken.
    int Declare(const std::string& name, int objectType);
    int Find(const std::string& name) const;  // 0 when unknown
    const ClassDecl* Get(int classId) const;
    const ClassDecl* Get(const std::string& name) const;
    const std::vector<ClassDecl>& Classes() const { return classes_; }

    // Declarations; each is false for an unknown class, an empty or taken
    // name, a type other than 2 to 6 or a save kind other than 0 to 3.
    bool AddProperty(int classId, const char* name, int type, const PropertyFlags& flags);
    // cols 1 to kMaxRecordCols, maxRows 1 or more; columns start as int.
    bool AddRecord(int classId, const char* name, int cols, int maxRows, int saveKind);
    bool SetRecordColType(int classId, const char* name, int col, int type);
    bool SetRecordVisible(int classId, const char* name, const char* visibleName);

    // Gives an object the class's properties and records; false when unknown.
    bool Instantiate(int classId, GameObject& object) const;

    static constexpr int kMaxRecordCols = 256;

private:
    ClassDecl* Edit(int classId);
    RecordShape* EditRecord(int classId, const char* name);

    std::vector<ClassDecl> classes_;
};

}  // namespace refhost
