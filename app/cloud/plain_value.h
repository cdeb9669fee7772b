#pragma once

#include "app/design/json.h"

#include <QString>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

// The values that callers hand to the document database and get back from it: none, a truth
// value, a 64-bit integer, a double, a text, a date-time (written only: timestamps read back as
// text), a list and a map from text to values. Maps keep their keys in the order they were set,
// so that what is written and what is read back compare equal entry by entry.
namespace mivo::cloud {

class PlainValue;
using PlainList = std::vector<PlainValue>;
using DateTime = std::chrono::system_clock::time_point;

class PlainMap {
  public:
    using Entry = std::pair<QString, PlainValue>;

    PlainMap();
    PlainMap(std::initializer_list<Entry> entries);
    PlainMap(const PlainMap&);
    PlainMap(PlainMap&&) noexcept;
    PlainMap& operator=(const PlainMap&);
    PlainMap& operator=(PlainMap&&) noexcept;
    ~PlainMap();

    // The value under the key, or nullptr.
    const PlainValue* find(const QString& key) const;
    bool contains(const QString& key) const { return find(key) != nullptr; }
    // Replaces the value of a key in its place, or appends the key.
    void set(QString key, PlainValue value);

    std::size_t size() const;
    bool empty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    // The keys in their order.
    std::vector<QString> keys() const;

    // Same keys in the same order with equal values.
    bool operator==(const PlainMap& other) const;

  private:
    std::vector<Entry> entries_;
};

class PlainValue {
  public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, QString, DateTime,
                                 PlainList, PlainMap>;

    PlainValue() = default; // none
    PlainValue(std::nullptr_t) {}
    PlainValue(bool value) : value_(value) {}
    template <std::signed_integral T>
    PlainValue(T value) : value_(static_cast<std::int64_t>(value)) {}
    PlainValue(double value) : value_(value) {}
    PlainValue(QString value) : value_(std::move(value)) {}
    PlainValue(const char* utf8) : value_(QString::fromUtf8(utf8)) {}
    PlainValue(DateTime value) : value_(value) {}
    PlainValue(PlainList value) : value_(std::move(value)) {}
    PlainValue(PlainMap value) : value_(std::move(value)) {}

    bool isNone() const { return std::holds_alternative<std::monostate>(value_); }
    // The value when it is of kind T, or nullptr.
    template <typename T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    const Storage& storage() const { return value_; }

    bool operator==(const PlainValue& other) const = default;

    // JSON with the same shape: none is null, a date-time its UTC ISO-8601 text.
    design::Json toJson() const;
    // The plain value of a JSON value. A JSON kind without a plain form (binary data, an unsigned
    // integer above the 64-bit signed range) fails with std::invalid_argument
    // "Unsupported Firestore value: " and the value's text.
    static PlainValue fromJson(const design::Json& json);

  private:
    Storage value_;
};

// The map of a JSON object (see PlainValue::fromJson); a value that is not an object fails with
// std::invalid_argument.
PlainMap plainMapFromJson(const design::Json& object);

} // namespace mivo::cloud
