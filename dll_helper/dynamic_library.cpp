// The run-time loader: candidate search, open and close through the dynamic linker, and the events
// of the library object that callers hold.
#include "dll_helper/dynamic_library.h"

#include <dlfcn.h>

#include <utility>

#include "common/fs/path.h"
#include "common/strings/filesystem_utils.h"

namespace dll_helper {

namespace {

// Set by the loader's constructor and kept after a failed load(), because an empty name returns
// before loadPlatform can replace it.
const char kEmptyName[] = "Dynamic library name is empty!";

// Appends `text` unless it is already listed, so each folder, prefix and suffix is tried once.
void addDistinct(std::vector<std::string>& list, const std::string& text) {
    for (const auto& item : list) {
        if (item == text) {
            return;
        }
    }
    list.push_back(text);
}

// dlerror() clears its message as it returns it, so it is called once and the pointer kept. With
// no message pending, the text comes back unchanged.
std::string withDlerror(std::string text) {
    if (const char* reason = dlerror()) {
        text += ": ";
        text += reason;
    }
    return text;
}

}  // namespace

// Lazy binding is the default, and symbols stay local to the library unless exporting is asked
// for. ResolveAllSymbolsHint with ExportSymbolsHint, for example, gives RTLD_NOW | RTLD_GLOBAL.
int DlopenFlags(DynamicLibraryLoader::LoadHints hints) {
    int flags = (hints & DynamicLibrary::ResolveAllSymbolsHint) ? RTLD_NOW : RTLD_LAZY;
    if (hints & DynamicLibrary::ExportSymbolsHint) {
        flags |= RTLD_GLOBAL;
    }
    if (hints & DynamicLibrary::PreventUnloadHint) {
        flags |= RTLD_NODELETE;
    }
    return flags;
}

// Asks the linker which file holds this function's own address. That is the shared library this
// code is linked into, or the program itself when linked statically.
std::string GetSelfPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetSelfPath), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] != '\0') {
        return info.dli_fname;
    }
    return ".";
}

DynamicLibraryLoader::DynamicLibraryLoader(const std::string& name, LoadHints hints)
    : name_(name), hints_(hints) {
    // Reads hints_ when the library is opened, so hints set after construction still count. It
    // captures this, so the loader must stay at its address.
    open_ = [this](const std::string& file) -> void* { return dlopen(file.c_str(), DlopenFlags(hints_)); };
    if (name_.empty()) {
        error_ = kEmptyName;
    }
}

// Closes only what is still open. DynamicLibrary unloads and clears the handle before it drops its
// loader, so the library is not closed twice.
DynamicLibraryLoader::~DynamicLibraryLoader() {
    if (handle_ != nullptr) {
        std::lock_guard<std::mutex> lock(mutex_);
        unloadPlatform();
        handle_ = nullptr;
    }
}

// A second call while loaded opens nothing, so one handle is matched by one dlclose.
bool DynamicLibraryLoader::load() {
    if (handle_ != nullptr) {
        return true;
    }
    if (name_.empty()) {
        return false;
    }
    return loadPlatform();
}

bool DynamicLibraryLoader::unload() {
    if (handle_ == nullptr) {
        return false;
    }
    bool closed = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed = unloadPlatform();
    }
    // Dropped even when closing failed; a second unload() then returns false without calling
    // dlclose on the old handle again.
    handle_ = nullptr;
    return closed;
}

void* DynamicLibraryLoader::resolve(const std::string& name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return resolvePlatform(name);
}

// Does not check the handle itself. On Linux a null handle equals RTLD_DEFAULT and would search
// the whole process, so callers must make sure the library is loaded.
void* DynamicLibraryLoader::resolvePlatform(const std::string& name) const {
    return dlsym(handle_, name.c_str());
}

void DynamicLibraryLoader::setLoadHints(LoadHints hints) {
    storeLoadHints(hints);
}

void DynamicLibraryLoader::storeLoadHints(LoadHints hints) {
    // The hints only take effect at dlopen, so a change while the library is loaded is ignored and
    // loadHints() keeps matching the open handle.
    if (handle_ == nullptr) {
        hints_ = hints;
    }
}

void DynamicLibraryLoader::addPredefinedPath(const std::vector<std::string>& folders) {
    predefined_.insert(folders.begin(), folders.end());
}

// The function gets each candidate path in turn and returns a handle, or null to go on to the
// next. Its handles must be ones that dlsym and dlclose accept, since those are still used.
void DynamicLibraryLoader::setLoadLibraryFunction(LoadFunction function) {
    open_ = std::move(function);
}

std::vector<std::string> DynamicLibraryLoader::prefixesPlatform() {
    return {"lib"};
}

std::vector<std::string> DynamicLibraryLoader::suffixesPlatform() {
    return {".so"};
}

// A configured name with a folder part is looked for in that folder only, and a bare name in the
// program's folder and then the system's library search path: the working folder is never searched,
// so a file planted there cannot stand in for the configured library. Within a folder the name as
// given comes first, then the "lib" and ".so" variants, in a fixed order.
std::vector<std::string> DynamicLibraryLoader::candidates(const std::string& name) {
    const common::fs::Path full(name);
    const std::string folder = full.getPathBase().toString();
    const std::string file = full.getFileName();
    const std::string extension = full.getFileExt();

    std::vector<std::string> prefixes;
    addDistinct(prefixes, "");
    for (const auto& prefix : prefixesPlatform()) {
        addDistinct(prefixes, prefix);
    }
    std::vector<std::string> suffixes;
    // The empty suffix is tried only for a name with an extension. For "foo" the leaf names are
    // foo.so and libfoo.so.
    if (!extension.empty()) {
        addDistinct(suffixes, "");
    }
    for (const auto& suffix : suffixesPlatform()) {
        addDistinct(suffixes, suffix);
    }
    std::vector<std::string> folders;
    if (!folder.empty()) {
        addDistinct(folders, folder);
    } else {
        const std::string self = common::FilesystemUtils::GetPathBase(GetSelfPath());
        const std::string selfFolder = common::fs::Path(self).toString();
        if (!selfFolder.empty()) {
            addDistinct(folders, selfFolder);
        }
        // The bare file name: the dynamic linker's own search path.
        addDistinct(folders, "");
    }

    std::vector<std::string> result;
    // The folder is the outermost loop, so all variants in one folder come before the next folder.
    // A bare name without an extension gives at most 2 folders x 2 prefixes x 1 suffix = 4
    // candidates.
    for (const auto& dir : folders) {
        for (const auto& prefix : prefixes) {
            for (const auto& suffix : suffixes) {
                const std::string leaf = prefix + file + suffix;
                // An empty folder must add no slash, because dlopen uses the system search path
                // only for names without one.
                std::string candidate = dir.empty()
                                            ? common::fs::Path(leaf).toString()
                                            : (common::fs::Path(dir) / common::fs::Path(leaf)).toString();
                result.push_back(std::move(candidate));
            }
        }
    }
    return result;
}

bool DynamicLibraryLoader::loadPlatform() {
    // Held while the candidates are opened, which runs the library's initialisers. Those, and a
    // custom open function, must not call errorString() or libraryPath() on this loader, as the
    // mutex is not recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto files = candidates(name_);
    dlerror();  // drop a message left by an earlier call
    for (const auto& file : files) {
        if (void* handle = open_(file)) {
            handle_ = handle;
            error_.clear();
            return true;
        }
    }
    // dlerror() keeps only the latest message, so the reason given belongs to the last candidate
    // tried, not to each of them.
    error_ = withDlerror("Cannot load library '" + name_ + "'");
    return false;
}

// The caller holds mutex_, has checked that the handle is not null, and clears it afterwards; this
// function leaves handle_ as it was.
bool DynamicLibraryLoader::unloadPlatform() {
    dlerror();
    if (dlclose(handle_) != 0) {
        error_ = withDlerror("Cannot unload library '" + name_ + "'");
        return false;
    }
    error_.clear();
    return true;
}

// Returns a copy taken under the lock, so a later load or unload cannot change the text in the
// caller's hands.
std::string DynamicLibraryLoader::errorString() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

std::string DynamicLibraryLoader::libraryPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}

// Starts with an empty name, so load() fails until setLibraryPath gives it one.
DynamicLibrary::DynamicLibrary()
    : loader_(std::make_unique<DynamicLibraryLoader>(std::string(), ResolveAllSymbolsHint)) {}

DynamicLibrary::DynamicLibrary(const std::string& path) : DynamicLibrary() {
    setLibraryPath(path);
}

DynamicLibrary::~DynamicLibrary() {
    unload();
    loader_.reset();
}

void DynamicLibrary::setLibraryPath(const std::string& path) {
    // Read before the loader is replaced, so hints chosen earlier carry over to the new path. A
    // custom load function does not; it has to be set again.
    const LoadHints hints = loader_ ? loader_->loadHints() : ResolveAllSymbolsHint;
    unload();
    auto next = std::make_unique<DynamicLibraryLoader>(path, hints);
    // The old loader, already unloaded, is destroyed with next at the end of this function.
    std::swap(loader_, next);
}

void DynamicLibrary::setLoadHints(LoadHints hints) {
    if (!loader_) {
        loader_ = std::make_unique<DynamicLibraryLoader>(std::string(), ResolveAllSymbolsHint);
    }
    loader_->setLoadHints(hints);
}

bool DynamicLibrary::load() {
    if (!loader_) {
        return false;
    }
    if (loader_->load()) {
        // Runs on every successful call, including one that finds the library already open, so
        // onLoaded must cope with being repeated.
        onLoaded();
        return true;
    }
    onLoadFailed(loader_->errorString());
    return false;
}

bool DynamicLibrary::unload() {
    if (!loader_ || !loader_->isLoaded()) {
        return false;
    }
    bool closed = false;
    {
        // The lock covers only the close. onUnloaded runs after it is released, so a handler can
        // ask for errorString() without deadlocking.
        std::lock_guard<std::mutex> lock(loader_->mutex());
        closed = loader_->unloadPlatform();
    }
    loader_->clearHandle();
    // A failed close raises no event; the caller learns of it from the false result and
    // errorString().
    if (closed) {
        onUnloaded();
    }
    return closed;
}

// Loads the library on first use, so it can raise onLoaded or onLoadFailed. Null means either that
// loading failed or that the symbol was not found.
void* DynamicLibrary::resolve(const std::string& name) {
    if (!isLoaded() && !load()) {
        return nullptr;
    }
    return loader_->resolvePlatform(name);
}

bool DynamicLibrary::isLoaded() const {
    return loader_ && loader_->isLoaded();
}

std::string DynamicLibrary::errorString() const {
    return loader_ ? loader_->errorString() : std::string("Error: no loader impl object!");
}

std::string DynamicLibrary::libraryPath() const {
    return loader_ ? loader_->libraryPath() : std::string();
}

DynamicLibrary::LoadHints DynamicLibrary::loadHints() const {
    return loader_ ? loader_->loadHints() : 0;
}

// Applies to the current loader only, so call it after setLibraryPath and before load().
void DynamicLibrary::setLoadLibraryFunction(DynamicLibraryLoader::LoadFunction function) {
    if (loader_) {
        loader_->setLoadLibraryFunction(std::move(function));
    }
}

}  // namespace dll_helper
