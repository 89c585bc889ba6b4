/*
 * Tests saving an object's state to a flat list with SaveObjectToList and restoring it with
 * LoadObjectFromList, against StateKernel, an in-memory kernel for one object. The list holds a
 * property count and name/value pairs, then a data count and type/name/value triples, then a
 * record count with each record's name, row count and row cells. Restoring sets properties, adds
 * each data entry and then sets it, and clears each record before appending and filling its rows.
 * StateKernel logs every change and Echo report as text, so tests compare the exact call sequence,
 * including the reports on malformed lists. Render and Text turn lists and values into readable
 * strings for comparison.
 */
#include "Extern.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "CVarList.h"
#include "StubKernel.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A value tagged by type number: Int sets 2, Float 3, Str 4, Wide 5 and Obj 6. Other gives any
// type number with empty contents.
struct Value {
    int type = 0;
    std::int32_t i = 0;
    float f = 0.0f;
    std::string s;
    std::u16string w;
    ObjectId o;
};
Value Int(std::int32_t v) { Value x; x.type = 2; x.i = v; return x; }
Value Float(float v) { Value x; x.type = 3; x.f = v; return x; }
Value Str(const char* v) { Value x; x.type = 4; x.s = v; return x; }
Value Wide(const char16_t* v) { Value x; x.type = 5; x.w = v; return x; }
Value Obj(ObjectId v) { Value x; x.type = 6; x.o = v; return x; }
Value Other(int type) { Value x; x.type = type; return x; }

// Formats a value for the log and for Render. Ints are plain, floats use %g with an "f" suffix
// (1.5 becomes "1.5f"), strings are quoted, wide strings get a w before the quote, and objects
// print as #ident.serial. Any other type prints "?".
std::string Text(const Value& v) {
    switch (v.type) {
        case 2: return std::to_string(v.i);
        case 3: { char b[32]; std::snprintf(b, sizeof b, "%gf", v.f); return b; }
        case 4: return "'" + v.s + "'";
        case 5: return "w'" + std::string(v.w.begin(), v.w.end()) + "'";  // ASCII in these tests
        case 6: return "#" + std::to_string(v.o.ident) + "." + std::to_string(v.o.serial);
        default: return "?";
    }
}

// One object's properties, data entries and records, with every change and
// report logged in order as readable text.
class StateKernel : public StubKernel {
public:
    // A property or data entry. A saving flag of false marks it unsaved, so saves made without
    // withUnsaved leave it out (Temp in FillSample).
    struct Entry {
        std::string name;
        Value value;
        bool saving = true;
    };
    // colTypes fixes each column's type, and every row has one cell per column. maxRows caps how
    // many rows AddRecordRow will append.
    struct Table {
        std::string name;
        std::vector<int> colTypes;
        std::vector<std::vector<Value>> rows;
        bool saving = true;
        int maxRows = 100;
    };

    // The only object this kernel knows. Any lookup with another id fails.
    ObjectId self{1, 1};
    // Setting this false makes Exists report the object missing, even though its entries remain.
    bool exists = true;
    std::vector<Entry> props;
    std::vector<Entry> data;
    std::vector<Table> records;
    // Every logged operation in call order. Lookups and queries are not logged.
    std::vector<std::string> log;

    bool Exists(const ObjectId& o) override { return exists && o == self; }
    void Echo(const char* text) override { log.push_back(std::string("Echo ") + text); }
    // Restore reports go to Echo only: a trace would show up in the log.
    void Trace(const char* text) override { log.push_back(std::string("Trace ") + text); }

    // properties
    bool GetAttrList(const ObjectId& o, IVarList& names) override { return Names(o, props, names); }
    bool FindAttr(const ObjectId& o, const char* n) override { return Find(o, props, n) != nullptr; }
    int GetAttrType(const ObjectId& o, const char* n) override { return TypeOf(Find(o, props, n)); }
    bool IsAttrSaving(const ObjectId& o, const char* n) override {
        const Entry* e = Find(o, props, n);
        return e != nullptr && e->saving;
    }
    // Queries of unknown names return the shared empty value: 0, 0.0f, "" or a default ObjectId.
    std::int32_t QueryAttrInt(const ObjectId& o, const char* n) override { return ValueOf(Find(o, props, n)).i; }
    float QueryAttrFloat(const ObjectId& o, const char* n) override { return ValueOf(Find(o, props, n)).f; }
    const char* QueryAttrString(const ObjectId& o, const char* n) override { return ValueOf(Find(o, props, n)).s.c_str(); }
    const char16_t* QueryAttrWideStr(const ObjectId& o, const char* n) override { return ValueOf(Find(o, props, n)).w.c_str(); }
    ObjectId QueryAttrObject(const ObjectId& o, const char* n) override { return ValueOf(Find(o, props, n)).o; }
    // Every setter goes through Set, so each call is logged even when it is refused.
    bool SetAttrInt(const ObjectId& o, const char* n, std::int32_t v) override { return Set("SetAttrInt", o, props, n, Int(v)); }
    bool SetAttrFloat(const ObjectId& o, const char* n, float v) override { return Set("SetAttrFloat", o, props, n, Float(v)); }
    bool SetAttrString(const ObjectId& o, const char* n, const char* v) override { return Set("SetAttrString", o, props, n, Str(v)); }
    bool SetAttrWideStr(const ObjectId& o, const char* n, const char16_t* v) override { return Set("SetAttrWideStr", o, props, n, Wide(v)); }
    bool SetAttrObject(const ObjectId& o, const char* n, const ObjectId& v) override { return Set("SetAttrObject", o, props, n, Obj(v)); }

    // data entries
    bool GetDataList(const ObjectId& o, IVarList& names) override { return Names(o, data, names); }
    bool FindData(const ObjectId& o, const char* n) override { return Find(o, data, n) != nullptr; }
    int GetDataType(const ObjectId& o, const char* n) override { return TypeOf(Find(o, data, n)); }
    // The call is logged before the checks. A duplicate name or another object is refused. A new
    // entry starts empty with the requested type, so the matching typed set can then fill it.
    bool AddData(const ObjectId& o, const char* n, int type) override {
        log.push_back("AddData " + std::string(n) + " " + std::to_string(type));
        if (o != self || Find(o, data, n) != nullptr) return false;
        data.push_back({n, Other(type), true});
        return true;
    }
    std::int32_t QueryDataInt(const ObjectId& o, const char* n) override { return ValueOf(Find(o, data, n)).i; }
    float QueryDataFloat(const ObjectId& o, const char* n) override { return ValueOf(Find(o, data, n)).f; }
    const char* QueryDataString(const ObjectId& o, const char* n) override { return ValueOf(Find(o, data, n)).s.c_str(); }
    const char16_t* QueryDataWideStr(const ObjectId& o, const char* n) override { return ValueOf(Find(o, data, n)).w.c_str(); }
    ObjectId QueryDataObject(const ObjectId& o, const char* n) override { return ValueOf(Find(o, data, n)).o; }
    bool SetDataInt(const ObjectId& o, const char* n, std::int32_t v) override { return Set("SetDataInt", o, data, n, Int(v)); }
    bool SetDataFloat(const ObjectId& o, const char* n, float v) override { return Set("SetDataFloat", o, data, n, Float(v)); }
    bool SetDataString(const ObjectId& o, const char* n, const char* v) override { return Set("SetDataString", o, data, n, Str(v)); }
    bool SetDataWideStr(const ObjectId& o, const char* n, const char16_t* v) override { return Set("SetDataWideStr", o, data, n, Wide(v)); }
    bool SetDataObject(const ObjectId& o, const char* n, const ObjectId& v) override { return Set("SetDataObject", o, data, n, Obj(v)); }

    // records
    bool GetRecordList(const ObjectId& o, IVarList& names) override {
        // The name list is cleared first, so it holds only this object's records, or nothing for
        // another object.
        names.Clear();
        if (o != self) return false;
        for (const auto& t : records) names.AddString(t.name.c_str());
        return true;
    }
    bool FindRecord(const ObjectId& o, const char* n) override { return FindTable(o, n) != nullptr; }
    bool IsRecordSaving(const ObjectId& o, const char* n) override {
        const Table* t = FindTable(o, n);
        return t != nullptr && t->saving;
    }
    int GetRecordCols(const ObjectId& o, const char* n) override {
        const Table* t = FindTable(o, n);
        return t != nullptr ? static_cast<int>(t->colTypes.size()) : 0;
    }
    int GetRecordRows(const ObjectId& o, const char* n) override {
        const Table* t = FindTable(o, n);
        return t != nullptr ? static_cast<int>(t->rows.size()) : 0;
    }
    int GetRecordColType(const ObjectId& o, const char* n, int col) override {
        const Table* t = FindTable(o, n);
        return t != nullptr && col >= 0 && col < static_cast<int>(t->colTypes.size()) ? t->colTypes[col] : 0;
    }
    bool ClearRecord(const ObjectId& o, const char* n) override {
        // Logged even when the record is missing, which lets tests see attempts on unknown
        // records.
        log.push_back("ClearRecord " + std::string(n));
        Table* t = FindTable(o, n);
        if (t == nullptr) return false;
        t->rows.clear();
        return true;
    }
    int AddRecordRow(const ObjectId& o, const char* n, int row) override {
        Table* t = FindTable(o, n);
        int index = -1;
        // Only appending (row -1) is supported, and only while the row count is below maxRows.
        // Otherwise the logged and returned index is -1.
        if (t != nullptr && row == -1 && static_cast<int>(t->rows.size()) < t->maxRows) {
            std::vector<Value> cells;
            // New cells carry the column types with empty contents, so a later set of the same
            // type is accepted.
            for (int type : t->colTypes) cells.push_back(Other(type));
            t->rows.push_back(cells);
            index = static_cast<int>(t->rows.size()) - 1;
        }
        log.push_back("AddRecordRow " + std::string(n) + " -> " + std::to_string(index));
        return index;
    }
    // Reads outside the table, row or column range return the shared empty value.
    std::int32_t QueryRecordInt(const ObjectId& o, const char* n, int r, int c) override { return Cell(o, n, r, c).i; }
    float QueryRecordFloat(const ObjectId& o, const char* n, int r, int c) override { return Cell(o, n, r, c).f; }
    const char* QueryRecordString(const ObjectId& o, const char* n, int r, int c) override { return Cell(o, n, r, c).s.c_str(); }
    const char16_t* QueryRecordWideStr(const ObjectId& o, const char* n, int r, int c) override { return Cell(o, n, r, c).w.c_str(); }
    ObjectId QueryRecordObject(const ObjectId& o, const char* n, int r, int c) override { return Cell(o, n, r, c).o; }
    bool SetRecordInt(const ObjectId& o, const char* n, int r, int c, std::int32_t v) override { return SetCell("SetRecordInt", o, n, r, c, Int(v)); }
    bool SetRecordFloat(const ObjectId& o, const char* n, int r, int c, float v) override { return SetCell("SetRecordFloat", o, n, r, c, Float(v)); }
    bool SetRecordString(const ObjectId& o, const char* n, int r, int c, const char* v) override { return SetCell("SetRecordString", o, n, r, c, Str(v)); }
    bool SetRecordWideStr(const ObjectId& o, const char* n, int r, int c, const char16_t* v) override { return SetCell("SetRecordWideStr", o, n, r, c, Wide(v)); }
    bool SetRecordObject(const ObjectId& o, const char* n, int r, int c, const ObjectId& v) override { return SetCell("SetRecordObject", o, n, r, c, Obj(v)); }

private:
    // The returned pointer points into the vector and stays valid only until that vector is
    // changed.
    Entry* Find(const ObjectId& o, std::vector<Entry>& list, const char* n) {
        if (o != self) return nullptr;
        for (auto& e : list) if (e.name == n) return &e;
        return nullptr;
    }
    Table* FindTable(const ObjectId& o, const char* n) {
        if (o != self) return nullptr;
        for (auto& t : records) if (t.name == n) return &t;
        return nullptr;
    }
    static int TypeOf(const Entry* e) { return e != nullptr ? e->value.type : 0; }
    // The static empty Value lets a missing entry read as empty without returning a reference to a
    // temporary.
    static const Value& ValueOf(const Entry* e) {
        static const Value kNone;
        return e != nullptr ? e->value : kNone;
    }
    const Value& Cell(const ObjectId& o, const char* n, int r, int c) {
        static const Value kNone;
        Table* t = FindTable(o, n);
        if (t == nullptr || r < 0 || r >= static_cast<int>(t->rows.size()) || c < 0 ||
            c >= static_cast<int>(t->colTypes.size())) return kNone;
        return t->rows[r][c];
    }
    // The output is cleared first, then filled with the entry names in order. It is left empty for
    // another object.
    bool Names(const ObjectId& o, const std::vector<Entry>& list, IVarList& names) {
        names.Clear();
        if (o != self) return false;
        for (const auto& e : list) names.AddString(e.name.c_str());
        return true;
    }
    bool Set(const char* op, const ObjectId& o, std::vector<Entry>& list, const char* n, const Value& v) {
        // The attempt is logged before the checks, so refused sets still appear in the log.
        log.push_back(std::string(op) + " " + n + " " + Text(v));
        Entry* e = Find(o, list, n);
        // A missing entry or a value of another type is refused and leaves the entry unchanged.
        if (e == nullptr || e->value.type != v.type) return false;
        e->value = v;
        return true;
    }
    bool SetCell(const char* op, const ObjectId& o, const char* n, int r, int c, const Value& v) {
        // Logs the operation, record name, row, column and value, before any check.
        log.push_back(std::string(op) + " " + n + " " + std::to_string(r) + " " + std::to_string(c) + " " + Text(v));
        Table* t = FindTable(o, n);
        if (t == nullptr || r < 0 || r >= static_cast<int>(t->rows.size()) || c < 0 ||
            c >= static_cast<int>(t->colTypes.size()) || t->colTypes[c] != v.type) return false;
        t->rows[r][c] = v;
        return true;
    }
};

// The list as readable text: 2 'Hp' 5 1.5f w'x' #1.2
std::string Render(const IVarList& list) {
    std::string out;
    for (std::size_t i = 0; i < list.GetCount(); ++i) {
        Value v;
        // The list's type number is used as the Value tag, so Text prints it the same way as
        // logged values.
        v.type = list.GetType(i);
        switch (v.type) {
            case VARKIND_INT: v.i = list.GetInt(i); break;
            case VARKIND_FLOAT: v.f = list.GetFloat(i); break;
            case VARKIND_STRING: v.s = list.GetString(i); break;
            case VARKIND_WIDESTR: v.w = list.GetWideStr(i); break;
            case VARKIND_OBJECT: v.o = list.GetObject(i); break;
            default: break;
        }
        // Values are joined by single spaces, with none before the first.
        out += (i ? " " : "") + Text(v);
    }
    return out;
}

// A player-like object: every value kind, an unsaved property and record,
// an object-typed property, data entry and column.
void FillSample(StateKernel& k) {
    // Temp is the only unsaved property, and Pet is the object-typed property.
    k.props = {{"Hp", Int(5)},           {"Speed", Float(1.5f)},
               {"Name", Str("ann")},     {"Title", Wide(u"ace")},
               {"Pet", Obj({3, 4})},     {"Temp", Int(9), false}};
    k.data = {{"Gold", Int(70)}, {"Home", Obj({5, 6})}, {"Note", Str("n")}};
    // Bag has int, string and object columns, and its second row holds the null object {0, 0}.
    // Scratch is the unsaved record, and Empty has no rows.
    StateKernel::Table bag{"Bag", {2, 4, 6}, {}};
    bag.rows = {{Int(1), Str("a"), Obj({7, 8})}, {Int(2), Str("b"), Obj({0, 0})}};
    StateKernel::Table scratch{"Scratch", {2}, {{Int(3)}}, false};
    StateKernel::Table empty{"Empty", {2, 2}, {}};
    k.records = {bag, scratch, empty};
}

TEST(ObjectStateSave, LayoutByFlags) {
    // In the first layout, 6 counts the property pairs and 3 counts the data triples such as 2
    // 'Gold' 70. Then 3 counts the records: 'Bag' with 2 rows of three cells, 'Scratch' with 1
    // row, 'Empty' with 0. No column count is stored. Without objects, Pet and Home drop out and
    // the counts shrink to 4 and 2. Without unsaved entries, Temp and Scratch drop out.
    const struct {
        bool withObjects;
        bool withUnsaved;
        const char* list;
    } cases[] = {
        {true, true,
         "6 'Hp' 5 'Speed' 1.5f 'Name' 'ann' 'Title' w'ace' 'Pet' #3.4 'Temp' 9 "
         "3 2 'Gold' 70 6 'Home' #5.6 4 'Note' 'n' "
         "3 'Bag' 2 1 'a' #7.8 2 'b' #0.0 'Scratch' 1 3 'Empty' 0"},
        {false, false,
         // Object properties and data entries left out; object cells kept as empty strings.
         "4 'Hp' 5 'Speed' 1.5f 'Name' 'ann' 'Title' w'ace' "
         "2 2 'Gold' 70 4 'Note' 'n' "
         "2 'Bag' 2 1 'a' '' 2 'b' '' 'Empty' 0"},
        {true, false,
         "5 'Hp' 5 'Speed' 1.5f 'Name' 'ann' 'Title' w'ace' 'Pet' #3.4 "
         "3 2 'Gold' 70 6 'Home' #5.6 4 'Note' 'n' "
         "2 'Bag' 2 1 'a' #7.8 2 'b' #0.0 'Empty' 0"},
    };
    for (const auto& c : cases) {
        StateKernel k;
        FillSample(k);
        CVarList list;
        ASSERT_TRUE(SaveObjectToList(&k, k.self, list, c.withObjects, c.withUnsaved));
        EXPECT_EQ(Render(list), c.list) << c.withObjects << c.withUnsaved;
    }
}

TEST(ObjectStateSave, OtherTypesAreEmptyStringsAndCountsStayInPlace) {
    StateKernel k;
    // A property of type 1, data of type 9 and a cell of type 7 are saved as empty strings. The
    // data entry still records its type number 9.
    k.props = {{"Flag", Other(1)}};
    k.data = {{"Odd", Other(9)}};
    k.records = {{"R", {2, 7}, {{Int(4), Other(7)}}}};
    CVarList list;
    // The save appends after 'head', so its counts follow existing entries instead of starting the
    // list.
    list.AddString("head");
    ASSERT_TRUE(SaveObjectToList(&k, k.self, list, true, true));
    EXPECT_EQ(Render(list), "'head' 1 'Flag' '' 1 9 'Odd' '' 1 'R' 1 4 ''");
}

TEST(ObjectStateSave, EmptyAndMissingObjects) {
    StateKernel k;
    CVarList list;
    // An object with nothing in it saves as three zero counts.
    ASSERT_TRUE(SaveObjectToList(&k, k.self, list, true, true));
    EXPECT_EQ(Render(list), "0 0 0");
    StateKernel gone;
    gone.exists = false;
    CVarList untouched;
    // A missing object fails before anything is added to the list or any logged kernel call is
    // made.
    EXPECT_FALSE(SaveObjectToList(&gone, gone.self, untouched, true, true));
    EXPECT_EQ(untouched.GetCount(), 0u);
    EXPECT_THAT(gone.log, IsEmpty());
}

TEST(ObjectStateRestore, SavedStateComesBackIntoAFreshObject) {
    StateKernel source;
    FillSample(source);
    CVarList list;
    ASSERT_TRUE(SaveObjectToList(&source, source.self, list, true, true));

    StateKernel target;
    FillSample(target);
    // The target keeps the same names and types with emptied values and has no data entries.
    // Restoring must therefore create each data entry with AddData.
    for (auto& p : target.props) p.value = Other(p.value.type);  // empty values
    target.data.clear();                                          // entries are created
    // A placeholder row of int-typed cells in each record must be removed by ClearRecord.
    // Otherwise the re-saved list would differ.
    for (auto& t : target.records) t.rows = {std::vector<Value>(t.colTypes.size(), Other(2))};
    ASSERT_TRUE(LoadObjectFromList(&target, target.self, list));

    CVarList again;
    ASSERT_TRUE(SaveObjectToList(&target, target.self, again, true, true));
    EXPECT_EQ(Render(again), Render(list));
    // A clean round trip produces no Echo report.
    EXPECT_THAT(target.log, ::testing::Not(::testing::Contains(::testing::StartsWith("Echo"))));
}

// Builds a list from readable pieces.
struct Item {
    enum Kind { I, S, F } kind;
    std::int32_t i = 0;
    const char* s = "";
    // The constructors are implicit so MakeList can take a braced mix of ints and strings.
    Item(std::int32_t v) : kind(I), i(v) {}  // NOLINT
    Item(const char* v) : kind(S), s(v) {}   // NOLINT
};
// Ints are added as ints and every other item as a string.
CVarList MakeList(std::initializer_list<Item> items) {
    CVarList list;
    for (const Item& item : items) {
        if (item.kind == Item::I) list.AddInt(item.i); else list.AddString(item.s);
    }
    return list;
}

// The two log lines expected when a list is malformed: the message, then a location line, compared
// word for word.
const char* const kMalformed = "Echo Object state list is malformed!";
const char* const kMalformedAt = "Echo ..\\Utility\\Extern (840)";

TEST(ObjectStateRestore, ListsGoodAndBad) {
    using L = std::vector<std::string>;
    const struct {
        const char* what;
        CVarList list;
        bool result;
        L log;
    } cases[] = {
        {"complete", MakeList({2, "Hp", 5, "Name", "x", 1, 2, "Gold", 3, 1, "Bag", 2, 7, "a", 8, "b"}), true,
         L{"SetAttrInt Hp 5", "SetAttrString Name 'x'", "AddData Gold 2", "SetDataInt Gold 3",
           "ClearRecord Bag", "AddRecordRow Bag -> 0", "SetRecordInt Bag 0 0 7",
           "SetRecordString Bag 0 1 'a'", "AddRecordRow Bag -> 1", "SetRecordInt Bag 1 0 8",
           "SetRecordString Bag 1 1 'b'"}},
        {"three zero counts", MakeList({0, 0, 0}), true, L{}},
        {"no record of rows", MakeList({0, 0, 1, "Bag", 0}), true, L{"ClearRecord Bag"}},
        {"unknown property", MakeList({2, "Nope", 1, "Hp", 5, 0, 0}), true,
         L{"Echo Property Nope can't be found!", "Echo ..\\Utility\\Extern (691)", "SetAttrInt Hp 5"}},
        {"unknown record ends the record part", MakeList({0, 0, 2, "Nope", 1, 9, "Bag", 0}), true,
         L{"Echo Record Nope can't be found!", "Echo ..\\Utility\\Extern (809)"}},
        {"wrong kinds read as empty values", MakeList({1, "Hp", "five", 1, 4, 7, "Note", 0}), true,
         // ("five" as Hp; 7 as the data name; "Note" as its text; 0 records)
         L{"SetAttrInt Hp 0", "AddData  4", "SetDataString  'Note'"}},
        {"data of another type is created, not set", MakeList({0, 1, 9, "Odd", "v", 0}), true,
         L{"AddData Odd 9"}},
        {"a column of another type uses up its cell", MakeList({0, 0, 1, "Mixed", 1, "skip", 5}), true,
         L{"ClearRecord Mixed", "AddRecordRow Mixed -> 0", "SetRecordInt Mixed 0 1 5"}},
        {"empty list", MakeList({}), false, L{kMalformed, kMalformedAt}},
        {"property count past the end", MakeList({3, "Hp", 5}), false, L{kMalformed, kMalformedAt}},
        {"huge property count", MakeList({INT_MAX, "Hp", 5}), false, L{kMalformed, kMalformedAt}},
        {"negative property count", MakeList({-1, 0, 0}), false, L{kMalformed, kMalformedAt}},
        {"ends after the properties", MakeList({1, "Hp", 5}), false,
         L{"SetAttrInt Hp 5", kMalformed, kMalformedAt}},
        {"data count past the end", MakeList({0, 2, 2, "Gold", 3}), false, L{kMalformed, kMalformedAt}},
        {"ends before the records", MakeList({0, 0}), false, L{kMalformed, kMalformedAt}},
        {"record count past the end", MakeList({0, 0, 2, "Bag", 0}), false,
         L{"ClearRecord Bag", kMalformed, kMalformedAt}},
        {"block without its row count", MakeList({0, 0, 1, "Bag"}), false, L{kMalformed, kMalformedAt}},
        {"rows past the end: record kept", MakeList({0, 0, 1, "Bag", 5, 1, "a"}), false,
         L{kMalformed, kMalformedAt}},
        {"negative rows: record kept", MakeList({0, 0, 1, "Bag", -1}), false, L{kMalformed, kMalformedAt}},
        {"huge rows: record kept", MakeList({0, 0, 1, "Bag", INT_MAX, 1, "a"}), false,
         L{kMalformed, kMalformedAt}},
    };
    for (const auto& c : cases) {
        StateKernel k;
        k.props = {{"Hp", Int(0)}, {"Name", Str("")}};
        k.data = {{"Note", Str("")}};
        // A fresh kernel for every case. Mixed has a type-9 column and an int column and no rows.
        k.records = {{"Bag", {2, 4}, {{Int(1), Str("old")}}}, {"Mixed", {9, 2}, {}}};
        EXPECT_EQ(LoadObjectFromList(&k, k.self, c.list), c.result) << c.what;
        EXPECT_EQ(k.log, c.log) << c.what;
    }
}

TEST(ObjectStateRestore, RowsBeyondTheRecordLimitAreNotFilled) {
    StateKernel k;
    // maxRows is 1, so the second AddRecordRow returns -1 and its cell 8 is consumed without a
    // set. Restoring still succeeds.
    k.records = {{"Bag", {2}, {}, true, 1}};
    EXPECT_TRUE(LoadObjectFromList(&k, k.self, MakeList({0, 0, 1, "Bag", 2, 7, 8})));
    EXPECT_THAT(k.log, ElementsAre("ClearRecord Bag", "AddRecordRow Bag -> 0", "SetRecordInt Bag 0 0 7",
                                   "AddRecordRow Bag -> -1"));
}

TEST(ObjectStateRestore, MissingObjectIsReported) {
    StateKernel k;
    k.exists = false;
    // A missing object is reported through Echo, and no other logged kernel call is made.
    EXPECT_FALSE(LoadObjectFromList(&k, k.self, MakeList({0, 0, 0})));
    EXPECT_THAT(k.log, ElementsAre("Echo Object is not exists!", "Echo ..\\Utility\\Extern (673)"));
}

}  // namespace
