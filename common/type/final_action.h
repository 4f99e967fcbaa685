// A scope guard: runs its action when it leaves scope, whichever way. Used where clean-up must
// happen on every exit, including an exception from the guarded code.
#pragma once

#include <type_traits>
#include <utility>

namespace common::type {

template <class F>
class final_action {
public:
    explicit final_action(F action) noexcept(std::is_nothrow_move_constructible_v<F>)
        : action_(std::move(action)) {}
    // The moved-from guard no longer runs the action; the new one does.
    final_action(final_action&& other) noexcept(std::is_nothrow_move_constructible_v<F>)
        : action_(std::move(other.action_)), active_(std::exchange(other.active_, false)) {}
    final_action(const final_action&) = delete;
    final_action& operator=(const final_action&) = delete;
    final_action& operator=(final_action&&) = delete;

    ~final_action() {
        if (active_) {
            action_();
        }
    }

private:
    F action_;
    bool active_ = true;
};

}  // namespace common::type
