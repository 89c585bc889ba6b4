/*
 * Unit tests for the KernelWrapper helpers, each run against a small StubKernel subclass that
 * records what the wrapper asks of it. The type-name tests pin the tables that map names to type
 * codes, type codes to store names, and text to bool. DeclarationKernel logs every
 * class-declaration call as a readable line and can refuse chosen operations. This lets tests see
 * which kernel call a set of flags selects, and which diagnostics OnCreateClassFromXml emits when
 * calls are refused. PropertyKernel backs the typed property setters and readers, and TreeKernel
 * supplies the parent and type lookups walked by FindAncestorOfType.
 */
#include "KernelWrapper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KernelUtilPropertyKernel.h"
#include "StubKernel.h"
#include "TextConversion.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// ---- type names ------------------------------------------------------------------

TEST(KernelWrapperTypeNames, NamesToCodes) {
    const struct {
        const char* name;
        int type;
    } cases[] = {
        {"int", 2},     {"INT", 2},       {"byte", 2},    {"Byte", 2},      {"word", 2},
        {"DWORD", 2},   {"float", 3},     {"string", 4},  {"wstring", 5},   {"WString", 5},
        {"object", 6},  {"bool", 1},      {"BOOL", 1},    {"double", 0},    {"int64", 0},
        {"", 0},        {" int", 0},      {"int ", 0},    {"in", 0},        {nullptr, 0},
    };
    // Names match without regard to case but otherwise exactly. Surrounding spaces, prefixes such
    // as "in", unknown names like "double" and null all give 0. byte, word and DWORD all map to
    // the int code 2.
    for (const auto& c : cases) {
        EXPECT_EQ(GetTypeByName(c.name), c.type) << (c.name ? c.name : "(null)");
    }
}

TEST(KernelWrapperTypeNames, StoreNames) {
    const struct {
        int type;
        const char* name;
    } cases[] = {
        {0, ""}, {1, ""}, {2, "DWORD"}, {3, "FLOAT"}, {4, "LONGSTR"}, {5, "WIDESTR"},
        {6, "OBJECT"}, {7, ""}, {-1, ""},
    };
    // Only codes 2 to 6 have store names. Code 1 (bool), 0, 7 and negative codes give the empty
    // string.
    for (const auto& c : cases) {
        EXPECT_STREQ(GetTypeStoreName(c.type), c.name) << c.type;
    }
}

TEST(KernelWrapperTypeNames, StringToBool) {
    const struct {
        const char* text;
        bool value;
    } cases[] = {
        {"true", true},  {"TRUE", true},   {"True", true},   {"1", true},     {"false", false},
        {"0", false},    {"yes", false},   {" true", false}, {"true ", false}, {"11", false},
        {"", false},     {nullptr, false},
    };
    // Only the tested spellings of "true" and "1" give true. Padded text, "11", "yes", the empty
    // string and null all give false.
    for (const auto& c : cases) {
        EXPECT_EQ(StringToBool(c.text), c.value) << (c.text ? c.text : "(null)");
    }
}

// ---- class declaration --------------------------------------------------------------

// Records the class-declaration calls as readable lines and the diagnostics
// in order; refuses the operations named in `refused`.
class DeclarationKernel : public StubKernel {
public:
    // Keeps the trailing separator because the wrapper appends file names directly. Tests replace
    // it to point at a temporary folder or to drop the separator.
    std::string resourcePath = LOOK_TEST_DATA_DIR "/";
    // Calls to operations named here are still logged in calls but answered false.
    std::set<std::string> refused;
    std::vector<std::string> calls;
    std::vector<std::string> diagnostics;  // "Trace: ..." / "Echo: ..." (raw bytes)

    // Returns a pointer into resourcePath, valid until the member is reassigned.
    const char* GetResourcePath() override { return resourcePath.c_str(); }
    void Trace(const char* text) override { diagnostics.push_back(std::string("Trace: ") + text); }
    void Echo(const char* text) override { diagnostics.push_back(std::string("Echo: ") + text); }

    bool AddClassProperty(int classId, const char* name, int type, bool save,
                          const char* description) override {
        return Call("AddClassProperty", {Int(classId), name, Int(type), Bool(save), description});
    }
    bool AddClassPropertyEx(int classId, const char* name, int type, const char* extra,
                            bool isPublic, bool isPrivate, bool save,
                            const char* description) override {
        return Call("AddClassPropertyEx", {Int(classId), name, Int(type), Quote(extra),
                                           Bool(isPublic), Bool(isPrivate), Bool(save), description});
    }
    bool AddClassPropertyWithSaveKind(int classId, const char* name, int type, int saveKind,
                                      const char* description) override {
        return Call("AddClassPropertyWithSaveKind",
                    {Int(classId), name, Int(type), Int(saveKind), description});
    }
    bool AddClassPropertyExWithSaveKind(int classId, const char* name, int type, const char* extra,
                                        bool isPublic, bool isPrivate, int saveKind,
                                        const char* description) override {
        return Call("AddClassPropertyExWithSaveKind",
                    {Int(classId), name, Int(type), Quote(extra), Bool(isPublic), Bool(isPrivate),
                     Int(saveKind), description});
    }
    bool AddClassRecord(int classId, const char* name, int cols, int maxRows, bool save) override {
        return Call("AddClassRecord", {Int(classId), name, Int(cols), Int(maxRows), Bool(save)});
    }
    bool AddClassRecordWithSaveKind(int classId, const char* name, int cols, int maxRows,
                                    int saveKind) override {
        return Call("AddClassRecordWithSaveKind",
                    {Int(classId), name, Int(cols), Int(maxRows), Int(saveKind)});
    }
    bool SetClassRecordColType(int classId, const char* name, int col, int type) override {
        return Call("SetClassRecordColType", {Int(classId), name, Int(col), Int(type)});
    }
    bool SetClassRecordVisible(int classId, const char* name, const char* visibleName) override {
        return Call("SetClassRecordVisible", {Int(classId), name, visibleName});
    }

private:
    static std::string Int(int v) { return std::to_string(v); }
    static std::string Bool(bool v) { return v ? "true" : "false"; }
    // Null and empty text are told apart: null gives "(null)" and "" gives "''". The expectations
    // showing '' therefore prove the wrapper passes an empty extra, not a null one.
    static std::string Quote(const char* text) {
        return text == nullptr ? "(null)" : "'" + std::string(text) + "'";
    }
    // Builds "Op(a, b, ...)" with the arguments joined by ", " and records it before deciding the
    // answer. Refused calls therefore appear in calls as well.
    bool Call(const std::string& operation, const std::vector<std::string>& args) {
        std::string line = operation + "(";
        for (std::size_t i = 0; i < args.size(); ++i) {
            line += (i ? ", " : "") + args[i];
        }
        calls.push_back(line + ")");
        return refused.count(operation) == 0;
    }
};

TEST(KernelWrapperClassDeclaration, PropertyOperationChosenByFlags) {
    const struct {
        bool save, col, xml, isPublic, isPrivate;
        const char* call;
    } cases[] = {
        {false, false, false, false, false, "AddClassProperty(3, P, 2, false, d)"},
        {false, true, true, false, false, "AddClassProperty(3, P, 2, false, d)"},
        {true, false, false, false, false, "AddClassProperty(3, P, 2, true, d)"},
        {true, true, false, false, false, "AddClassPropertyWithSaveKind(3, P, 2, 2, d)"},
        {true, true, true, false, false, "AddClassPropertyWithSaveKind(3, P, 2, 2, d)"},
        {true, false, true, false, false, "AddClassPropertyWithSaveKind(3, P, 2, 3, d)"},
        {false, false, false, true, false, "AddClassPropertyEx(3, P, 2, '', true, false, false, d)"},
        {true, false, false, false, true, "AddClassPropertyEx(3, P, 2, '', false, true, true, d)"},
        {false, true, true, true, true, "AddClassPropertyEx(3, P, 2, '', true, true, false, d)"},
        {true, true, false, true, false,
         "AddClassPropertyExWithSaveKind(3, P, 2, '', true, false, 2, d)"},
        {true, false, true, false, true,
         "AddClassPropertyExWithSaveKind(3, P, 2, '', false, true, 3, d)"},
    };
    for (const auto& c : cases) {
        // A fresh kernel per case keeps each expectation to exactly the one call that case makes.
        DeclarationKernel kernel;
        EXPECT_TRUE(CreateClassProperty(&kernel, 3, "P", 2, c.save, c.col, c.xml, c.isPublic,
                                        c.isPrivate, "d"));
        EXPECT_THAT(kernel.calls, ElementsAre(c.call));
    }
}

TEST(KernelWrapperClassDeclaration, PropertyPassesKernelResultAndEmptyDescription) {
    DeclarationKernel kernel;
    kernel.refused = {"AddClassProperty"};
    // The kernel's false is returned unchanged. With no description argument, the call carries an
    // empty description, shown by the trailing ", )".
    EXPECT_FALSE(CreateClassProperty(&kernel, 1, "P", 4, false, false, false, false, false));
    EXPECT_THAT(kernel.calls, ElementsAre("AddClassProperty(1, P, 4, false, )"));
}

TEST(KernelWrapperClassDeclaration, RecordOperationChosenByFlags) {
    const struct {
        bool save, col;
        const char* call;
    } cases[] = {
        {false, false, "AddClassRecord(5, R, 3, 10, false)"},
        {false, true, "AddClassRecord(5, R, 3, 10, false)"},
        {true, false, "AddClassRecord(5, R, 3, 10, true)"},
        {true, true, "AddClassRecordWithSaveKind(5, R, 3, 10, 2)"},
    };
    for (const auto& c : cases) {
        DeclarationKernel kernel;
        EXPECT_TRUE(CreateClassRecord(&kernel, 5, "R", 3, 10, c.save, c.col));
        EXPECT_THAT(kernel.calls, ElementsAre(c.call));
    }
    DeclarationKernel refusing;
    refusing.refused = {"AddClassRecordWithSaveKind"};
    // A refused save-kind record call makes CreateClassRecord return false.
    EXPECT_FALSE(CreateClassRecord(&refusing, 5, "R", 3, 10, true, true));
}

TEST(KernelWrapperClassFromXml, DeclaresEveryPropertyAndCompleteRecordInOrder) {
    DeclarationKernel kernel;
    ASSERT_TRUE(OnCreateClassFromXml(&kernel, 7, "kernelutil/class_flags.xml"));
    // All properties are declared first, in file order. Then each complete record is declared,
    // followed by its column types and its visibility. Ratio's unrecognised type name and
    // Untyped's missing type both become type 0 rather than skipping the property.
    EXPECT_THAT(kernel.calls,
                ElementsAreArray({
                    "AddClassPropertyWithSaveKind(7, Level, 2, 2, level)",
                    "AddClassPropertyWithSaveKind(7, Title, 4, 3, )",
                    "AddClassProperty(7, Speed, 3, false, )",
                    "AddClassProperty(7, Gold, 2, true, )",
                    "AddClassPropertyEx(7, Name, 5, '', true, false, false, )",
                    "AddClassPropertyExWithSaveKind(7, Owner, 6, '', false, true, 2, )",
                    "AddClassPropertyWithSaveKind(7, Mark, 1, 3, )",
                    "AddClassProperty(7, Ratio, 0, false, )",
                    "AddClassProperty(7, Untyped, 0, false, )",
                    // Bag: save kind 2, its columns by their own index, visible.
                    "AddClassRecordWithSaveKind(7, Bag, 3, 20, 2)",
                    "SetClassRecordColType(7, Bag, 0, 6)",
                    "SetClassRecordColType(7, Bag, 1, 2)",
                    "SetClassRecordColType(7, Bag, 2, 5)",
                    "SetClassRecordVisible(7, Bag, Bag)",
                    // NotANumber, NoMaxRows and NoCols are skipped whole.
                    // Log: three columns although Cols is 1; "yes" is not visible.
                    "AddClassRecord(7, Log, 1, 5, true)",
                    "SetClassRecordColType(7, Log, 0, 4)",
                    "SetClassRecordColType(7, Log, 1, 2)",
                    "SetClassRecordColType(7, Log, 2, 3)",
                }));
    // Skipped records and unknown type names produce no diagnostics at all.
    EXPECT_THAT(kernel.diagnostics, IsEmpty());
}

// The diagnostics as UTF-16 (the kernel receives GBK bytes).
std::vector<std::u16string> WideDiagnostics(const std::vector<std::string>& lines) {
    std::vector<std::u16string> wide;
    for (const auto& line : lines) {
        // The kernel receives GBK bytes, so each line is decoded with code page 936.
        wide.push_back(ToWideText(line, 936));
    }
    return wide;
}

TEST(KernelWrapperClassFromXml, EveryRefusalIsReportedAndTheLoadGoesOn) {
    DeclarationKernel kernel;
    kernel.refused = {"AddClassProperty", "AddClassRecord", "SetClassRecordColType",
                      "SetClassRecordVisible"};
    // Even with every call refused, the load returns true. After AddClassRecord is refused, the
    // wrapper still sets Bag's column types and its visibility.
    ASSERT_TRUE(OnCreateClassFromXml(&kernel, 9, "kernelutil/class_refused.xml"));
    EXPECT_THAT(kernel.calls, ElementsAre("AddClassProperty(9, Hp, 2, true, )",
                                          "AddClassRecord(9, Bag, 2, 8, false)",
                                          "SetClassRecordColType(9, Bag, 0, 2)",
                                          "SetClassRecordColType(9, Bag, 1, 4)",
                                          "SetClassRecordVisible(9, Bag, Bag)"));
    const std::u16string file = u"kernelutil/class_refused.xml";
    const std::u16string property = u"OnCreateClassFromXml失败: xml=" + file + u", id=Hp";
    const std::u16string record = u"OnCreateClassFromXml失败: 添加表失败:[Bag] " + file;
    const std::u16string column0 = u"OnCreateClassFromXml失败: 设置表的列类型失败:[Bag] [0] " + file;
    const std::u16string column1 = u"OnCreateClassFromXml失败: 设置表的列类型失败:[Bag] [1] " + file;
    const std::u16string visible = u"OnCreateClassFromXml失败: 设置表的可见失败:[Bag] " + file;
    // Each refusal yields four entries: message and position are traced, then the same pair is
    // echoed.
    auto report = [](const std::u16string& message, const std::u16string& line) {
        const std::u16string position = u"..\\Utility\\KernelWrapper (" + line + u")";
        return std::vector<std::u16string>{u"Trace: " + message, u"Trace: " + position,
                                           u"Echo: " + message, u"Echo: " + position};
    };
    std::vector<std::u16string> expected;
    // The order follows the calls: property, record, both columns, visibility. Both column
    // refusals carry the same position line.
    for (const auto& part : {report(property, u"185"), report(record, u"201"),
                             report(column0, u"212"), report(column1, u"212"),
                             report(visible, u"220")}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(WideDiagnostics(kernel.diagnostics), expected);
}

TEST(KernelWrapperClassFromXml, ReportTextsAreGbkBytes) {
    DeclarationKernel kernel;
    // Refusing only AddClassRecord makes the record report the first diagnostic. The raw bytes are
    // compared, so the encoding itself is tested rather than a decoded form.
    kernel.refused = {"AddClassRecord"};
    ASSERT_TRUE(OnCreateClassFromXml(&kernel, 9, "kernelutil/class_refused.xml"));
    ASSERT_FALSE(kernel.diagnostics.empty());
    // "添加表失败" in GBK, byte for byte.
    EXPECT_EQ(kernel.diagnostics[0],
              "Trace: OnCreateClassFromXml\xCA\xA7\xB0\xDC: "
              "\xCC\xED\xBC\xD3\xB1\xED\xCA\xA7\xB0\xDC:[Bag] kernelutil/class_refused.xml");
}

TEST(KernelWrapperClassFromXml, UnreadableFilesDeclareNothing) {
    const struct {
        const char* file;
        bool result;
    } cases[] = {
        {"kernelutil/missing.xml", false},  {"kernelutil/empty.xml", false},
        {"kernelutil/truncated.xml", false}, {"kernelutil/not_xml.xml", false},
        // UTF-8, ending inside a character: nothing past the file may be read as its text
        {"kernelutil/cut_utf8.xml", false},
        {"kernelutil", false},                // a directory
        {"kernelutil/no_object.xml", true},   // well-formed, without a class root
    };
    // Every unreadable input returns false with no calls and no diagnostics. The well-formed file
    // without a class root returns true yet declares nothing.
    for (const auto& c : cases) {
        DeclarationKernel kernel;
        EXPECT_EQ(OnCreateClassFromXml(&kernel, 1, c.file), c.result) << c.file;
        EXPECT_THAT(kernel.calls, IsEmpty()) << c.file;
        EXPECT_THAT(kernel.diagnostics, IsEmpty()) << c.file;
    }
}

// The XML library recurses once per nesting level: a deeply nested file must
// be refused before it is parsed, not overflow the stack.
TEST(KernelWrapperClassFromXml, DeeplyNestedFilesAreRefused) {
    // mkdtemp replaces the XXXXXX in place, which is why the name is a writable array holding the
    // created path afterwards.
    char folder[] = "/tmp/kernelwrapper-nesting-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Builds a valid object with one property A, then levels copies of open followed by levels
    // copies of close. With open "<a>" and levels 2 the middle is "<a><a></a></a>", so the depth
    // equals levels.
    const auto nested = [](int levels, const std::string& open, const std::string& close) {
        std::string text = "<Object><BaseProperties><Property Id=\"A\" Type=\"int\"/></BaseProperties>";
        for (int i = 0; i < levels; ++i) text += open;
        for (int i = 0; i < levels; ++i) text += close;
        return text + "</Object>";
    };
    // The tested depths put the limit above 250 and below 200000. The flat case repeats 200000
    // times yet stays one level deep.
    const struct {
        const char* name;
        std::string text;
        bool loads;
    } cases[] = {
        {"deep.xml", nested(200000, "<a>", "</a>"), false},
        // quoted '>' and "/>" do not hide an opening tag
        {"quoted.xml", nested(200000, "<a v='/>'>", "</a>"), false},
        {"at_limit.xml", nested(250, "<a>", "</a>"), true},
        // siblings, comments and self-closing elements do not nest
        {"flat.xml", nested(200000, "<a/><!-- <b> --><![CDATA[<c>]]>", ""), true},
    };
    for (const auto& c : cases) {
        // The file is written in binary mode so the text reaches the parser byte for byte.
        std::FILE* file = std::fopen((std::string(folder) + "/" + c.name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(c.text.data(), 1, c.text.size(), file);
        std::fclose(file);
        DeclarationKernel kernel;
        kernel.resourcePath = std::string(folder) + "/";
        EXPECT_EQ(OnCreateClassFromXml(&kernel, 1, c.name), c.loads) << c.name;
        // A loaded file declares exactly property A, so one call. A refused file declares nothing,
        // which shows the depth check runs before any declaration.
        EXPECT_EQ(kernel.calls.size(), c.loads ? 1u : 0u) << c.name;
        std::remove((std::string(folder) + "/" + c.name).c_str());
    }
    rmdir(folder);
}

TEST(KernelWrapperClassFromXml, PathIsResourcePathFollowedByFileName) {
    DeclarationKernel kernel;
    // Plain concatenation gives ".../kernelutilclass_refused.xml", which does not exist. The
    // leading "/" in the second name completes the path.
    kernel.resourcePath = LOOK_TEST_DATA_DIR "/kernelutil";  // no separator: nothing is inserted
    EXPECT_FALSE(OnCreateClassFromXml(&kernel, 1, "class_refused.xml"));
    EXPECT_TRUE(OnCreateClassFromXml(&kernel, 1, "/class_refused.xml"));
}

// ---- properties by type ---------------------------------------------------------------

class KernelWrapperProperties : public ::testing::Test {
protected:
    void SetUp() override {
        // One property per type code, each with a known starting value. Flag is a bool (code 1)
        // left at its defaults.
        kernel.Add(object, "Int", 2).i = 5;
        kernel.Add(object, "Float", 3).f = 2.5f;
        kernel.Add(object, "Text", 4).s = "abc";
        kernel.Add(object, "Wide", 5).w = u"\u4E2D\u6587";
        kernel.Add(object, "Obj", 6).o = ObjectId(1, 2);
        kernel.Add(object, "Flag", 1);
    }
    // Dereferences without a check, so it is only for names added in SetUp.
    const PropertyKernel::Slot& Slot(const char* name) { return *kernel.Get(object, name); }

    PropertyKernel kernel;
    const ObjectId object{3, 4};
};

TEST_F(KernelWrapperProperties, SetByIntAndFloatAndObject) {
    // The helpers check the type through GetAttrType before writing. An integer also sets a float
    // property, converted, so 9 becomes 9.0f.
    EXPECT_TRUE(SetAttrByInt(&kernel, object, "Int", -7));
    EXPECT_EQ(Slot("Int").i, -7);
    EXPECT_TRUE(SetAttrByInt(&kernel, object, "Float", 9));
    EXPECT_EQ(Slot("Float").f, 9.0f);
    // Types that take no integer: true, nothing written.
    EXPECT_TRUE(SetAttrByInt(&kernel, object, "Text", 1));
    EXPECT_TRUE(SetAttrByInt(&kernel, object, "Obj", 1));
    // An unknown name gives GetAttrType 0, and the helper returns false without calling any
    // setter.
    EXPECT_FALSE(SetAttrByInt(&kernel, object, "Missing", 1));

    EXPECT_TRUE(SetAttrByFloat(&kernel, object, "Float", 0.25f));
    EXPECT_EQ(Slot("Float").f, 0.25f);
    // SetAttrByFloat accepts only float properties, so an int property returns false.
    EXPECT_FALSE(SetAttrByFloat(&kernel, object, "Int", 1.0f));
    EXPECT_FALSE(SetAttrByFloat(&kernel, object, "Missing", 1.0f));

    EXPECT_TRUE(SetAttrByObject(&kernel, object, "Obj", ObjectId(7, 8)));
    EXPECT_EQ(Slot("Obj").o, ObjectId(7, 8));
    EXPECT_FALSE(SetAttrByObject(&kernel, object, "Int", ObjectId(7, 8)));

    // Only four writes reach the kernel. The skipped types, the wrong types and the missing names
    // never call a setter, although PropertyKernel would have logged such calls.
    EXPECT_THAT(kernel.writes, ElementsAre("SetAttrInt Int", "SetAttrFloat Float",
                                           "SetAttrFloat Float", "SetAttrObject Obj"));
}

TEST_F(KernelWrapperProperties, SetFromText) {
    const struct {
        const char* name;
        const char* text;
        bool result;
    } cases[] = {
        {"Int", "42", true},  {"Int", " -12abc", true}, {"Float", "2.5e1", true},
        {"Text", "xyz", true}, {"Wide", "\xD6\xD0", true},  // GBK for U+4E2D
        {"Obj", "1.2", false}, {"Flag", "true", false},  {"Missing", "1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetAttrFromText(&kernel, object, c.name, c.text), c.result) << c.name;
    }
    EXPECT_EQ(Slot("Int").i, -12);
    EXPECT_EQ(Slot("Float").f, 25.0f);
    EXPECT_EQ(Slot("Text").s, "xyz");
    EXPECT_EQ(Slot("Wide").w, u"\u4E2D");
    EXPECT_EQ(Slot("Obj").o, ObjectId(1, 2));
    // Five writes are made: Int twice, then Float, Text and Wide. The refused Obj and Flag cases
    // write nothing, so Obj keeps its SetUp value.
    EXPECT_EQ(kernel.writes.size(), 5u);
}

TEST_F(KernelWrapperProperties, SetFromWideText) {
    // Wide text follows the same parsing rules, so "  31x" gives 31. A wide value stored into a
    // string property is converted to GBK bytes.
    EXPECT_TRUE(SetAttrFromWideText(&kernel, object, "Int", u"  31x"));
    EXPECT_TRUE(SetAttrFromWideText(&kernel, object, "Float", u"-0.5"));
    EXPECT_TRUE(SetAttrFromWideText(&kernel, object, "Text", u"\u6587"));
    EXPECT_TRUE(SetAttrFromWideText(&kernel, object, "Wide", u"w"));
    // Object properties cannot be set from wide text either.
    EXPECT_FALSE(SetAttrFromWideText(&kernel, object, "Obj", u"1.2"));
    EXPECT_FALSE(SetAttrFromWideText(&kernel, object, "Missing", u"1"));
    EXPECT_EQ(Slot("Int").i, 31);
    EXPECT_EQ(Slot("Float").f, -0.5f);
    EXPECT_EQ(Slot("Text").s, "\xCE\xC4");  // GBK for U+6587
    EXPECT_EQ(Slot("Wide").w, u"w");
}

TEST_F(KernelWrapperProperties, ReadAsText) {
    EXPECT_EQ(GetAttrAsText(&kernel, object, "Int"), "5");
    // Floats are formatted with six decimals. Wide values are returned as GBK bytes. Object, bool
    // and missing properties all give the empty string.
    EXPECT_EQ(GetAttrAsText(&kernel, object, "Float"), "2.500000");
    EXPECT_EQ(GetAttrAsText(&kernel, object, "Text"), "abc");
    EXPECT_EQ(GetAttrAsText(&kernel, object, "Wide"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(GetAttrAsText(&kernel, object, "Obj"), "");
    EXPECT_EQ(GetAttrAsText(&kernel, object, "Flag"), "");
    EXPECT_EQ(GetAttrAsText(&kernel, object, "Missing"), "");
}

// ---- ancestors -------------------------------------------------------------------------

class TreeKernel : public StubKernel {
public:
    struct Node {
        ObjectId parent;
        int type;
    };
    std::map<std::uint64_t, Node> nodes;

    // Unknown ids have a null parent, which ends any upward walk.
    ObjectId GetParent(const ObjectId& object) override {
        auto found = nodes.find(object.AsUint64());
        return found == nodes.end() ? ObjectId() : found->second.parent;
    }
    int GetObjectType(const ObjectId& object) override {
        auto found = nodes.find(object.AsUint64());
        return found == nodes.end() ? 0 : found->second.type;
    }
};

TEST(KernelWrapperAncestors, NearestAncestorOfTheType) {
    // scene(1) <- player(2) <- box(5) <- item(4) <- gem(4)
    const ObjectId scene(1, 1), player(1, 2), box(1, 3), item(1, 4), gem(1, 5);
    TreeKernel kernel;
    kernel.nodes = {{scene.AsUint64(), {ObjectId(), 1}},
                    {player.AsUint64(), {scene, 2}},
                    {box.AsUint64(), {player, 5}},
                    {item.AsUint64(), {box, 4}},
                    {gem.AsUint64(), {item, 4}}};
    const struct {
        ObjectId from;
        int type;
        ObjectId found;
    } cases[] = {
        {gem, 2, player}, {gem, 1, scene}, {gem, 4, item},  // the object itself is not tested
        {item, 4, ObjectId()}, {gem, 9, ObjectId()}, {scene, 1, ObjectId()},
        {ObjectId(), 1, ObjectId()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindAncestorOfType(&kernel, c.from, c.type), c.found)
            << c.from.serial << " type " << c.type;
    }
}

}  // namespace
