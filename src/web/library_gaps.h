// What the stages take from the C++20 library that emscripten's libc++ (of LLVM 14) lacks: the
// web build includes this before each of the stages' files. A library that has them keeps its own.
// Declared in std so that the stages compile unchanged; each only where the library says that it
// has none.
#pragma once

#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <version>

namespace std {

#if !defined(__cpp_lib_jthread)
// A thread joined when it goes, all that the stages ask of std::jthread.
class jthread {
  public:
    jthread() noexcept = default;
    template <class F, class... Args, class = enable_if_t<!is_same_v<remove_cvref_t<F>, jthread>>>
    explicit jthread(F&& f, Args&&... args)
        : thread_(std::forward<F>(f), std::forward<Args>(args)...) {}
    jthread(jthread&&) noexcept = default;
    jthread& operator=(jthread&& other) noexcept {
        if (thread_.joinable()) thread_.join();
        thread_ = std::move(other.thread_);
        return *this;
    }
    ~jthread() {
        if (thread_.joinable()) thread_.join();
    }
    bool joinable() const noexcept { return thread_.joinable(); }
    void join() { thread_.join(); }

  private:
    thread thread_;
};
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
// An array left uninitialised, as the standard's make_unique_for_overwrite<T[]> gives it.
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t n) {
    return unique_ptr<T>(new remove_extent_t<T>[n]);
}
#endif

} // namespace std
