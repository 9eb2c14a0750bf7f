#pragma once
// Runs a clean-up when the scope ends, however it ends; Dismiss() keeps it from running.
// A clean-up that raises while the scope is left by an exception would end the program,
// so the guard swallows what it raises then.
#include <exception>
#include <utility>

namespace zelvar::util {

template <typename F>
class ScopeGuard {
public:
    explicit ScopeGuard(F cleanUp) : m_cleanUp(std::move(cleanUp)) {}
    ~ScopeGuard() noexcept(false) {
        if (!m_active) return;
        if (std::uncaught_exceptions() > m_exceptions) {
            try {
                m_cleanUp();
            } catch (...) {
                // The exception already on its way is the one to report.
            }
        } else {
            m_cleanUp();
        }
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    void Dismiss() { m_active = false; }

private:
    F m_cleanUp;
    int m_exceptions = std::uncaught_exceptions();
    bool m_active = true;
};

}  // namespace zelvar::util
