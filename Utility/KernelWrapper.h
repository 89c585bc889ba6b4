// Class and object facilities over the host kernel: the vocabulary of value
// types, typed property access by text, logic classes declared from XML
// definition files, and object data loaded from XML data files.
#pragma once

#include <cstdint>
#include <string>

#include "IKernel.h"
#include "ObjectId.h"
#include "TypeCodes.h"

class TiXmlDocument;
class TiXmlElement;

// ---- Type names -------------------------------------------------------------
// "int", "byte", "word", "dword" -> 2, "float" -> 3, "string" -> 4,
// "wstring" -> 5, "object" -> 6, "bool" -> 1, ASCII case ignored; anything
// else, and no text, -> 0.
int GetTypeByName(const char* name);
// Upper-case storage name: "DWORD", "FLOAT", "LONGSTR", "WIDESTR", "OBJECT";
// the empty text for every other code (boolean included).
const char* GetTypeStoreName(int type);
// "true" or "1" in any letter case; everything else, and no text, is false.
bool StringToBool(const char* text);

// ---- Properties whatever their declared type ---------------------------------
// Sets an integer or float property from an integer; true whenever the
// property exists, also when its type takes no integer and nothing was set.
bool SetAttrByInt(IKernel* kernel, const ObjectId& object, const char* name, std::int32_t value);
// True only when the property exists and is a float (resp. object) property.
bool SetAttrByFloat(IKernel* kernel, const ObjectId& object, const char* name, float value);
bool SetAttrByObject(IKernel* kernel, const ObjectId& object, const char* name,
                     const ObjectId& value);
// Sets an integer, float, text or wide-text property from text (narrow text in
// the default code page); false when the property is missing or of another type.
bool SetAttrFromText(IKernel* kernel, const ObjectId& object, const char* name, const char* text);
bool SetAttrFromWideText(IKernel* kernel, const ObjectId& object, const char* name,
                         const char16_t* text);
// The property's value as narrow text ("%d", "%f", the text, the wide text in
// the default code page); empty when the property is missing or of another type.
std::string GetAttrAsText(IKernel* kernel, const ObjectId& object, const char* name);

// The nearest ancestor (parent, grandparent, ...) whose object type is `type`;
// the null id when there is none. The object itself is never tested.
ObjectId FindAncestorOfType(IKernel* kernel, const ObjectId& object, std::int32_t type);

// ---- Logic classes from XML ---------------------------------------------------
// Declares one property, choosing the kernel operation by the flags: the
// extended operation when isPublic or isPrivate is set; save kind 2 for
// save+col, 3 for save+xml; otherwise the plain save flag. A null description
// is passed as the empty text.
bool CreateClassProperty(IKernel* kernel, int classId, const char* name, int type, bool save,
                         bool col, bool xml, bool isPublic, bool isPrivate,
                         const char* description = nullptr);
// Declares one record: save kind 2 for save+col, otherwise the plain save flag.
bool CreateClassRecord(IKernel* kernel, int classId, const char* name, int cols, int maxRows,
                       bool save, bool col);
// Reads <resource path><fileName> and declares the properties and records it
// lists. False when the file cannot be loaded or parsed (nothing declared);
// true otherwise, whatever the single declarations did: each refusal is
// reported to Trace and Echo and the load goes on.
bool OnCreateClassFromXml(IKernel* kernel, int classId, const char* fileName);

// ---- Object data from XML ------------------------------------------------------
// Reads <resource path><fileName> and applies its "Object" element to the
// object. False when the file cannot be loaded or parsed.
bool LoadObjectFromXml(IKernel* kernel, const ObjectId& object, const char* fileName);
// Sets the properties of the element's "BaseProperties" and appends the rows
// of its "RecordProperties" to the object, converting each "Value" text to
// the type the kernel reports; object-typed values create a new object through
// the kernel and fill it from the nested element. Always true.
bool LoadObjectFromXmlElement(IKernel* kernel, const ObjectId& object,
                              const TiXmlElement* element);

// Reads an XML file as the loaders above do: regular files only, nesting
// bounded (the parser recurses per level), and the text padded so that the
// parser cannot read past it. False when the file is refused or does not
// parse; the document's error text says why when the parser refused it, and
// is empty when the file was refused before parsing.
bool LoadXmlFile(TiXmlDocument& document, const std::string& path);
