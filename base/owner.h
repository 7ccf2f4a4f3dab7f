// Owners: each holds one object, block or reference and releases it at the end of its scope, so
// that no function pairs the release by hand on every path. They move but do not copy, and
// `out()` lends the slot to a factory that stores its object through an out parameter. The
// objects keep their own release operations (delete, destroy, Release, free): an owner only
// calls the one its kind names. `reset` is inlined: a copy of it for each kind and type costs the
// launcher stub more than its few instructions where it is called.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace owner_release {
struct by_delete {
    template <class T>
    void operator()(T* object) const {
        delete object;
    }
};
struct by_delete_array {
    template <class T>
    void operator()(T* objects) const {
        delete[] objects;
    }
};
// Objects whose table of operations ends their life with destroy().
struct by_destroy {
    template <class T>
    void operator()(T* object) const {
        object->destroy();
    }
};
// One reference of a reference-counted object.
struct by_release {
    template <class T>
    void operator()(T* object) const {
        object->Release();
    }
};
// Blocks of malloc, calloc and realloc.
struct by_free {
    void operator()(void* block) const { std::free(block); }
};
}  // namespace owner_release

template <class T, class Release>
class owner_t {
public:
    owner_t() = default;
    explicit owner_t(T* object) : object_(object) {}
    ~owner_t() { reset(); }
    owner_t(owner_t&& other) : object_(other.release()) {}
    owner_t& operator=(owner_t&& other) {
        reset(other.release());
        return *this;
    }
    owner_t(const owner_t&) = delete;
    owner_t& operator=(const owner_t&) = delete;

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    T& operator[](size_t index) const { return object_[index]; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(std::nullptr_t) const { return object_ == nullptr; }

    // Releases what it holds and lends its slot, for a factory's out parameter.
    T** out() {
        reset();
        return &object_;
    }
    // Gives the object up without releasing it.
    T* release() {
        T* object = object_;
        object_ = nullptr;
        return object;
    }
    [[gnu::always_inline]] void reset(T* object = nullptr) {
        T* old = object_;
        object_ = object;
        if (old != nullptr) Release()(old);
    }

private:
    T* object_ = nullptr;
};

// An object of a nothrow new, an array of a nothrow new[].
template <class T>
using unique_t = owner_t<T, owner_release::by_delete>;
template <class T>
using unique_array_t = owner_t<T, owner_release::by_delete_array>;
template <class T>
using destroyed_t = owner_t<T, owner_release::by_destroy>;
template <class T>
using ref_t = owner_t<T, owner_release::by_release>;
template <class T>
using heap_t = owner_t<T, owner_release::by_free>;
