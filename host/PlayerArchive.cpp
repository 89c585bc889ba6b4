#include "host/PlayerArchive.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "CVarList.h"
#include "Extern.h"
#include "host/Server.h"
#include "host/World.h"

namespace refhost {

namespace {

// The archive's objects live, while it is written or read, on a private
// server whose number no real server has, so that an id the archive keeps
// from outside the tree can never be taken for one of the tree's own.
constexpr int kScratchServer = -1;
const std::uint32_t kScratchIdent = static_cast<std::uint32_t>(kScratchServer);
const char16_t kScratchPlayer[] = u"archived player";

// A server of its own, with a world nothing else reaches.
class Scratch {
public:
    Scratch() : server_(world_, kScratchServer) {}
    Server& server() { return server_; }

private:
    World world_;
    Server server_;
};

// The tree's objects, parents before children, each child after its
// earlier siblings' subtrees.
void InPreorder(const Server& server, const ObjectId& id, int parent,
                std::vector<std::pair<ObjectId, int>>& order) {
    const GameObject* object = server.FindObject(id);
    if (object == nullptr) return;
    const int position = static_cast<int>(order.size());
    order.emplace_back(id, parent);
    for (const ObjectId& child : object->children) InPreorder(server, child, position, order);
}

void WriteShape(const GameObject& object, IVarList& out) {
    out.AddInt(static_cast<std::int32_t>(object.properties.Size()));
    for (const Property& property : object.properties.Entries()) {
        out.AddString(property.name.c_str());
        out.AddInt(property.value.type);
        out.AddInt(property.flags.saveKind);
        out.AddInt(property.flags.isPublic ? 1 : 0);
        out.AddInt(property.flags.isPrivate ? 1 : 0);
        out.AddString(property.flags.extra.c_str());
        out.AddString(property.flags.description.c_str());
    }
    out.AddInt(static_cast<std::int32_t>(object.records.Entries().size()));
    for (const Record& record : object.records.Entries()) {
        const RecordShape& shape = record.Shape();
        out.AddString(shape.name.c_str());
        out.AddInt(shape.maxRows);
        out.AddInt(shape.saveKind);
        out.AddInt(shape.visible ? 1 : 0);
        out.AddString(shape.visibleName.c_str());
        out.AddInt(static_cast<std::int32_t>(shape.columnTypes.size()));
        for (int type : shape.columnTypes) out.AddInt(type);
    }
}

// Reads the archive entry by entry; the first failure is kept and every
// later read gives an empty value.
class Reader {
public:
    explicit Reader(const IVarList& list) : list_(list), count_(list.GetCount()) {}

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    std::size_t position() const { return next_; }
    std::size_t left() const { return count_ - next_; }

    void Fail(const std::string& why) {
        if (ok()) error_ = "entry " + std::to_string(next_) + ": " + why;
    }

    std::int32_t Int(const char* what) {
        return Take(VARKIND_INT, what) ? list_.GetInt(next_ - 1) : 0;
    }
    std::string String(const char* what) {
        return Take(VARKIND_STRING, what) ? list_.GetString(next_ - 1) : std::string();
    }
    std::u16string WideStr(const char* what) {
        return Take(VARKIND_WIDESTR, what) ? list_.GetWideStr(next_ - 1) : std::u16string();
    }
    // A count of items that take at least `entriesEach` entries apiece.
    std::int32_t Count(const char* what, std::size_t entriesEach) {
        const std::int32_t n = Int(what);
        if (ok() && (n < 0 || static_cast<std::size_t>(n) > left() / entriesEach)) {
            Fail(std::string(what) + " " + std::to_string(n) + " is more than the archive holds");
            return 0;
        }
        return ok() ? n : 0;
    }
    // A type code a property or a record column may have.
    int ValueType(const char* what) {
        const int type = Int(what);
        if (ok() && !IsValueType(type)) Fail(std::string(what) + " " + std::to_string(type) + " is no value type");
        return type;
    }
    bool Flag(const char* what) {
        const std::int32_t value = Int(what);
        if (ok() && value != 0 && value != 1) Fail(std::string(what) + " must be 0 or 1");
        return value == 1;
    }
    int SaveKind(const char* what) {
        const int kind = Int(what);
        if (ok() && !IsSaveKind(kind)) Fail(std::string(what) + " " + std::to_string(kind) + " is no save kind");
        return kind;
    }
    void Skip(std::size_t n) { next_ += n; }

private:
    bool Take(int kind, const char* what) {
        if (!ok()) return false;
        if (next_ >= count_) {
            Fail(std::string("the archive ends before ") + what);
            return false;
        }
        if (list_.GetType(next_) != kind) {
            Fail(std::string(what) + " has the wrong kind");
            return false;
        }
        ++next_;
        return true;
    }

    const IVarList& list_;
    const std::size_t count_;
    std::size_t next_ = 0;
    std::string error_;
};

// One object of an archive being read: its shape, and where its state lies.
struct ArchivedObject {
    SavedObject saved;
    int parent = -1;
    std::size_t stateStart = 0;
    std::size_t stateLength = 0;
};

void ReadShape(Reader& in, GameObject& object) {
    // A property takes 7 entries, a record at least 6.
    const std::int32_t properties = in.Count("property count", 7);
    for (std::int32_t i = 0; i < properties && in.ok(); ++i) {
        const std::string name = in.String("property name");
        const int type = in.ValueType("property type");
        PropertyFlags flags;
        flags.saveKind = in.SaveKind("property save kind");
        flags.isPublic = in.Flag("property public flag");
        flags.isPrivate = in.Flag("property private flag");
        flags.extra = in.String("property extra text");
        flags.description = in.String("property description");
        if (in.ok() && !object.properties.Add(name, type, flags)) {
            in.Fail("property \"" + name + "\" is empty or given twice");
        }
    }
    const std::int32_t records = in.Count("record count", 6);
    for (std::int32_t i = 0; i < records && in.ok(); ++i) {
        RecordShape shape;
        shape.name = in.String("record name");
        shape.maxRows = in.Int("record row limit");
        shape.saveKind = in.SaveKind("record save kind");
        shape.visible = in.Flag("record visible flag");
        shape.visibleName = in.String("record shown name");
        const std::int32_t columns = in.Count("column count", 1);
        for (std::int32_t c = 0; c < columns && in.ok(); ++c) shape.columnTypes.push_back(in.ValueType("column type"));
        if (!in.ok()) break;
        if (shape.maxRows < 1 || shape.columnTypes.empty()) {
            in.Fail("record \"" + shape.name + "\" has no columns or no rows");
        } else if (!object.records.Add(shape)) {
            in.Fail("record \"" + shape.name + "\" is unnamed or given twice");
        }
    }
}

// Nests the objects read, in order, under their parents.
SavedObject Nest(std::vector<ArchivedObject>& objects, std::size_t index) {
    SavedObject tree = std::move(objects[index].saved);
    for (std::size_t i = index + 1; i < objects.size(); ++i) {
        if (objects[i].parent == static_cast<int>(index)) tree.children.push_back(Nest(objects, i));
    }
    return tree;
}

}  // namespace

void ArchivePlayer(const SavedObject& saved, IVarList& out) {
    Scratch scratch;
    Server& server = scratch.server();
    const ObjectId player = server.AdmitPlayer(kScratchPlayer, saved);
    std::vector<std::pair<ObjectId, int>> order;
    InPreorder(server, player, -1, order);

    out.AddInt(kPlayerArchiveVersion);
    out.AddInt(static_cast<std::int32_t>(order.size()));
    for (const auto& [id, parent] : order) {
        const GameObject& object = *server.FindObject(id);
        out.AddInt(parent);
        out.AddString(object.className.c_str());
        out.AddInt(object.objectType);
        out.AddWideStr(object.name.c_str());
        WriteShape(object, out);
        CVarList state;
        SaveObjectToList(server.Kernel(), id, state, true, true);
        out.AddInt(static_cast<std::int32_t>(state.GetCount()));
        out.AppendList(state);
    }
}

bool UnarchivePlayer(const IVarList& archive, SavedObject& out, std::string& error) {
    Reader in(archive);
    const std::int32_t version = in.Int("the archive version");
    if (in.ok() && version != kPlayerArchiveVersion) {
        error = "archive version " + std::to_string(version) + " is not " + std::to_string(kPlayerArchiveVersion);
        return false;
    }
    // An object takes at least 7 entries: parent, class, type, name and three counts.
    const std::int32_t count = in.Count("object count", 7);
    if (in.ok() && count < 1) in.Fail("an archive holds at least the player");

    std::vector<ArchivedObject> objects;
    std::vector<int> path;  // the ancestors of the object being read, the player first
    for (std::int32_t i = 0; i < count && in.ok(); ++i) {
        ArchivedObject object;
        object.parent = in.Int("parent position");
        // Parents come before children, and a child after its earlier
        // siblings' subtrees: its parent is on the path to the object before it.
        while (!path.empty() && path.back() != object.parent) path.pop_back();
        if (in.ok() && (i == 0 ? object.parent != -1 : path.empty())) {
            in.Fail("object " + std::to_string(i) + " has parent " + std::to_string(object.parent) +
                    ", which is not an ancestor of the object before it");
        }
        path.push_back(i);
        GameObject& shape = object.saved.object;
        shape.className = in.String("class name");
        shape.objectType = in.Int("object type");
        shape.name = in.WideStr("object name");
        ReadShape(in, shape);
        const std::int32_t length = in.Count("state length", 1);
        object.stateStart = in.position();
        object.stateLength = static_cast<std::size_t>(length);
        in.Skip(object.stateLength);
        // Ids in the order the scratch server restores the tree (depth first).
        shape.id = ObjectId(kScratchIdent, static_cast<std::uint32_t>(i) + 1);
        objects.push_back(std::move(object));
    }
    if (in.ok() && in.left() != 0) in.Fail(std::to_string(in.left()) + " entries follow the last object");
    if (!in.ok()) {
        error = in.error();
        return false;
    }

    // The shapes become objects on a private server; their states are then
    // written as any state list is, and must fit the shapes exactly.
    Scratch scratch;
    Server& server = scratch.server();
    server.AdmitPlayer(kScratchPlayer, Nest(objects, 0));
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const ObjectId id(kScratchIdent, static_cast<std::uint32_t>(i) + 1);
        CVarList state;
        if (objects[i].stateLength > 0) state.AppendRange(archive, objects[i].stateStart, objects[i].stateLength);
        const std::size_t echoed = server.EchoLines().size();
        if (!LoadObjectFromList(server.Kernel(), id, state) || server.EchoLines().size() != echoed) {
            const std::vector<std::string> lines = server.EchoLines();
            error = "object " + std::to_string(i) + ": its state does not fit its shape" +
                    (lines.size() > echoed ? " (" + lines[echoed] + ")" : std::string());
            return false;
        }
    }
    SavedObject result;
    server.DismissPlayer(kScratchPlayer, &result);
    out = std::move(result);
    return true;
}

}  // namespace refhost
