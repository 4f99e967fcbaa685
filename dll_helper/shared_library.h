// The second loader family: a library handle over `common::fs::path<char>` that reports outcomes as
// result codes, its platform part and candidate-name resolver, and the bindings of function-pointer
// variables. Operations that run under the handle's mutex take the held lock as an argument.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/utility/string_view.hpp>

#include "common/fs/generic_path.h"
#include "common/modularity/event.h"
#include "common/type/result_code.h"

namespace dll_helper {

enum class result_code : int {
    ok = 0,
    no_candidates = 1,
    empty_path = 2,
    load_failed = 4,
    not_loaded = 5,
    symbol_not_found = 6,
    unload_failed = 7,
};

using load_result = common::type::result_code<result_code, result_code::ok>;

// The events every library type carries.
template <class Library>
class library_base {
public:
    common::event::event<> on_loaded;
    common::event::event<load_result> on_load_failed;
    common::event::event<> on_unloaded;

protected:
    library_base() = default;
    ~library_base() = default;
};

class shared_library : public library_base<shared_library> {
public:
    using path_type = common::fs::path<char>;
    using lock_type = std::lock_guard<std::mutex>;

    enum load_hints : std::uint32_t {
        none = 0,
        resolve_all_symbols = 1,  // RTLD_NOW; clear: RTLD_LAZY
        export_symbols = 2,       // RTLD_GLOBAL
        prevent_unload = 4,       // RTLD_NODELETE
    };

    // Turns a configured path and a list of folders into candidate file names.
    class path_resolver {
    public:
        path_resolver(boost::string_view extension, boost::string_view prefix)
            : extension_(extension), prefix_(prefix) {}
        std::vector<path_type> operator()(const path_type& path, std::span<const path_type> folders) const;

    private:
        boost::string_view extension_;
        boost::string_view prefix_;
    };

    class platform_impl {
    public:
        std::pair<result_code, void*> load_impl(const path_type& path, load_hints hints, lock_type&& lock);
        static std::pair<result_code, void*> open_with_hints(const path_type& path, load_hints hints);
        result_code unload_impl(void* handle, lock_type&& lock);
        std::pair<result_code, void*> resolve(void* handle, boost::string_view name, lock_type&& lock);
        const path_type& real_path() const { return real_path_; }

        // The files `load_impl` tries for `path`, in order (see the .cpp).
        static std::vector<path_type> candidates(const path_type& path);

    private:
        path_type real_path_;
    };

    shared_library();
    shared_library(const path_type& path, load_hints hints);
    shared_library(shared_library&& other) noexcept;
    shared_library& operator=(shared_library&& other) noexcept;
    shared_library(const shared_library&) = delete;
    shared_library& operator=(const shared_library&) = delete;
    ~shared_library();

    void swap(shared_library& other);

    const path_type& file_path() const { return file_path_; }
    const path_type& real_file_path() const { return real_file_path_; }
    bool is_loaded() const { return handle_.load() != nullptr; }
    load_hints hints() const { return hints_; }

    result_code load_impl();
    result_code unload_impl();
    // `name` must be followed by a terminating NUL: it reaches the dynamic linker as a C string.
    std::pair<result_code, void*> resolve_impl(boost::string_view name);

private:
    path_type file_path_;
    path_type real_file_path_;
    std::mutex mutex_;
    std::atomic<void*> handle_{nullptr};
    load_hints hints_ = none;
    std::unique_ptr<platform_impl> impl_;
};

inline shared_library::load_hints operator|(shared_library::load_hints a, shared_library::load_hints b) {
    return static_cast<shared_library::load_hints>(static_cast<std::uint32_t>(a) |
                                                   static_cast<std::uint32_t>(b));
}

// The `dlopen` flags of a set of hints (their low byte).
int dlopen_flags(shared_library::load_hints hints);

// One binding of a caller's function-pointer variable to a symbol name. Copies bind the same
// variable.
class symbol {
public:
    using generic_function = void (*)();

    // Binds a variable that holds any function-pointer type; the variable is set to null.
    template <class Function>
    symbol(Function& variable, boost::string_view name)
        : variable_(&variable), name_(name.data(), name.size()) {
        static_assert(std::is_pointer_v<Function> && std::is_function_v<std::remove_pointer_t<Function>>,
                      "a symbol binds a function-pointer variable");
        static_assert(sizeof(Function) == sizeof(generic_function));
        unresolve();
    }

    boost::string_view name() const { return name_; }
    bool is_resolved() const;

    template <class Function>
    requires std::is_pointer_v<Function>
    void assign(Function function) {
        static_assert(sizeof(Function) == sizeof(generic_function));
        write(&function);
    }
    template <class Function>
    requires std::is_pointer_v<Function> symbol& operator=(Function function) {
        assign(function);
        return *this;
    }
    void unresolve();

    // Keeps a variable null outside its own scope: null on construction and on destruction.
    class ptr_proxy {
    public:
        explicit ptr_proxy(generic_function& variable) : variable_(variable) { variable_ = nullptr; }
        ~ptr_proxy() { variable_ = nullptr; }
        ptr_proxy(const ptr_proxy&) = delete;
        ptr_proxy& operator=(const ptr_proxy&) = delete;
        explicit operator bool() const { return variable_ != nullptr; }

    private:
        generic_function& variable_;
    };

private:
    // The variable is reached by byte copies, so any function-pointer type can stand behind it.
    void write(const void* function);

    void* variable_;
    std::string name_;
};

// An ordered list of bindings, each with a flag the list carries along.
class resolver {
public:
    bool is_allResolved() const;
    std::size_t size() const { return entries_.size(); }
    resolver& remove(boost::string_view name);
    void unresolve();
    void clear();

    // How entries enter the list: appended in order.
    resolver& add(symbol entry, bool flag);
    const std::pair<symbol, bool>& at(std::size_t index) const { return entries_.at(index); }

private:
    std::vector<std::pair<symbol, bool>> entries_;
};

}  // namespace dll_helper
