// The result-code loader: candidate names, the platform part that opens, closes and looks up under
// the handle's mutex, the handle's own load, unload and resolve, and the symbol list.
#include "dll_helper/shared_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include <fmt/format.h>

namespace dll_helper {

namespace {

using path_type = shared_library::path_type;

// Appends `item` unless an equal path is already listed; the sets keep their insertion order.
void addDistinct(std::vector<path_type>& list, const path_type& item) {
    for (const auto& existing : list) {
        // Paths are compared by their text, so two spellings of one folder count as different
        // entries.
        if (existing.string() == item.string()) {
            return;
        }
    }
    list.push_back(item);
}

}  // namespace

int dlopen_flags(shared_library::load_hints hints) {
    const auto bits = static_cast<std::uint32_t>(hints) & 0xFFu;
    // `dlopen` needs one of the two binding modes, so a clear bit must select `RTLD_LAZY` and not
    // leave the flags at 0. Hints of 3 give `RTLD_NOW | RTLD_GLOBAL`.
    int flags = (bits & shared_library::resolve_all_symbols) ? RTLD_NOW : RTLD_LAZY;
    if (bits & shared_library::export_symbols) {
        flags |= RTLD_GLOBAL;
    }
    if (bits & shared_library::prevent_unload) {
        flags |= RTLD_NODELETE;
    }
    return flags;
}

// Builds every combination of folder, subfolder, extension and prefix, with the prefix changing
// fastest. For "foo" with one folder, "so" and "lib", that folder gets foo, libfoo, foo.so,
// libfoo.so, and the same four names follow without a folder.
std::vector<path_type> shared_library::path_resolver::operator()(const path_type& path,
                                                                 std::span<const path_type> folders) const {
    std::string text = path.string();
    path.internal_normalize(text);
    const path_type normal(text);
    const path_type parent = normal.parent_path();
    const auto relative = path_type::find_relativePath(text.begin(), text.end());
    const auto lastSlash =
        std::find_if(std::make_reverse_iterator(text.end()), std::make_reverse_iterator(relative),
                     [](char c) { return c == '/' || c == '\\'; });
    // `base()` of the reverse iterator points just behind the slash that was found. Without a
    // slash the search ends at `relative`, so the file name is the whole relative part.
    const std::string file(lastSlash.base(), text.end());

    std::vector<path_type> prefixes;
    // The empty prefix, like the empty extension below, comes first so that the name is tried as
    // configured before it is decorated. If the resolver was built with an empty prefix,
    // `addDistinct` merges the two and no name is listed twice.
    addDistinct(prefixes, path_type());
    addDistinct(prefixes, path_type(std::string(prefix_.data(), prefix_.size())));
    std::vector<path_type> extensions;
    addDistinct(extensions, path_type());
    addDistinct(extensions, path_type(std::string(extension_.data(), extension_.size())));
    std::vector<path_type> folderSet;
    for (const auto& folder : folders) {
        addDistinct(folderSet, folder);
    }
    addDistinct(folderSet, path_type());
    std::vector<path_type> subFolders;
    addDistinct(subFolders, path_type());
    // A bare name has an empty parent, which merges with the entry above and leaves a single pass
    // per folder.
    addDistinct(subFolders, parent);

    std::vector<path_type> result;
    for (const auto& folder : folderSet) {
        for (const auto& sub : subFolders) {
            const path_type dir = folder / sub;
            for (const auto& extension : extensions) {
                for (const auto& prefix : prefixes) {
                    std::string name = fmt::format("{}{}", prefix.string(), file);
                    if (!extension.empty()) {
                        name = fmt::format("{}.{}", name, extension.string());
                    }
                    result.push_back(dir / path_type(name));
                }
            }
        }
    }
    return result;
}

// A path with a folder part is looked for in that folder only; a bare name in the program's folder
// and then the dynamic linker's search path. The working folder is never searched, so a library
// planted there cannot stand in for the one asked for.
std::vector<path_type> shared_library::platform_impl::candidates(const path_type& path) {
    const path_resolver resolve("so", "lib");
    std::string text = path.string();
    path.internal_normalize(text);
    const path_type parent = path_type(text).parent_path();
    std::vector<path_type> folders;
    // The program's folder is added for bare names only. If it cannot be determined, the list
    // stays empty and the resolver yields just the names without a folder, which `dlopen` looks up
    // on its search path.
    if (parent.empty()) {
        const path_type self = common::fs::utils::self_path().parent_path();
        if (!self.empty()) {
            folders.push_back(self);
        }
    }
    std::vector<path_type> result;
    for (const auto& candidate : resolve(path, folders)) {
        // The resolver also yields names without the configured folder. For "plugins/foo" the four
        // bare names such as libfoo.so are dropped here; otherwise the linker could pick up a
        // library of that name from its search path.
        if (!parent.empty() && candidate.parent_path().string() != parent.string()) {
            continue;
        }
        addDistinct(result, candidate);
    }
    return result;
}

// The first file that opens wins and is remembered as the real path. Failures of single candidates
// are not reported; only when all have failed does the caller get `load_failed`.
std::pair<result_code, void*> shared_library::platform_impl::load_impl(const path_type& path,
                                                                       load_hints hints,
                                                                       lock_type&& /*lock*/) {
    const auto files = candidates(path);
    if (files.empty()) {
        return {result_code::no_candidates, nullptr};
    }
    for (const auto& file : files) {
        const auto [code, handle] = open_with_hints(file, hints);
        if (code == result_code::ok) {
            real_path_ = file;
            return {result_code::ok, handle};
        }
    }
    return {result_code::load_failed, nullptr};
}

std::pair<result_code, void*> shared_library::platform_impl::open_with_hints(const path_type& path,
                                                                             load_hints hints) {
    void* handle = dlopen(path.c_str(), dlopen_flags(hints));
    return {handle != nullptr ? result_code::ok : result_code::load_failed, handle};
}

result_code shared_library::platform_impl::unload_impl(void* handle, lock_type&& /*lock*/) {
    return dlclose(handle) == 0 ? result_code::ok : result_code::unload_failed;
}

std::pair<result_code, void*> shared_library::platform_impl::resolve(void* handle, boost::string_view name,
                                                                     lock_type&& /*lock*/) {
    // This check has to precede `dlsym`: on glibc a null handle equals `RTLD_DEFAULT`, and the
    // lookup would search the global scope and could return a symbol from an unrelated library.
    if (handle == nullptr) {
        return {result_code::not_loaded, nullptr};
    }
    void* address = dlsym(handle, name.data());
    return {address != nullptr ? result_code::ok : result_code::symbol_not_found, address};
}

shared_library::shared_library() : impl_(std::make_unique<platform_impl>()) {}

shared_library::shared_library(const path_type& path, load_hints hints) : shared_library() {
    file_path_ = path;
    hints_ = hints;
}

// The source is left with empty paths, a null handle and no `impl_`, so its destructor closes
// nothing. Event subscriptions do not move along: the new object starts with none.
shared_library::shared_library(shared_library&& other) noexcept
    : library_base<shared_library>(),
      file_path_(std::exchange(other.file_path_, path_type())),
      real_file_path_(std::exchange(other.real_file_path_, path_type())),
      handle_(other.handle_.exchange(nullptr)),
      hints_(other.hints_),
      impl_(std::move(other.impl_)) {}

shared_library& shared_library::operator=(shared_library&& other) noexcept {
    // The library held here so far is not closed by the assignment; it passes to `other` and
    // closes when that object is unloaded or destroyed.
    swap(other);
    return *this;
}

shared_library::~shared_library() {
    unload_impl();
}

void shared_library::swap(shared_library& other) {
    // Swapping with itself would try to lock a mutex this thread already holds.
    if (this == &other) {
        return;
    }
    for (;;) {
        std::unique_lock<std::mutex> mine(mutex_);
        std::unique_lock<std::mutex> theirs(other.mutex_, std::try_to_lock);
        if (!theirs.owns_lock()) {
            // Giving up the own lock before retrying prevents a deadlock when two threads swap the
            // same pair in opposite directions: neither waits while holding a mutex.
            mine.unlock();
            std::this_thread::yield();
            continue;
        }
        std::swap(file_path_, other.file_path_);
        std::swap(real_file_path_, other.real_file_path_);
        handle_.store(other.handle_.exchange(handle_.load()));
        std::swap(hints_, other.hints_);
        std::swap(impl_, other.impl_);
        return;
    }
}

// An open library gives `ok` and an empty path gives `empty_path`, both without firing an event;
// only a real attempt to open fires `on_loaded` or `on_load_failed`.
result_code shared_library::load_impl() {
    if (is_loaded()) {
        return result_code::ok;
    }
    if (file_path_.empty()) {
        return result_code::empty_path;
    }
    std::pair<result_code, void*> outcome;
    {
        // `impl_` is null after this object was moved from; creating it again lets such an object
        // be reused.
        if (!impl_) {
            impl_ = std::make_unique<platform_impl>();
        }
        // The temporary guard lives until the end of this statement, so the mutex covers the whole
        // search and is free again before the handlers below run.
        outcome = impl_->load_impl(file_path_, hints_, lock_type(mutex_));
    }
    handle_.store(outcome.second);
    if (outcome.first != result_code::ok) {
        on_load_failed(load_result(outcome.first));
        return outcome.first;
    }
    on_loaded();
    real_file_path_ = impl_->real_path();
    return result_code::ok;
}

result_code shared_library::unload_impl() {
    if (!is_loaded()) {
        return result_code::ok;
    }
    result_code code = result_code::ok;
    {
        if (!impl_) {
            impl_ = std::make_unique<platform_impl>();
        }
        code = impl_->unload_impl(handle_.load(), lock_type(mutex_));
    }
    // The handle is dropped even when the close failed, so a second call finds nothing loaded and
    // returns `ok`. The failure shows only in this call's result.
    handle_.store(nullptr);
    real_file_path_ = path_type();
    on_unloaded();
    return code;
}

std::pair<result_code, void*> shared_library::resolve_impl(boost::string_view name) {
    void* handle = handle_.load();
    // Only a moved-from object has no `impl_`. Unlike `DynamicLibrary::resolve`, this lookup never
    // opens the library itself.
    if (!impl_) {
        return {handle == nullptr ? result_code::not_loaded : result_code::symbol_not_found, nullptr};
    }
    return impl_->resolve(handle, name, lock_type(mutex_));
}

bool symbol::is_resolved() const {
    generic_function function = nullptr;
    std::memcpy(&function, variable_, sizeof(function));
    return function != nullptr;
}

void symbol::unresolve() {
    const generic_function none = nullptr;
    write(&none);
}

void symbol::write(const void* function) {
    // `function` is the address of a pointer variable, not of the function: the bytes of the
    // pointer itself are copied, which is why callers pass `&function`.
    std::memcpy(variable_, function, sizeof(generic_function));
}

bool resolver::is_allResolved() const {
    // An empty list counts as resolved, and the flags play no part: an unresolved entry gives
    // false whatever its flag.
    return std::all_of(entries_.begin(), entries_.end(),
                       [](const auto& entry) { return entry.first.is_resolved(); });
}

resolver& resolver::remove(boost::string_view name) {
    // The variables are nulled before the entries go, because erasing an entry loses the only link
    // to its variable, which would keep its old address. Every entry of that name is removed.
    for (auto& entry : entries_) {
        if (entry.first.name() == name) {
            entry.first.unresolve();
        }
    }
    std::erase_if(entries_, [name](const auto& entry) { return entry.first.name() == name; });
    return *this;
}

void resolver::unresolve() {
    // The entries stay in the list, so the same variables can be bound again; `clear` drops them
    // as well.
    for (auto& entry : entries_) {
        entry.first.unresolve();
    }
}

void resolver::clear() {
    unresolve();
    entries_.clear();
}

resolver& resolver::add(symbol entry, bool flag) {
    // Names are not checked for duplicates, so one symbol can be bound to several variables.
    entries_.emplace_back(std::move(entry), flag);
    return *this;
}

}  // namespace dll_helper
