// One named reader setting or read-out of the dispatcher: a stored value with an optional getter
// and setter taken from an adapter. Rows without a getter answer their stored value; rows without
// a setter either store what they are given or, when read-only, refuse it.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "DeviceService/tribool.h"

template <class T>
class Property {
public:
    using value_type = T;
    using Getter = std::function<T()>;
    using Setter = std::function<void(const T&)>;

    // No getter, no setter: answers and stores its own value, starting at false, 0 or empty text.
    Property() : ownSetter_(false), ownGetter_(false) {}

    // An empty getter makes the row answer its stored value. An empty setter makes it store what
    // it is given, unless `readOnly`, when it refuses every value.
    Property(Getter getter, Setter setter, bool readOnly)
        : getter_(std::move(getter)),
          setter_(std::move(setter)),
          ownSetter_(!setter_ && !readOnly),
          ownGetter_(!getter_) {}

    Property(const Property& other) { *this = other; }

    // Whether a row answers or stores its own value is a mark rather than a function bound to the
    // row, so a copy never refers back to the property it was copied from.
    Property& operator=(const Property& other) {
        if (this != &other) {
            const T value = other.Stored();
            getter_ = other.getter_;
            setter_ = other.setter_;
            ownSetter_ = other.ownSetter_;
            ownGetter_ = other.ownGetter_;
            Store(value);
        }
        return *this;
    }

    // The row's answer: its getter's result, or the stored value.
    T Get() const { return ownGetter_ ? Stored() : getter_(); }

    // Calls the setter, then stores the value, so the stored value always holds the last value
    // set. A read-only row refuses and keeps its value.
    bool Set(const T& value) {
        if (IsReadOnly()) {
            return false;
        }
        if (!ownSetter_) {
            setter_(value);
        }
        Store(value);
        return true;
    }

    T Stored() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }

    // Writes the stored value without the setter; read-only rows too.
    void Store(const T& value) {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = value;
    }

    bool IsReadOnly() const { return !ownSetter_ && !setter_; }
    // True when an adapter's getter answers reads rather than the stored value.
    bool HasGetter() const { return !ownGetter_; }

private:
    Getter getter_;
    Setter setter_;
    // Guards value_: adapters write stored values from the libraries' threads while the main
    // thread serves requests. Never held while a getter or setter runs.
    mutable std::mutex mutex_;
    T value_{};
    bool ownSetter_;
    bool ownGetter_;
};

// One table of rows by exact, case-sensitive name.
template <class T>
using PropertyTable = std::map<std::string, Property<T>, std::less<>>;
