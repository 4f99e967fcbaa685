// Symbol bindings and the resolver that fills them from an open library.
#include "dll_helper/symbols_resolver.h"

#include <algorithm>

namespace dll_helper {

// Connects names in a dynamic library with function-pointer variables that belong to the caller. A
// binding holds the variable's address and a typed writer: resolving writes the found address
// through it, while unresolving or destroying the binding writes null. The resolver runs these
// steps over an ordered list of bindings, each paired with an optional flag. Since destruction
// clears the variable, code that moves or drops a binding has to settle first whether the variable
// keeps its value, and the variables must outlive the bindings that refer to them.
LibrarySymbol::LibrarySymbol(LibrarySymbol&& other) noexcept
    : name_(std::move(other.name_)),
      variable_(other.variable_),
      write_(other.write_),
      resolved_(other.resolved_) {
    // With a null variable the source's destructor writes nothing, so the caller's pointer
    // survives the move.
    other.variable_ = nullptr;
    other.resolved_ = false;
}

LibrarySymbol& LibrarySymbol::operator=(LibrarySymbol&& other) noexcept {
    if (this != &other) {
        name_ = std::move(other.name_);
        variable_ = other.variable_;
        write_ = other.write_;
        resolved_ = other.resolved_;
        other.variable_ = nullptr;
        other.resolved_ = false;
    }
    return *this;
}

LibrarySymbol::~LibrarySymbol() {
    unresolve();
}

bool LibrarySymbol::resolve(DynamicLibrary& library) {
    if (!library.isLoaded()) {
        library.load();
    }
    // A library that failed to load takes the same path as a missing name: a null address.
    void* address = library.isLoaded() ? library.resolve(name_) : nullptr;
    if (address == nullptr) {
        resolved_ = false;
        return false;
    }
    write(address);
    resolved_ = true;
    return true;
}

void LibrarySymbol::unresolve() {
    resolved_ = false;
    write(nullptr);
}

void* LibrarySymbol::value() const {
    if (variable_ == nullptr) {
        return nullptr;
    }
    // Every function-pointer variable has the size and representation of a generic one here.
    return reinterpret_cast<void*>(*static_cast<GenericFunction*>(variable_));
}

// Only the bindings are copied; the two events start without the source's handlers.
SymbolsResolver::SymbolsResolver(const SymbolsResolver& other) : entries_(other.entries_) {}

SymbolsResolver& SymbolsResolver::operator=(const SymbolsResolver& other) {
    if (this != &other) {
        // The replaced bindings are dropped without clearing their variables: a variable may be
        // shared with a copied binding, which must stay bound.
        std::vector<std::pair<LibrarySymbol, bool>> copy(other.entries_);
        // The copy is complete by now, so a failed allocation would have left this list unchanged.
        for (auto& item : entries_) {
            item.first.detach();
        }
        entries_ = std::move(copy);
    }
    return *this;
}

SymbolsResolver::SymbolsResolver(SymbolsResolver&& other) noexcept : entries_(std::move(other.entries_)) {
    other.entries_.clear();
}

SymbolsResolver& SymbolsResolver::operator=(SymbolsResolver&& other) noexcept {
    if (this != &other) {
        // Unlike copy assignment, this sets the variables of the replaced bindings to null.
        entries_.clear();
        entries_ = std::move(other.entries_);
        other.entries_.clear();
    }
    return *this;
}

SymbolsResolver::~SymbolsResolver() {
    entries_.clear();
}

bool SymbolsResolver::resolveAll(DynamicLibrary& library, bool stopOnFailure) {
    if (entries_.empty()) {
        return false;
    }
    bool allRequired = true;
    for (auto& [symbol, optional] : entries_) {
        const std::string name = symbol.name();
        if (symbol.resolve(library)) {
            onResolved(name);
            continue;
        }
        // Optional symbols are reported here too, but do not change the result.
        onFailed(name);
        if (!optional) {
            if (stopOnFailure) {
                // Symbols found earlier in the pass stay resolved; nothing is rolled back.
                return false;
            }
            allRequired = false;
        }
    }
    return allRequired;
}

bool SymbolsResolver::isAllResolved() const {
    // A missing optional symbol makes this false even when resolveAll returned true, and an empty
    // list gives true here but false there.
    return std::all_of(entries_.begin(), entries_.end(),
                       [](const auto& item) { return item.first.isResolved(); });
}

void SymbolsResolver::unresolveAll() {
    for (auto& item : entries_) {
        item.first.unresolve();
    }
}

SymbolsResolver& SymbolsResolver::removeSymbol(const std::string& name) {
    // Clear first: erasing shifts the later bindings by move assignment, which leaves the variable
    // of the overwritten binding as it was.
    for (auto& item : entries_) {
        if (item.first.name() == name) {
            item.first.unresolve();
            item.first.detach();
        }
    }
    // Duplicates of the name all go, matching the loop above.
    std::erase_if(entries_, [&name](const auto& item) { return item.first.name() == name; });
    return *this;
}

SymbolsResolver& SymbolsResolver::removeSymbol() {
    entries_.clear();
    return *this;
}

void SymbolsResolver::clear() {
    entries_.clear();
}

}  // namespace dll_helper
