// A kernel that refuses everything: every operation answers with its failure
// value (false, 0, 0.0, -1 for AddRecordRow, the null id, an empty text that
// is never null) and changes nothing. A host derives its kernel from it and
// overrides the operations its engine has; the rest stay safe refusals that a
// module already handles (an unknown property reads as empty, an object that
// does not exist ends a walk, a route that does not exist fails a delivery).
//
// Holds no state of its own; docs/host-guide.md says which operations the
// look module calls and what each must answer.
#pragma once

#include <cstdint>

#include "IKernel.h"

// Each override ignores its arguments and reads no member, so any id, name, list or context passed
// in, null pointers included, is accepted and never dereferenced here.
class KernelBase : public IKernel {
public:
    KernelBase() = default;
    // Deleting the copy operations here makes the implicit copy operations of every derived kernel
    // deleted too, unless that kernel declares its own, so a host kernel cannot be copied or
    // sliced into a KernelBase by value.
    KernelBase(const KernelBase&) = delete;
    KernelBase& operator=(const KernelBase&) = delete;
    // Virtual, so a host may destroy its derived kernel through a KernelBase pointer and still run
    // the derived destructor.
    virtual ~KernelBase() = default;

    // --- registration and modules
    bool AddScriptFunction(const char*, ScriptFunction) override { return false; }
    // A caller looking up a sibling module by name, such as kItemBaseSystemName, gets null here
    // and must test for it before casting and calling.
    IModule* GetLogicModule(const char*) override { return nullptr; }
    // Neither registration stores its handler, so no class event or custom message callback is
    // ever invoked.
    bool AddClassEventCallback(const char*, int, MessageHandler, int) override { return false; }
    bool AddCustomMsgCallback(int, MessageHandler, int) override { return false; }

    // --- diagnostics
    void Echo(const char*) override {}
    // Echo above and Trace both discard their text.
    void Trace(const char*) override {}

    // --- properties
    std::int32_t QueryAttrInt(const ObjectId&, const char*) override { return 0; }
    float QueryAttrFloat(const ObjectId&, const char*) override { return 0.0f; }
    // The empty literals have static storage, so these text pointers stay valid for the whole
    // program and a caller may keep them.
    const char* QueryAttrString(const ObjectId&, const char*) override { return ""; }
    const char16_t* QueryAttrWideStr(const ObjectId&, const char*) override { return u""; }

    // --- objects and children
    int GetObjectType(const ObjectId&) override { return 0; }
    // Every id reads as absent, the null id and non-null ids alike.
    bool Exists(const ObjectId&) override { return false; }
    ObjectId GetParent(const ObjectId&) override { return ObjectId(); }
    ObjectId GetChild(const ObjectId&, const char16_t*) override { return ObjectId(); }
    // The cursor is left as it was; because the null id already comes back from GetFirstChild, a
    // loop over GetFirstChild and GetNextChild runs zero times.
    ObjectId GetFirstChild(const ObjectId&, ChildCursor&) override { return ObjectId(); }
    ObjectId GetNextChild(const ObjectId&, ChildCursor&) override { return ObjectId(); }

    // --- players by name
    ObjectId FindPlayer(const char16_t*) override { return ObjectId(); }
    // The player queries answer 0 and leave the given list untouched; SendStoredMessage below
    // reports false.
    int QueryRemotePlayer(const char16_t*) override { return 0; }
    int QueryPlayerRecord(const char16_t*, IVarList&) override { return 0; }
    int CheckPlayerRecord(const char16_t*, const ObjectId&) override { return 0; }
    bool SendStoredMessage(const char16_t*, const ObjectId&, const char16_t*, const NameValue&,
                           const IVarList&) override {
        return false;
    }

    // --- system information and client messages
    bool SysInfo(const ObjectId&, int, const char*, const IVarList&) override { return false; }
    // Messages are dropped: the bool senders report false and the int senders 0.
    bool SysInfoByName(const char16_t*, int, const char*, const IVarList&) override { return false; }
    bool SendToClient(const ObjectId&, const ObjectId&, const IVarList&) override { return false; }
    bool SendToClientByName(const char16_t*, const ObjectId&, const IVarList&) override { return false; }
    int SendCustomMessage(const ObjectId&, const ObjectId&, const IVarList&) override { return 0; }
    int SendCustomMessageByName(const char16_t*, const IVarList&) override { return 0; }
    // 0 converted to NameValue; SendStoredMessage refuses anyway, so the value is never read here.
    NameValue MakeNameValue(const char16_t*) override { return 0; }

    // --- script calls
    void RaiseScriptError(ScriptContext*, const char*) override {}
    // With a count of 0 an argument loop does not run, and the type tests below answer false for
    // any index, so a script function that checks its arguments rejects the call; RaiseScriptError
    // above does nothing, so that rejection is reported nowhere.
    int GetScriptArgCount(ScriptContext*) override { return 0; }
    bool IsScriptArgString(ScriptContext*, int) override { return false; }
    bool IsScriptArgWideStr(ScriptContext*, int) override { return false; }
    bool IsScriptArgObject(ScriptContext*, int) override { return false; }
    const char* GetScriptArgString(ScriptContext*, int) override { return ""; }
    const char16_t* GetScriptArgWideStr(ScriptContext*, int) override { return u""; }
    ObjectId GetScriptArgObject(ScriptContext*, int) override { return ObjectId(); }

    // --- class declaration
    const char* GetResourcePath() override { return ""; }
    // Every class property, record and column declaration fails, so a module that checks these
    // results sees its class left unregistered; CreateObject below answers the null id.
    bool AddClassProperty(int, const char*, int, bool, const char*) override { return false; }
    bool AddClassPropertyEx(int, const char*, int, const char*, bool, bool, bool, const char*) override {
        return false;
    }
    bool AddClassPropertyWithSaveKind(int, const char*, int, int, const char*) override { return false; }
    bool AddClassPropertyExWithSaveKind(int, const char*, int, const char*, bool, bool, int,
                                        const char*) override {
        return false;
    }
    bool AddClassRecord(int, const char*, int, int, bool) override { return false; }
    bool AddClassRecordWithSaveKind(int, const char*, int, int, int) override { return false; }
    bool SetClassRecordColType(int, const char*, int, int) override { return false; }
    bool SetClassRecordVisible(int, const char*, const char*) override { return false; }

    // --- object creation
    ObjectId CreateObject(const ObjectId&, const char*) override { return ObjectId(); }

    // --- properties by type
    bool FindAttr(const ObjectId&, const char*) override { return false; }
    // 0 is kTypeNone, so every property, data entry and record column reads as having no type.
    int GetAttrType(const ObjectId&, const char*) override { return 0; }
    // The given list is neither cleared nor filled, so a caller reusing a list must check the
    // false result or clear the list itself first.
    bool GetAttrList(const ObjectId&, IVarList&) override { return false; }
    bool IsAttrSaving(const ObjectId&, const char*) override { return false; }
    ObjectId QueryAttrObject(const ObjectId&, const char*) override { return ObjectId(); }
    bool SetAttrInt(const ObjectId&, const char*, std::int32_t) override { return false; }
    bool SetAttrFloat(const ObjectId&, const char*, float) override { return false; }
    bool SetAttrString(const ObjectId&, const char*, const char*) override { return false; }
    bool SetAttrWideStr(const ObjectId&, const char*, const char16_t*) override { return false; }
    bool SetAttrObject(const ObjectId&, const char*, const ObjectId&) override { return false; }

    // --- data entries
    bool FindData(const ObjectId&, const char*) override { return false; }
    bool AddData(const ObjectId&, const char*, int) override { return false; }
    int GetDataType(const ObjectId&, const char*) override { return 0; }
    bool GetDataList(const ObjectId&, IVarList&) override { return false; }
    std::int32_t QueryDataInt(const ObjectId&, const char*) override { return 0; }
    float QueryDataFloat(const ObjectId&, const char*) override { return 0.0f; }
    const char* QueryDataString(const ObjectId&, const char*) override { return ""; }
    const char16_t* QueryDataWideStr(const ObjectId&, const char*) override { return u""; }
    ObjectId QueryDataObject(const ObjectId&, const char*) override { return ObjectId(); }
    bool SetDataInt(const ObjectId&, const char*, std::int32_t) override { return false; }
    bool SetDataFloat(const ObjectId&, const char*, float) override { return false; }
    bool SetDataString(const ObjectId&, const char*, const char*) override { return false; }
    bool SetDataWideStr(const ObjectId&, const char*, const char16_t*) override { return false; }
    bool SetDataObject(const ObjectId&, const char*, const ObjectId&) override { return false; }

    // --- records
    bool FindRecord(const ObjectId&, const char*) override { return false; }
    bool GetRecordList(const ObjectId&, IVarList&) override { return false; }
    bool IsRecordSaving(const ObjectId&, const char*) override { return false; }
    int GetRecordCols(const ObjectId&, const char*) override { return 0; }
    int GetRecordRows(const ObjectId&, const char*) override { return 0; }
    int GetRecordColType(const ObjectId&, const char*, int) override { return 0; }
    // -1 rather than 0, so a caller must test for a negative result to detect the failure.
    int AddRecordRow(const ObjectId&, const char*, int) override { return -1; }
    bool ClearRecord(const ObjectId&, const char*) override { return false; }
    std::int32_t QueryRecordInt(const ObjectId&, const char*, int, int) override { return 0; }
    float QueryRecordFloat(const ObjectId&, const char*, int, int) override { return 0.0f; }
    const char* QueryRecordString(const ObjectId&, const char*, int, int) override { return ""; }
    const char16_t* QueryRecordWideStr(const ObjectId&, const char*, int, int) override { return u""; }
    ObjectId QueryRecordObject(const ObjectId&, const char*, int, int) override { return ObjectId(); }
    bool SetRecordInt(const ObjectId&, const char*, int, int, std::int32_t) override { return false; }
    bool SetRecordFloat(const ObjectId&, const char*, int, int, float) override { return false; }
    bool SetRecordString(const ObjectId&, const char*, int, int, const char*) override { return false; }
    bool SetRecordWideStr(const ObjectId&, const char*, int, int, const char16_t*) override {
        return false;
    }
    bool SetRecordObject(const ObjectId&, const char*, int, int, const ObjectId&) override {
        return false;
    }

    // --- game calendar: every output is written, as zero
    void GetGameDateTime(float& date, float& time) override {
        // Both outputs are assigned, so a caller never reads uninitialized values.
        date = 0.0f;
        time = 0.0f;
    }
    // The chained assignment zeroes all three outputs whatever date or time is passed.
    void DecodeGameDate(float, int& year, int& month, int& day) override { year = month = day = 0; }
    void DecodeGameTime(float, int& hour, int& minute, int& second) override {
        hour = minute = second = 0;
    }
};
