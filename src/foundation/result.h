// SPDX-License-Identifier: MIT
// What a reader of dumps, databases and encoded strings answers: the value it read, or a refusal
// saying why not and where. Every layer's readers answer this one type, so that a caller can add
// what it knows of the place (the file, the line of a nested reader) and print it one way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tvx {

// Why an input was refused and where. Each part of the place is known or not: a text reader knows
// lines and columns, a binary reader a byte offset, the caller that opened the file its name.
struct Refusal {
  // A refusal at no particular place, or in a file as a whole.
  explicit Refusal(std::string what, std::string in = {}) : message(std::move(what)), file(std::move(in)) {}

  [[nodiscard]] static Refusal atLine(size_t number, std::string what) {
    Refusal refusal(std::move(what));
    refusal.line = number;
    return refusal;
  }
  [[nodiscard]] static Refusal atColumn(size_t number, std::string what) {
    Refusal refusal(std::move(what));
    refusal.column = number;
    return refusal;
  }
  [[nodiscard]] static Refusal atOffset(size_t byte, std::string what) {
    Refusal refusal(std::move(what));
    refusal.offset = byte;
    return refusal;
  }

  // The same refusal placed further by a caller that knows more of where its reader was.
  [[nodiscard]] Refusal inFile(std::string name) && {
    file = std::move(name);
    return std::move(*this);
  }
  [[nodiscard]] Refusal onLine(size_t number) && {
    line = number;
    return std::move(*this);
  }

  // "file: line 3: column 7: message", "file: offset 12: message" or the message alone: the
  // known parts of the place, in that order, before the message.
  [[nodiscard]] std::string describe() const {
    std::string text;
    if (!file.empty()) text += file + ": ";
    if (line != 0) text += "line " + std::to_string(line) + ": ";
    if (column != 0) text += "column " + std::to_string(column) + ": ";
    if (offset) text += "offset " + std::to_string(*offset) + ": ";
    return text + message;
  }

  std::string message;           // what is wrong, without the place
  std::string file;              // empty when not known
  size_t line = 0;               // 1-based; 0 = not known
  size_t column = 0;             // 1-based; 0 = not known
  std::optional<size_t> offset;  // the byte, counted from 0, where a binary reader stopped
};

// The value, or the refusal. Asking a refused result for its value, or an accepted one for its
// refusal, throws (std::bad_variant_access, std::bad_optional_access) rather than reading what is
// not there.
template <class T>
class [[nodiscard]] Result {
 public:
  // Implicit both ways, so that a reader returns its value or its refusal as it is.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Refusal refusal) : state_(std::in_place_index<1>, std::move(refusal)) {}

  [[nodiscard]] bool ok() const { return state_.index() == 0; }

  [[nodiscard]] T& value() & { return std::get<0>(state_); }
  [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
  [[nodiscard]] T&& value() && { return std::get<0>(std::move(state_)); }
  [[nodiscard]] T& operator*() & { return value(); }
  [[nodiscard]] const T& operator*() const& { return value(); }
  [[nodiscard]] T&& operator*() && { return std::move(*this).value(); }
  [[nodiscard]] T* operator->() { return &value(); }
  [[nodiscard]] const T* operator->() const { return &value(); }

  [[nodiscard]] const Refusal& refusal() const& { return std::get<1>(state_); }
  [[nodiscard]] Refusal&& refusal() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Refusal> state_;
};

// A check that has nothing to hand back but may refuse. Made without arguments it accepts.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Refusal refusal) : refusal_(std::move(refusal)) {}

  [[nodiscard]] bool ok() const { return !refusal_.has_value(); }

  [[nodiscard]] const Refusal& refusal() const& { return refusal_.value(); }
  [[nodiscard]] Refusal&& refusal() && { return std::move(refusal_).value(); }

 private:
  std::optional<Refusal> refusal_;
};

}  // namespace tvx
