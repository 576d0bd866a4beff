#pragma once
// The one list of a record's fields: each field's name (its JSON key and its
// column) and where it lives in the record. The list drives the record's JSON
// form (entity/json_fields.hpp), its row reader (repository/rows.hpp) and its
// binds (repository/sql_params.hpp). A record's header lists its fields next to
// the struct, in declaration order:
//
//   constexpr auto fields_of(std::type_identity<Setting>) {
//       return std::tuple{field("setting_key", &Setting::setting_key),
//                         field("setting_value", &Setting::setting_value)};
//   }
//
// A field whose type alone does not say how it is written or read carries a
// codec (below); a field inside a member record names both members.

#include <string_view>
#include <tuple>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"

namespace entity::record_fields {

// Codecs. Written and read as the member's type says.
struct AsIs {};
// The member holds the text of a JSON value; its JSON form is that value.
struct JsonText {};
// An enumeration written and stored as its text.
template <class Enum>
struct EnumText {
    std::string_view (*to_text)(Enum);
    Enum (*from_text)(std::string_view);
};
// A list of records read from JSON with the element record's own reader.
template <class Element>
struct ListOf {
    core::Result<Element> (*read)(const nlohmann::json&);
};

// A member of a member record: `record.*outer.*inner`.
template <class Record, class Inner, class Value>
struct Nested {
    Inner Record::* outer;
    Value Inner::* inner;
};

template <class Access, class Codec = AsIs>
struct Field {
    const char* name;
    Access access;
    Codec codec{};
    // The column is missing from files written before it was added; reading such
    // a row leaves the member at its default.
    bool column_added_later = false;
};

template <class Record, class Value>
constexpr Field<Value Record::*> field(const char* name, Value Record::* member) {
    return {name, member};
}

template <class Record, class Value, class Codec>
    requires(!std::is_member_pointer_v<Codec>)
constexpr Field<Value Record::*, Codec> field(const char* name, Value Record::* member, Codec codec) {
    return {name, member, codec};
}

template <class Record, class Inner, class Value>
constexpr Field<Nested<Record, Inner, Value>> field(const char* name, Inner Record::* outer,
                                                    Value Inner::* inner) {
    return {name, {outer, inner}};
}

template <class Access, class Codec>
constexpr Field<Access, Codec> added_later(Field<Access, Codec> field) {
    field.column_added_later = true;
    return field;
}

// The member a field names in `record`.
template <class Record, class Value>
constexpr Value& member_of(Record& record, Value Record::* member) {
    return record.*member;
}
template <class Record, class Value>
constexpr const Value& member_of(const Record& record, Value Record::* member) {
    return record.*member;
}
template <class Record, class Inner, class Value>
constexpr Value& member_of(Record& record, Nested<Record, Inner, Value> nested) {
    return record.*nested.outer.*nested.inner;
}
template <class Record, class Inner, class Value>
constexpr const Value& member_of(const Record& record, Nested<Record, Inner, Value> nested) {
    return record.*nested.outer.*nested.inner;
}

// The records that list their fields.
template <class Record>
concept WithFields = requires { fields_of(std::type_identity<Record>{}); };

// Calls `visit(field)` for each field of Record in order.
template <WithFields Record, class Visit>
constexpr void for_each_field(Visit&& visit) {
    std::apply([&](const auto&... fields) { (visit(fields), ...); }, fields_of(std::type_identity<Record>{}));
}

// Calls `visit(field)` in order while it returns true; false when one did not.
template <WithFields Record, class Visit>
constexpr bool all_fields(Visit&& visit) {
    return std::apply([&](const auto&... fields) { return (visit(fields) && ...); },
                      fields_of(std::type_identity<Record>{}));
}

}  // namespace entity::record_fields
