/*
 * Loads module libraries with dlopen, checks their interface version, walks their linked list of
 * creators and keeps each module made in a ModuleLibrary. A map shared by the whole process counts
 * the open libraries of each file by device and inode. When Load finds a file already counted, it
 * opens a temporary copy instead, so the process gets a second mapping with its own statics; the
 * copy is deleted right after dlopen. The destructor closes the handle and lowers the count.
 * FromEntryPoints runs the same checks on functions already in the process, with no handle, file
 * key or base address.
 */
#include "host/ModuleLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <utility>

namespace refhost {

namespace {

using FileKey = std::pair<unsigned long long, unsigned long long>;

// How many libraries of each file are open in this process.
std::map<FileKey, int>& OpenFiles() {
    // A function-local static, built on first use and shared by every Load and every destructor.
    static std::map<FileKey, int> files;
    return files;
}

// Copies a file into a new private directory; the copy's path, or empty.
std::string MakePrivateCopy(const std::string& path) {
    const char* tmp = std::getenv("TMPDIR");
    // Falls back to /tmp when TMPDIR is unset or empty; mkdtemp overwrites the six X's in place,
    // so pattern becomes the new directory's path.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/hostmod-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) return std::string();
    const std::size_t slash = path.find_last_of('/');
    // Keeps the file's own name inside the new directory, so "mods/a.so" becomes "<dir>/a.so"; a
    // path with no slash is used whole.
    const std::string copy = pattern + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
    std::ifstream in(path, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    // A source that cannot be read, a copy that cannot be created, or a failed copy or flush
    // removes both the file and its directory, so an empty result leaves nothing on disk.
    if (!in || !out || !(out << in.rdbuf()) || !out.flush()) {
        out.close();
        std::remove(copy.c_str());
        rmdir(pattern.c_str());
        return std::string();
    }
    return copy;
}

// Deletes the file, then its parent directory; rmdir succeeds only once the directory is empty.
void RemovePrivateCopy(const std::string& copy) {
    std::remove(copy.c_str());
    const std::size_t slash = copy.find_last_of('/');
    if (slash != std::string::npos) rmdir(copy.substr(0, slash).c_str());
}

}  // namespace

ModuleLibrary::~ModuleLibrary() {
    // A library made by FromEntryPoints, or one whose dlopen failed, has no handle and was never
    // counted.
    if (handle_ == nullptr) return;
    dlclose(handle_);
    auto it = OpenFiles().find(FileKey(fileKey_[0], fileKey_[1]));
    // Drops the entry when the file's last library closes, so a later Load opens the file itself
    // again rather than a copy.
    if (it != OpenFiles().end() && --it->second == 0) OpenFiles().erase(it);
}

bool ModuleLibrary::Contains(const void* address) const {
    // base_ stays null for FromEntryPoints and when dladdr failed during Load, so Contains is
    // false for them.
    if (base_ == nullptr || address == nullptr) return false;
    Dl_info info;
    // Each mapping has its own base, so two copies of one file are told apart.
    return dladdr(address, &info) != 0 && info.dli_fbase == base_;
}

std::string ModuleLoader::FormatVersion(unsigned int version) {
    char buffer[16];
    // Always eight hex digits: version 0x2001 gives "0x00002001", 11 characters with the
    // terminator.
    std::snprintf(buffer, sizeof buffer, "0x%08X", version);
    return buffer;
}

bool ModuleLoader::CreateModules(ModuleLibrary& library, GetVersionEntry getVersion,
                                 GetModuleCreatorEntry getCreator, std::string& error) {
    const std::string& label = library.path_;
    // Stored even on a mismatch, so Version() reports what the library declared.
    library.version_ = getVersion();
    if (library.version_ != kLogicModuleVersion) {
        error = label + ": interface version " + FormatVersion(library.version_) +
                ", the host expects " + FormatVersion(kLogicModuleVersion);
        return false;
    }
    IModuleCreator* creator = getCreator();
    if (creator == nullptr) {
        error = label + ": the creator list is empty";
        return false;
    }
    // A creator seen twice means a cycle; the size cap makes the 1025th distinct creator fail too.
    std::set<const IModuleCreator*> seen;
    for (; creator != nullptr; creator = creator->next) {
        if (!seen.insert(creator).second || seen.size() > kMaxCreators) {
            error = label + ": the creator list loops";
            return false;
        }
        const char* name = creator->GetName();
        if (name == nullptr || *name == '\0') {
            error = label + ": a creator has no module name";
            return false;
        }
        IModule* module = creator->Create();
        if (module == nullptr) {
            error = label + ": the creator of " + name + " made no module";
            return false;
        }
        // The name is copied into a std::string.
        library.modules_.push_back(CreatedModule{name, module});
    }
    return true;
}

std::unique_ptr<ModuleLibrary> ModuleLoader::Load(const std::string& path, std::string& error) {
    // An empty error after the call means success.
    error.clear();
    std::unique_ptr<ModuleLibrary> library(new ModuleLibrary());
    library->path_ = path;
    struct stat file;
    // When stat fails, the key stays (0, 0): the path is opened as given, and the library is never
    // counted and never copied.
    const bool known = stat(path.c_str(), &file) == 0;
    const FileKey key(known ? file.st_dev : 0, known ? file.st_ino : 0);
    std::string openPath = path;
    // A second Load of the same file finds a count of 1 and opens a copy; the key is still the
    // original file's, so the count becomes 2.
    if (known && OpenFiles().count(key) != 0) {
        library->loadedFrom_ = MakePrivateCopy(path);
        if (library->loadedFrom_.empty()) {
            error = "cannot load module library " + path + ": no private copy could be made";
            return nullptr;
        }
        openPath = library->loadedFrom_;
    }
    // Clears any pending message, so the one read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here rather than at first call; RTLD_LOCAL keeps
    // this library's symbols from resolving other libraries.
    library->handle_ = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The mapping outlives the file: the copy is removed at once.
    if (!library->loadedFrom_.empty()) RemovePrivateCopy(library->loadedFrom_);
    if (library->handle_ == nullptr) {
        const char* reason = dlerror();
        error = "cannot load module library " + path + ": " + (reason != nullptr ? reason : "unknown error");
        return nullptr;
    }
    // Counted only after dlopen succeeds, matching the destructor, which uncounts only when there
    // is a handle.
    if (known) {
        library->fileKey_[0] = key.first;
        library->fileKey_[1] = key.second;
        ++OpenFiles()[key];
    }
    void* versionSymbol = dlsym(library->handle_, kGetVersionEntryName);
    void* creatorSymbol = dlsym(library->handle_, kGetModuleCreatorEntryName);
    // When both entry points are missing, the version entry is the one reported.
    const char* missing = versionSymbol == nullptr ? kGetVersionEntryName
                          : creatorSymbol == nullptr ? kGetModuleCreatorEntryName
                                                     : nullptr;
    if (missing != nullptr) {
        error = path + ": no entry point " + missing;
        // Returning null destroys the library, whose destructor closes the handle and lowers the
        // count.
        return nullptr;
    }
    Dl_info info;
    // If dladdr fails, base_ stays null and Contains is always false.
    if (dladdr(versionSymbol, &info) != 0) library->base_ = info.dli_fbase;
    auto getVersion = reinterpret_cast<GetVersionEntry>(versionSymbol);
    auto getCreator = reinterpret_cast<GetModuleCreatorEntry>(creatorSymbol);
    if (!CreateModules(*library, getVersion, getCreator, error)) return nullptr;
    return library;
}

std::unique_ptr<ModuleLibrary> ModuleLoader::FromEntryPoints(GetVersionEntry getVersion,
                                                             GetModuleCreatorEntry getCreator,
                                                             const std::string& label,
                                                             std::string& error) {
    error.clear();
    // When both are null, the version entry is the one named.
    if (getVersion == nullptr || getCreator == nullptr) {
        error = label + ": no entry point " +
                (getVersion == nullptr ? kGetVersionEntryName : kGetModuleCreatorEntryName);
        return nullptr;
    }
    std::unique_ptr<ModuleLibrary> library(new ModuleLibrary());
    library->path_ = label;
    if (!CreateModules(*library, getVersion, getCreator, error)) return nullptr;
    return library;
}

}  // namespace refhost
