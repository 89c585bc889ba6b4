// Object state and property helpers over the host kernel: the whole state of
// an object (properties, data entries, records) to and from a flat variant
// list, and property conditions and changes written as operator texts.
#pragma once

#include "IKernel.h"
#include "IVarList.h"
#include "ObjectId.h"

// ---- Object state list ----------------------------------------------------------
// Layout, from the first entry appended:
//   P (int), P x [name (string), value]
//   D (int), D x [type code (int), name (string), value]
//   R (int), R x [name (string), N rows (int), N x C cells row by row]
// Values are int, float, string, wide string or ObjectId by the type code;
// other types are written as the empty string. C is not stored: the reader
// takes it from the object's record.

// Appends the object's state to `list`. withObjects: include object-typed
// properties and data entries (object-typed cells are always written, as the
// empty string when excluded). withUnsaved: include properties and records
// the host does not persist. False, with nothing written, when the object
// does not exist.
bool SaveObjectToList(IKernel* kernel, const ObjectId& object, IVarList& list, bool withObjects,
                      bool withUnsaved);

// Writes a state list (read from position 0) into an existing object of the
// same class. Missing data entries are created; a property name the object
// lacks is reported and skipped; a record name it lacks is reported once and
// ends the record part, since the block's cell count is unknown. Records are
// emptied and refilled row by row. Reports go to the kernel's Echo.
// False when the object does not exist, or when the list ends before its
// counts say (reported; what came before stays written); true otherwise.
bool LoadObjectFromList(IKernel* kernel, const ObjectId& object, const IVarList& list);

// ---- Property conditions and changes by operator text ------------------------------
// Compares the property (left) with the value text (right) by a comparison
// operator ("==", ">=", "<=", ">", "<", "!="), read by the property's type.
// An object property is compared for equality with a "first.second" id text,
// whatever the operator. False when the property is missing.
bool CheckAttr(IKernel* kernel, const ObjectId& object, const char* name, const char* op,
               const char* text);
// Compares the same property of two objects (the first is the left operand);
// object properties compare for equality whatever the operator. False unless
// both objects have the property.
bool CompareAttrs(IKernel* kernel, const ObjectId& first, const ObjectId& second,
                  const char* name, const char* op);
// Assigns to or combines the property with the value text: numbers take
// "=", "+", "-", "*", "/"; texts "=" and "+" (append); objects "=". True when
// the property was written; nothing is written on any other operator, on an
// integer division by zero, or on a missing property.
bool ChangeAttr(IKernel* kernel, const ObjectId& object, const char* name, const char* op,
                const char* text);
