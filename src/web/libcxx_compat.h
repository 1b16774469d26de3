// What the C++20 library of Debian's emscripten lacks and the core uses,
// forced into every file of the WebAssembly build; a newer library's own
// definitions win.
#ifndef LINEMAC_LIBCXX_COMPAT_H_
#define LINEMAC_LIBCXX_COMPAT_H_

#include <cstddef>
#include <memory>
#include <type_traits>

#ifndef __cpp_lib_smart_ptr_for_overwrite
namespace std {

// An array of `size` default-initialised elements: for char, left as the
// allocator gives it, as make_unique_for_overwrite promises.
template <typename T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t size) {
  return unique_ptr<T>(new remove_extent_t<T>[size]);
}

}  // namespace std
#endif

#endif  // LINEMAC_LIBCXX_COMPAT_H_
