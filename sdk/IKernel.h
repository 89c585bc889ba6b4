// The game server's kernel as a logic module sees it. The host implements it
// and passes it to every module operation and callback. The order of the
// operations is part of the binary contract: the operations the look service
// uses come first, in their fixed order; the rest follow, grouped by concern.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Callbacks.h"
#include "IVarList.h"
#include "ObjectId.h"

class IModule;
class ScriptContext;

// An opaque 8-byte value the kernel makes from a sender's name for stored
// messages (route 3 of delivery by name).
using NameValue = std::uint64_t;

// Cursor of a child enumeration, kept by the caller between calls.
using ChildCursor = std::size_t;

class IKernel {
public:
    // --- registration and modules
    // True when scripts can now call `function` by `name`.
    virtual bool AddScriptFunction(const char* name, ScriptFunction function) = 0;
    // The logic module registered under `name`, or null. The host owns it; it
    // stays valid until the host shuts its modules down.
    virtual IModule* GetLogicModule(const char* name) = 0;
    // True when each event `eventId` on an object of the class will call
    // `handler` with self = that object.
    virtual bool AddClassEventCallback(const char* className, int eventId, MessageHandler handler,
                                       int flags) = 0;
    // True when each client message `messageId` will call `handler` with
    // self = the sending player.
    virtual bool AddCustomMsgCallback(int messageId, MessageHandler handler, int flags) = 0;

    // --- diagnostics
    // Echo shows a text on the server console, Trace writes it to the server's
    // trace log; a null text is taken as empty.
    virtual void Echo(const char* text) = 0;
    virtual void Trace(const char* text) = 0;

    // --- properties (a returned text stays valid until the next kernel call)
    // The property's value; 0, 0.0f, "" or u"" when the object or property
    // is missing or of another type. Texts are never null.
    virtual std::int32_t QueryAttrInt(const ObjectId& object, const char* name) = 0;
    virtual float QueryAttrFloat(const ObjectId& object, const char* name) = 0;
    virtual const char* QueryAttrString(const ObjectId& object, const char* name) = 0;
    virtual const char16_t* QueryAttrWideStr(const ObjectId& object, const char* name) = 0;

    // --- objects and children
    // The object's type (1 scene, 2 player, 3 npc, 4 item, 5 container,
    // 6 helper); 0 when it does not exist.
    virtual int GetObjectType(const ObjectId& object) = 0;
    // True while the object exists on this server.
    virtual bool Exists(const ObjectId& object) = 0;
    // The parent; the null id for a top-level or unknown object.
    virtual ObjectId GetParent(const ObjectId& object) = 0;
    // The child of that name; the null id when there is none.
    virtual ObjectId GetChild(const ObjectId& container, const char16_t* name) = 0;
    // The first and the next child, moving `cursor` on; the null id (which
    // fails Exists) after the last child or for an unknown container.
    virtual ObjectId GetFirstChild(const ObjectId& container, ChildCursor& cursor) = 0;
    virtual ObjectId GetNextChild(const ObjectId& container, ChildCursor& cursor) = 0;

    // --- players by name: local lookup, remote presence, stored messages
    // The named player's object on this server; the null id when the player
    // is not on this server.
    virtual ObjectId FindPlayer(const char16_t* name) = 0;
    // The number (greater than 0) of the other server where the named player
    // is online; 0 or less when the player is here, offline or unknown.
    virtual int QueryRemotePlayer(const char16_t* name) = 0;
    // Clears `result` and adds the named player's record id: the number of
    // entries added, greater than 0 when the player has a record.
    virtual int QueryPlayerRecord(const char16_t* name, IVarList& result) = 0;
    // Greater than 0 when `record` is the named player's record, else 0.
    virtual int CheckPlayerRecord(const char16_t* name, const ObjectId& record) = 0;
    // True when the message is kept for the named player and raised as the
    // "player" event at the next login (at once when online); false when
    // `record` or `senderValue` does not match or it cannot be kept.
    virtual bool SendStoredMessage(const char16_t* name, const ObjectId& record,
                                   const char16_t* senderName, const NameValue& senderValue,
                                   const IVarList& message) = 0;

    // --- system information and client messages
    // True when the system information (`kind`, `textId`, `args`) reached
    // the player's client.
    virtual bool SysInfo(const ObjectId& player, int kind, const char* textId,
                         const IVarList& args) = 0;
    // The same for the named player, online on any server.
    virtual bool SysInfoByName(const char16_t* playerName, int kind, const char* textId,
                               const IVarList& args) = 0;
    // True when the list reached the client of `player` (`samePlayer` is
    // that player again).
    virtual bool SendToClient(const ObjectId& player, const ObjectId& samePlayer,
                              const IVarList& message) = 0;
    // True when the list reached the client of the named player, online on
    // any server (`nullId` is the null id).
    virtual bool SendToClientByName(const char16_t* playerName, const ObjectId& nullId,
                                    const IVarList& message) = 0;
    // Non-zero when the message was sent: it arrives later as the event of
    // `to`'s class, sender = `from`; 0 when it was not sent.
    virtual int SendCustomMessage(const ObjectId& from, const ObjectId& to,
                                  const IVarList& message) = 0;
    // Non-zero when the message was sent to the named player, online on
    // another server, where it arrives as the "player" event; 0 when not.
    virtual int SendCustomMessageByName(const char16_t* playerName, const IVarList& message) = 0;
    // The value SendStoredMessage expects with that sender's name; the same
    // on every server of a world.
    virtual NameValue MakeNameValue(const char16_t* senderName) = 0;

    // --- script calls (argument indexes count from 1)
    // Makes the running script call fail with the text.
    virtual void RaiseScriptError(ScriptContext* context, const char* text) = 0;
    // The number of arguments of the running call; 0 for an unknown context.
    virtual int GetScriptArgCount(ScriptContext* context) = 0;
    // True when argument `index` is, in turn, a narrow text, a wide text, an
    // object id.
    virtual bool IsScriptArgString(ScriptContext* context, int index) = 0;
    virtual bool IsScriptArgWideStr(ScriptContext* context, int index) = 0;
    virtual bool IsScriptArgObject(ScriptContext* context, int index) = 0;
    // The argument's value; "", u"" or the null id when it is of another
    // type. Texts are never null and stay valid while the call runs.
    virtual const char* GetScriptArgString(ScriptContext* context, int index) = 0;
    virtual const char16_t* GetScriptArgWideStr(ScriptContext* context, int index) = 0;
    virtual ObjectId GetScriptArgObject(ScriptContext* context, int index) = 0;

    // --- class declaration (class ids are the host's)
    // The folder of the server's resource files, to which file names are
    // appended; never null, valid until the next kernel call.
    virtual const char* GetResourcePath() = 0;
    // Each declaration is true when it was added to the class `classId`;
    // false for an unknown class, an empty or taken name or a bad type or
    // save kind. Objects created afterwards get it.
    virtual bool AddClassProperty(int classId, const char* name, int type, bool save,
                                  const char* description) = 0;
    virtual bool AddClassPropertyEx(int classId, const char* name, int type, const char* extra,
                                    bool isPublic, bool isPrivate, bool save,
                                    const char* description) = 0;
    virtual bool AddClassPropertyWithSaveKind(int classId, const char* name, int type, int saveKind,
                                              const char* description) = 0;
    virtual bool AddClassPropertyExWithSaveKind(int classId, const char* name, int type,
                                                const char* extra, bool isPublic, bool isPrivate,
                                                int saveKind, const char* description) = 0;
    virtual bool AddClassRecord(int classId, const char* name, int cols, int maxRows,
                                bool save) = 0;
    virtual bool AddClassRecordWithSaveKind(int classId, const char* name, int cols, int maxRows,
                                            int saveKind) = 0;
    virtual bool SetClassRecordColType(int classId, const char* name, int col, int type) = 0;
    virtual bool SetClassRecordVisible(int classId, const char* name, const char* visibleName) = 0;

    // --- object creation: a new child of parent, made from a configuration text
    // The new object; the null id when `config` names no class or the parent
    // does not exist.
    virtual ObjectId CreateObject(const ObjectId& parent, const char* config) = 0;

    // --- properties by type
    // True when the object has the property.
    virtual bool FindAttr(const ObjectId& object, const char* name) = 0;
    // The property's type code (2 to 6); 0 when it is missing.
    virtual int GetAttrType(const ObjectId& object, const char* name) = 0;
    // Clears `names` and adds each property's name as a narrow text; false
    // for an unknown object.
    virtual bool GetAttrList(const ObjectId& object, IVarList& names) = 0;
    // True when the property is saved with the object.
    virtual bool IsAttrSaving(const ObjectId& object, const char* name) = 0;
    // The object id the property holds; the null id when missing or of
    // another type.
    virtual ObjectId QueryAttrObject(const ObjectId& object, const char* name) = 0;
    // True when the property exists with the value's type and now holds it.
    virtual bool SetAttrInt(const ObjectId& object, const char* name, std::int32_t value) = 0;
    virtual bool SetAttrFloat(const ObjectId& object, const char* name, float value) = 0;
    virtual bool SetAttrString(const ObjectId& object, const char* name, const char* value) = 0;
    virtual bool SetAttrWideStr(const ObjectId& object, const char* name,
                                const char16_t* value) = 0;
    virtual bool SetAttrObject(const ObjectId& object, const char* name,
                               const ObjectId& value) = 0;

    // --- data entries (named typed values that are not declared by the class)
    // True when the object has the data entry.
    virtual bool FindData(const ObjectId& object, const char* name) = 0;
    // True when the entry was added with its type's empty value; false when
    // it is present, the object is unknown or the type is not 2 to 6.
    virtual bool AddData(const ObjectId& object, const char* name, int type) = 0;
    // The entry's type code; 0 when it is missing.
    virtual int GetDataType(const ObjectId& object, const char* name) = 0;
    // Clears `names` and adds each entry's name; false for an unknown object.
    virtual bool GetDataList(const ObjectId& object, IVarList& names) = 0;
    // The entry's value; the empty value of the type when missing or of
    // another type. Texts are never null and stay valid until the next kernel
    // call.
    virtual std::int32_t QueryDataInt(const ObjectId& object, const char* name) = 0;
    virtual float QueryDataFloat(const ObjectId& object, const char* name) = 0;
    virtual const char* QueryDataString(const ObjectId& object, const char* name) = 0;
    virtual const char16_t* QueryDataWideStr(const ObjectId& object, const char* name) = 0;
    virtual ObjectId QueryDataObject(const ObjectId& object, const char* name) = 0;
    // True when the entry exists with the value's type and now holds it;
    // never adds an entry.
    virtual bool SetDataInt(const ObjectId& object, const char* name, std::int32_t value) = 0;
    virtual bool SetDataFloat(const ObjectId& object, const char* name, float value) = 0;
    virtual bool SetDataString(const ObjectId& object, const char* name, const char* value) = 0;
    virtual bool SetDataWideStr(const ObjectId& object, const char* name,
                                const char16_t* value) = 0;
    virtual bool SetDataObject(const ObjectId& object, const char* name,
                               const ObjectId& value) = 0;

    // --- records (named tables with typed columns)
    // True when the object has the record.
    virtual bool FindRecord(const ObjectId& object, const char* name) = 0;
    // Clears `names` and adds each record's name; false for an unknown object.
    virtual bool GetRecordList(const ObjectId& object, IVarList& names) = 0;
    // True when the record is saved with the object.
    virtual bool IsRecordSaving(const ObjectId& object, const char* name) = 0;
    // Columns and rows of the record; 0 for an unknown record.
    virtual int GetRecordCols(const ObjectId& object, const char* name) = 0;
    virtual int GetRecordRows(const ObjectId& object, const char* name) = 0;
    // The column's type code; 0 for an unknown record or column.
    virtual int GetRecordColType(const ObjectId& object, const char* name, int col) = 0;
    // Inserts an empty row at row (-1: at the end); the new row's index, -1 on failure.
    virtual int AddRecordRow(const ObjectId& object, const char* name, int row) = 0;
    // True when the record exists; all its rows are removed.
    virtual bool ClearRecord(const ObjectId& object, const char* name) = 0;
    // The cell's value; the empty value when the cell is out of range or of
    // another type. Texts are never null and stay valid until the next kernel
    // call.
    virtual std::int32_t QueryRecordInt(const ObjectId& object, const char* name, int row,
                                        int col) = 0;
    virtual float QueryRecordFloat(const ObjectId& object, const char* name, int row, int col) = 0;
    virtual const char* QueryRecordString(const ObjectId& object, const char* name, int row,
                                          int col) = 0;
    virtual const char16_t* QueryRecordWideStr(const ObjectId& object, const char* name, int row,
                                               int col) = 0;
    virtual ObjectId QueryRecordObject(const ObjectId& object, const char* name, int row,
                                       int col) = 0;
    // True when the cell now holds the value; false out of range, past the
    // record's maximum rows or for another type.
    virtual bool SetRecordInt(const ObjectId& object, const char* name, int row, int col,
                              std::int32_t value) = 0;
    virtual bool SetRecordFloat(const ObjectId& object, const char* name, int row, int col,
                                float value) = 0;
    virtual bool SetRecordString(const ObjectId& object, const char* name, int row, int col,
                                 const char* value) = 0;
    virtual bool SetRecordWideStr(const ObjectId& object, const char* name, int row, int col,
                                  const char16_t* value) = 0;
    virtual bool SetRecordObject(const ObjectId& object, const char* name, int row, int col,
                                 const ObjectId& value) = 0;

    // --- game calendar: a date value and a time value, decoded by the kernel
    // The game's current date value and time value, as DecodeGameDate and
    // DecodeGameTime read them.
    virtual void GetGameDateTime(float& date, float& time) = 0;
    // The year, month and day of a date value.
    virtual void DecodeGameDate(float date, int& year, int& month, int& day) = 0;
    // The hour, minute and second of a time value.
    virtual void DecodeGameTime(float time, int& hour, int& minute, int& second) = 0;

protected:
    // The host owns its kernel; modules never destroy it.
    ~IKernel() = default;
};
