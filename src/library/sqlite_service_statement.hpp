#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace lexin {

// A value bound to one `?` of a statement. Values from commands only ever
// reach SQL this way, never as part of the statement text.
struct SqlNull {};
using SqlParam = std::variant<SqlNull, std::int64_t, std::string_view>;

template <class T>
SqlParam sql_param(const std::optional<T>& value) {
    if (!value) return SqlNull{};
    if constexpr (std::is_integral_v<T>) return std::int64_t{*value};
    else return std::string_view(*value);
}

// One prepared statement, finalised when it goes. Errors are the database's
// own message texts; the column readers give the row-conversion texts
// "Invalid column type {} at index: {}, name: {}" and "Integer {} out of range
// at index {}".
class Statement {
public:
    // Prepares the first statement of `sql`; `rest` receives the text after it.
    static std::expected<Statement, std::string> prepare(sqlite3* db, std::string_view sql,
                                                         std::string_view* rest = nullptr);

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    // Binds the values to the parameters 1, 2, ... in order.
    std::expected<void, std::string> bind(const std::vector<SqlParam>& params);

    // true when a result row is ready, false when the statement has ended.
    std::expected<bool, std::string> step();
    // Steps to the end, for statements that give no rows.
    std::expected<void, std::string> run();
    // The row id the connection's latest insert gave.
    std::int64_t last_insert_rowid() const;

    std::expected<std::int64_t, std::string> column_i64(int index) const;
    std::expected<std::int32_t, std::string> column_i32(int index) const;
    std::expected<std::string, std::string> column_text(int index) const;
    std::expected<std::optional<std::int32_t>, std::string> column_optional_i32(int index) const;
    std::expected<std::optional<std::string>, std::string> column_optional_text(int index) const;

    // Every remaining row read by `read` (const Statement&) -> expected<T, string>;
    // the first failed row fails the whole list.
    template <class Read>
    auto collect(Read read) -> std::expected<std::vector<typename decltype(read(*this))::value_type>, std::string> {
        std::vector<typename decltype(read(*this))::value_type> rows;
        for (;;) {
            auto more = step();
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more) return rows;
            auto row = read(static_cast<const Statement&>(*this));
            if (!row) return std::unexpected(std::move(row.error()));
            rows.push_back(std::move(*row));
        }
    }

    // Makes the statement ready to run again, its values cleared, when it goes.
    class ResetWhenDone {
    public:
        explicit ResetWhenDone(Statement& statement) : statement_(statement) {}
        ResetWhenDone(const ResetWhenDone&) = delete;
        ResetWhenDone& operator=(const ResetWhenDone&) = delete;
        ~ResetWhenDone();

    private:
        Statement& statement_;
    };

private:
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    std::string error_text() const;
    std::string invalid_type(int index) const;

    sqlite3_stmt* stmt_;
};

// Prepares, binds and runs one statement that gives no rows.
std::expected<void, std::string> execute(sqlite3* db, std::string_view sql, const std::vector<SqlParam>& params = {});

// Prepares one statement and binds its values.
std::expected<Statement, std::string> prepare_bound(sqlite3* db, std::string_view sql,
                                                    const std::vector<SqlParam>& params);

}  // namespace lexin
