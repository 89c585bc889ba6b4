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
    virtual bool AddScriptFunction(const char* name, ScriptFunction function) = 0;
    virtual IModule* GetLogicModule(const char* name) = 0;
    virtual bool AddClassEventCallback(const char* className, int eventId, MessageHandler handler,
                                       int flags) = 0;
    virtual bool AddCustomMsgCallback(int messageId, MessageHandler handler, int flags) = 0;

    // --- diagnostics
    virtual void Echo(const char* text) = 0;
    virtual void Trace(const char* text) = 0;

    // --- properties (a returned text stays valid until the next kernel call)
    virtual std::int32_t QueryAttrInt(const ObjectId& object, const char* name) = 0;
    virtual float QueryAttrFloat(const ObjectId& object, const char* name) = 0;
    virtual const char* QueryAttrString(const ObjectId& object, const char* name) = 0;
    virtual const char16_t* QueryAttrWideStr(const ObjectId& object, const char* name) = 0;

    // --- objects and children
    virtual int GetObjectType(const ObjectId& object) = 0;
    virtual bool Exists(const ObjectId& object) = 0;
    virtual ObjectId GetParent(const ObjectId& object) = 0;
    virtual ObjectId GetChild(const ObjectId& container, const char16_t* name) = 0;
    virtual ObjectId GetFirstChild(const ObjectId& container, ChildCursor& cursor) = 0;
    virtual ObjectId GetNextChild(const ObjectId& container, ChildCursor& cursor) = 0;

    // --- players by name: local lookup, remote presence, stored messages
    virtual ObjectId FindPlayer(const char16_t* name) = 0;
    virtual int QueryRemotePlayer(const char16_t* name) = 0;
    virtual int QueryPlayerRecord(const char16_t* name, IVarList& result) = 0;
    virtual int CheckPlayerRecord(const char16_t* name, const ObjectId& record) = 0;
    virtual bool SendStoredMessage(const char16_t* name, const ObjectId& record,
                                   const char16_t* senderName, const NameValue& senderValue,
                                   const IVarList& message) = 0;

    // --- system information and client messages
    virtual bool SysInfo(const ObjectId& player, int kind, const char* textId,
                         const IVarList& args) = 0;
    virtual bool SysInfoByName(const char16_t* playerName, int kind, const char* textId,
                               const IVarList& args) = 0;
    virtual bool SendToClient(const ObjectId& player, const ObjectId& samePlayer,
                              const IVarList& message) = 0;
    virtual bool SendToClientByName(const char16_t* playerName, const ObjectId& nullId,
                                    const IVarList& message) = 0;
    virtual int SendCustomMessage(const ObjectId& from, const ObjectId& to,
                                  const IVarList& message) = 0;
    virtual int SendCustomMessageByName(const char16_t* playerName, const IVarList& message) = 0;
    virtual NameValue MakeNameValue(const char16_t* senderName) = 0;

    // --- script calls (argument indexes count from 1)
    virtual void RaiseScriptError(ScriptContext* context, const char* text) = 0;
    virtual int GetScriptArgCount(ScriptContext* context) = 0;
    virtual bool IsScriptArgString(ScriptContext* context, int index) = 0;
    virtual bool IsScriptArgWideStr(ScriptContext* context, int index) = 0;
    virtual bool IsScriptArgObject(ScriptContext* context, int index) = 0;
    virtual const char* GetScriptArgString(ScriptContext* context, int index) = 0;
    virtual const char16_t* GetScriptArgWideStr(ScriptContext* context, int index) = 0;
    virtual ObjectId GetScriptArgObject(ScriptContext* context, int index) = 0;

    // --- class declaration (class ids are the host's)
    virtual const char* GetResourcePath() = 0;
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
    virtual ObjectId CreateObject(const ObjectId& parent, const char* config) = 0;

    // --- properties by type
    virtual bool FindAttr(const ObjectId& object, const char* name) = 0;
    virtual int GetAttrType(const ObjectId& object, const char* name) = 0;
    virtual bool GetAttrList(const ObjectId& object, IVarList& names) = 0;
    virtual bool IsAttrSaving(const ObjectId& object, const char* name) = 0;
    virtual ObjectId QueryAttrObject(const ObjectId& object, const char* name) = 0;
    virtual bool SetAttrInt(const ObjectId& object, const char* name, std::int32_t value) = 0;
    virtual bool SetAttrFloat(const ObjectId& object, const char* name, float value) = 0;
    virtual bool SetAttrString(const ObjectId& object, const char* name, const char* value) = 0;
    virtual bool SetAttrWideStr(const ObjectId& object, const char* name,
                                const char16_t* value) = 0;
    virtual bool SetAttrObject(const ObjectId& object, const char* name,
                               const ObjectId& value) = 0;

    // --- data entries (named typed values that are not declared by the class)
    virtual bool FindData(const ObjectId& object, const char* name) = 0;
    virtual bool AddData(const ObjectId& object, const char* name, int type) = 0;
    virtual int GetDataType(const ObjectId& object, const char* name) = 0;
    virtual bool GetDataList(const ObjectId& object, IVarList& names) = 0;
    virtual std::int32_t QueryDataInt(const ObjectId& object, const char* name) = 0;
    virtual float QueryDataFloat(const ObjectId& object, const char* name) = 0;
    virtual const char* QueryDataString(const ObjectId& object, const char* name) = 0;
    virtual const char16_t* QueryDataWideStr(const ObjectId& object, const char* name) = 0;
    virtual ObjectId QueryDataObject(const ObjectId& object, const char* name) = 0;
    virtual bool SetDataInt(const ObjectId& object, const char* name, std::int32_t value) = 0;
    virtual bool SetDataFloat(const ObjectId& object, const char* name, float value) = 0;
    virtual bool SetDataString(const ObjectId& object, const char* name, const char* value) = 0;
    virtual bool SetDataWideStr(const ObjectId& object, const char* name,
                                const char16_t* value) = 0;
    virtual bool SetDataObject(const ObjectId& object, const char* name,
                               const ObjectId& value) = 0;

    // --- records (named tables with typed columns)
    virtual bool FindRecord(const ObjectId& object, const char* name) = 0;
    virtual bool GetRecordList(const ObjectId& object, IVarList& names) = 0;
    virtual bool IsRecordSaving(const ObjectId& object, const char* name) = 0;
    virtual int GetRecordCols(const ObjectId& object, const char* name) = 0;
    virtual int GetRecordRows(const ObjectId& object, const char* name) = 0;
    virtual int GetRecordColType(const ObjectId& object, const char* name, int col) = 0;
    // Inserts an empty row at row (-1: at the end); the new row's index, -1 on failure.
    virtual int AddRecordRow(const ObjectId& object, const char* name, int row) = 0;
    virtual bool ClearRecord(const ObjectId& object, const char* name) = 0;
    virtual std::int32_t QueryRecordInt(const ObjectId& object, const char* name, int row,
                                        int col) = 0;
    virtual float QueryRecordFloat(const ObjectId& object, const char* name, int row, int col) = 0;
    virtual const char* QueryRecordString(const ObjectId& object, const char* name, int row,
                                          int col) = 0;
    virtual const char16_t* QueryRecordWideStr(const ObjectId& object, const char* name, int row,
                                               int col) = 0;
    virtual ObjectId QueryRecordObject(const ObjectId& object, const char* name, int row,
                                       int col) = 0;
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
    virtual void GetGameDateTime(float& date, float& time) = 0;
    virtual void DecodeGameDate(float date, int& year, int& month, int& day) = 0;
    virtual void DecodeGameTime(float time, int& hour, int& minute, int& second) = 0;

protected:
    // The host owns its kernel; modules never destroy it.
    ~IKernel() = default;
};
