// Binding a vendor library's entry points to the caller's own function-pointer variables: one
// `LibrarySymbol` per variable, and a `SymbolsResolver` that fills them all from one open library,
// clears them again and reports each symbol found or missing through its events.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/modularity/event.h"
#include "dll_helper/dynamic_library.h"

namespace dll_helper {

class LibrarySymbol {
public:
    using GenericFunction = void (*)();

    // Binds a variable of any function-pointer type; the variable is not changed.
    template <class Function>
    LibrarySymbol(Function& variable, std::string name)
        : name_(std::move(name)), variable_(static_cast<void*>(&variable)), write_(&writeAs<Function>) {
        static_assert(std::is_pointer_v<Function> && std::is_function_v<std::remove_pointer_t<Function>>,
                      "a symbol binds a function-pointer variable");
    }
    LibrarySymbol(const LibrarySymbol& other) = default;
    LibrarySymbol& operator=(const LibrarySymbol& other) = default;
    LibrarySymbol(LibrarySymbol&& other) noexcept;
    LibrarySymbol& operator=(LibrarySymbol&& other) noexcept;
    ~LibrarySymbol();

    // Opens the library when it is not open, then looks the name up. A found symbol is written to
    // the variable; a missing one leaves the variable as it was and the binding unresolved.
    bool resolve(DynamicLibrary& library);
    void unresolve();
    std::string name() const { return name_; }
    bool isResolved() const { return resolved_; }
    // Whether this binding still refers to a variable (a moved-from one does not).
    bool isBound() const { return variable_ != nullptr; }
    // The variable's current value, as a generic address.
    void* value() const;

private:
    friend class SymbolsResolver;

    // Forgets the variable without touching it.
    void detach() {
        variable_ = nullptr;
        resolved_ = false;
    }

    template <class Function>
    static void writeAs(void* variable, void* address) {
        *static_cast<Function*>(variable) = reinterpret_cast<Function>(address);
    }

    void write(void* address) {
        if (variable_ != nullptr) {
            write_(variable_, address);
        }
    }

    std::string name_;
    void* variable_ = nullptr;
    void (*write_)(void*, void*) = nullptr;
    bool resolved_ = false;
};

class SymbolsResolver {
public:
    SymbolsResolver() = default;
    SymbolsResolver(const SymbolsResolver& other);
    SymbolsResolver& operator=(const SymbolsResolver& other);
    SymbolsResolver(SymbolsResolver&& other) noexcept;
    SymbolsResolver& operator=(SymbolsResolver&& other) noexcept;
    ~SymbolsResolver();

    // Appends a binding of `variable` to `name`; the variable is set to null. A binding that is not
    // Required may be missing from the library without failing the resolution.
    template <class Function, bool Required = true>
    SymbolsResolver& addSymbol(Function& variable, const std::string& name) {
        variable = nullptr;
        entries_.emplace_back(LibrarySymbol(variable, name), !Required);
        return *this;
    }

    // Resolves every binding in order against `library`, opening it when needed. False for an empty
    // list; with `stopOnFailure`, false at the first missing required symbol, leaving the later ones
    // untouched; otherwise false when any required symbol was missing.
    bool resolveAll(DynamicLibrary& library, bool stopOnFailure);
    bool isAllResolved() const;
    void unresolveAll();
    SymbolsResolver& removeSymbol(const std::string& name);
    SymbolsResolver& removeSymbol();
    void clear();
    std::size_t size() const { return entries_.size(); }
    // The binding at `index` and whether it is optional.
    const std::pair<LibrarySymbol, bool>& entry(std::size_t index) const { return entries_.at(index); }

    common::event::event<const std::string&> onResolved;
    common::event::event<const std::string&> onFailed;

private:
    std::vector<std::pair<LibrarySymbol, bool>> entries_;
};

}  // namespace dll_helper
