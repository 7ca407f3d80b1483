// SPDX-License-Identifier: MIT
// The one-way value transformer base: an object that turns a value into another, for hosts that
// bind values to their displays. Tarvex's transformers only go forwards.
#pragma once

#include <tarvex/export.h>
#include <tarvex/values.h>

#include <optional>

namespace tvx {

class TARVEX_API ValueTransformer : public Object {
 public:
  // The transformed form of a value; an absent value is handed in as std::nullopt.
  virtual std::optional<Value> transformedValue(const std::optional<Value>& value) const = 0;
};

}  // namespace tvx
