#pragma once
// Work over [0, count) cut into a few consecutive ranges run at once.
#include <algorithm>
#include <future>
#include <system_error>
#include <vector>

namespace zelvar::util {

// Calls part(index, from, to) for `parts` consecutive ranges of [0, count) of nearly equal
// size: the first on this thread, the others on threads of their own (on this one when the
// system has none to give). Returns once every part is done; what a part raised is raised
// then, the first range's first.
template <typename Part>
void ForEachRange(int count, int parts, Part&& part) {
    parts = std::clamp(parts, 1, std::max(1, count));
    const int step = (count + parts - 1) / parts;
    std::vector<std::future<void>> running;
    for (int p = 1; p < parts && p * step < count; ++p) {
        const int from = p * step, to = std::min(count, (p + 1) * step);
        try {
            running.push_back(std::async(std::launch::async, [&part, p, from, to] { part(p, from, to); }));
        } catch (const std::system_error&) {
            part(p, from, to);
        }
    }
    std::exception_ptr failure;
    try {
        part(0, 0, std::min(count, step));
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& r : running) {
        try {
            r.get();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace zelvar::util
