// A small stand-in for std::expected, force-included into the fuzz build only.
// clang 14 cannot compile libstdc++ 12's <expected> (it needs newer concepts
// support), so under that compiler the header is empty and the fuzz build
// supplies this minimal version. Every other build uses the real one.
#pragma once

#include <version>

#if !defined(__cpp_lib_expected) && defined(__cplusplus)
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

// Marks its content as an error, so that returning it gives an expected in the error state; the
// expected builds its own E from what is held here.
template <class E>
class unexpected {
 public:
  constexpr explicit unexpected(const E& e) : e_(e) {}
  constexpr explicit unexpected(E&& e) : e_(std::move(e)) {}
  // Builds E from another type. The constraint keeps unexpected itself out, so copies and moves go
  // to their own constructors.
  template <class Err = E>
    requires(!is_same_v<remove_cvref_t<Err>, unexpected> && is_constructible_v<E, Err>)
  constexpr explicit unexpected(Err&& e) : e_(std::forward<Err>(e)) {}
  constexpr const E& error() const& noexcept { return e_; }
  constexpr E& error() & noexcept { return e_; }
  constexpr E&& error() && noexcept { return std::move(e_); }

 private:
  E e_;
};
// Deduces by value, so arrays decay: unexpected("x") holds a const char*, not a char[2].
template <class E>
unexpected(E) -> unexpected<E>;

// The explicit constructor stops a bare {} from turning into this tag.
struct unexpect_t {
  explicit unexpect_t() = default;
};
inline constexpr unexpect_t unexpect{};

// Thrown by value() in the error state; carries its own copy of the error.
template <class E>
class bad_expected_access : public exception {
 public:
  explicit bad_expected_access(E e) : e_(std::move(e)) {}
  const char* what() const noexcept override { return "bad expected access"; }
  const E& error() const& noexcept { return e_; }

 private:
  E e_;
};

// Holds either a T or an E in one variant. Test has_value before reading: value() throws
// bad_expected_access on an error, while the * operator and error() in the wrong state throw the
// variant's bad_variant_access.
template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;
  using unexpected_type = unexpected<E>;
  template <class U>
  using rebind = expected<U, E>;

  // Starts as a value-initialised T, not an error: an expected of int holds 0.
  constexpr expected() : v_(in_place_index<0>) {}
  constexpr expected(const expected&) = default;
  constexpr expected(expected&&) = default;
  constexpr expected& operator=(const expected&) = default;
  constexpr expected& operator=(expected&&) = default;
  // Implicit, so a function can return a plain T. Excluding expected itself matters when T accepts
  // anything: a non-const lvalue would otherwise match here ahead of the copy constructor.
  template <class U = T>
    requires(!is_same_v<remove_cvref_t<U>, expected> && !is_same_v<remove_cvref_t<U>, in_place_t> &&
             !is_same_v<remove_cvref_t<U>, unexpect_t> && is_constructible_v<T, U>)
  constexpr expected(U&& v) : v_(in_place_index<0>, std::forward<U>(v)) {}
  template <class G>
  constexpr expected(const unexpected<G>& u) : v_(in_place_index<1>, u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : v_(in_place_index<1>, std::move(u).error()) {}
  template <class... A>
  constexpr explicit expected(in_place_t, A&&... a) : v_(in_place_index<0>, std::forward<A>(a)...) {}
  template <class... A>
  constexpr explicit expected(unexpect_t, A&&... a) : v_(in_place_index<1>, std::forward<A>(a)...) {}

  template <class... A>
  constexpr T& emplace(A&&... a) {
    return v_.template emplace<0>(std::forward<A>(a)...);
  }

  constexpr bool has_value() const noexcept { return v_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr T& operator*() & { return std::get<0>(v_); }
  constexpr const T& operator*() const& { return std::get<0>(v_); }
  constexpr T&& operator*() && { return std::get<0>(std::move(v_)); }
  constexpr T* operator->() { return &std::get<0>(v_); }
  constexpr const T* operator->() const { return &std::get<0>(v_); }
  constexpr T& value() & { check(); return std::get<0>(v_); }
  constexpr const T& value() const& { check(); return std::get<0>(v_); }
  constexpr T&& value() && { check(); return std::get<0>(std::move(v_)); }
  constexpr E& error() & { return std::get<1>(v_); }
  constexpr const E& error() const& { return std::get<1>(v_); }
  constexpr E&& error() && { return std::get<1>(std::move(v_)); }
  template <class U>
  constexpr T value_or(U&& d) const& { return has_value() ? **this : static_cast<T>(std::forward<U>(d)); }
  // Inside this overload *this is still an lvalue, so the value must be moved explicitly.
  template <class U>
  constexpr T value_or(U&& d) && { return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(d)); }

  // Chains a step that itself returns an expected. On an error f is not called, and the error is
  // copied into the result type, which must be constructible from it.
  template <class F>
  constexpr auto and_then(F&& f) const& {
    using R = remove_cvref_t<invoke_result_t<F, const T&>>;
    return has_value() ? std::invoke(std::forward<F>(f), **this) : R(unexpect, error());
  }
  template <class F>
  constexpr auto and_then(F&& f) && {
    using R = remove_cvref_t<invoke_result_t<F, T&&>>;
    return has_value() ? std::invoke(std::forward<F>(f), std::move(**this)) : R(unexpect, std::move(error()));
  }
  template <class F>
  constexpr auto transform(F&& f) const& {
    using U = remove_cv_t<invoke_result_t<F, const T&>>;
    if (!has_value()) return expected<U, E>(unexpect, error());
    // A void result cannot be passed to a constructor, so f runs first and the void specialisation
    // reports success.
    if constexpr (is_void_v<U>) {
      std::invoke(std::forward<F>(f), **this);
      return expected<U, E>();
    } else {
      return expected<U, E>(std::invoke(std::forward<F>(f), **this));
    }
  }
  // Maps only the error, so its type may change from E to G; a value is copied across.
  template <class F>
  constexpr auto transform_error(F&& f) const& {
    using G = remove_cv_t<invoke_result_t<F, const E&>>;
    if (has_value()) return expected<T, G>(**this);
    return expected<T, G>(unexpect, std::invoke(std::forward<F>(f), error()));
  }
  // Mirror of and_then: f runs only on an error and may supply a value in its place.
  template <class F>
  constexpr auto or_else(F&& f) const& {
    using R = remove_cvref_t<invoke_result_t<F, const E&>>;
    return has_value() ? R(**this) : std::invoke(std::forward<F>(f), error());
  }

 private:
  constexpr void check() const {
    if (!has_value()) throw bad_expected_access<E>(std::get<1>(v_));
  }
  // Index 0 is the value and 1 the error. Access goes by index, not type, so T and E may be the
  // same type.
  variant<T, E> v_;
};

// A variant cannot hold void, so success is a flag beside an optional error. The two agree: ok_ is
// true exactly when e_ is empty, so error() may be read only after has_value returned false.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;
  using unexpected_type = unexpected<E>;

  constexpr expected() noexcept = default;
  template <class G>
  constexpr expected(const unexpected<G>& u) : e_(in_place, u.error()), ok_(false) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : e_(in_place, std::move(u).error()), ok_(false) {}
  template <class... A>
  constexpr explicit expected(unexpect_t, A&&... a) : e_(in_place, std::forward<A>(a)...), ok_(false) {}
  constexpr explicit expected(in_place_t) noexcept {}

  constexpr bool has_value() const noexcept { return ok_; }
  constexpr explicit operator bool() const noexcept { return ok_; }
  // Does nothing and checks nothing, unlike value().
  constexpr void operator*() const noexcept {}
  constexpr void value() const {
    if (!ok_) throw bad_expected_access<E>(*e_);
  }
  constexpr E& error() & { return *e_; }
  constexpr const E& error() const& { return *e_; }
  constexpr E&& error() && { return std::move(*e_); }
  // Clears the old error along with setting the flag, which keeps the two in step.
  constexpr void emplace() noexcept {
    e_.reset();
    ok_ = true;
  }

  // There is no value to pass on, so f takes no arguments.
  template <class F>
  constexpr auto and_then(F&& f) const& {
    using R = remove_cvref_t<invoke_result_t<F>>;
    return ok_ ? std::invoke(std::forward<F>(f)) : R(unexpect, error());
  }
  template <class F>
  constexpr auto transform_error(F&& f) const& {
    using G = remove_cv_t<invoke_result_t<F, const E&>>;
    if (ok_) return expected<void, G>();
    return expected<void, G>(unexpect, std::invoke(std::forward<F>(f), error()));
  }
  // On success f is skipped and a default-constructed R is returned, so R needs a default
  // constructor.
  template <class F>
  constexpr auto or_else(F&& f) const& {
    using R = remove_cvref_t<invoke_result_t<F, const E&>>;
    return ok_ ? R() : std::invoke(std::forward<F>(f), error());
  }

 private:
  optional<E> e_;
  bool ok_ = true;
};

}  // namespace std
#endif
