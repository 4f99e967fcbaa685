// An outcome as a value: an enumeration code together with the one code that means success, so a
// caller can ask `ok()` without knowing which enumerator that is.
#pragma once

namespace common::type {

template <class Code, Code Success>
class result_code {
public:
    using code_type = Code;
    static constexpr Code success = Success;

    constexpr result_code() noexcept = default;
    constexpr result_code(Code code) noexcept : code_(code) {}

    constexpr Code code() const noexcept { return code_; }
    constexpr bool ok() const noexcept { return code_ == Success; }
    constexpr explicit operator bool() const noexcept { return ok(); }

    friend constexpr bool operator==(const result_code& left, const result_code& right) noexcept {
        return left.code_ == right.code_;
    }
    friend constexpr bool operator==(const result_code& left, Code right) noexcept {
        return left.code_ == right;
    }

private:
    Code code_ = Success;
};

}  // namespace common::type
