// Value type codes: the kernel's type queries, class definitions, object data
// files and object state lists all name a value's type by these numbers.
#pragma once

enum TypeCode : int {
    kTypeNone = 0,
    kTypeBool = 1,  // known to class definitions; a stored value never has it
    kTypeInt = 2,
    kTypeFloat = 3,
    kTypeString = 4,
    kTypeWideStr = 5,
    kTypeObject = 6,
};
