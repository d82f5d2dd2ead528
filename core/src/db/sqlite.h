// A small RAII layer over the SQLite C API: one connection, prepared
// statements with numbered parameters, and a transaction guard that rolls
// back unless committed. Every failure comes back as SQLite's own message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ivlora::db {

class Connection;
struct StatementCache;

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& o) noexcept;
  Statement& operator=(Statement&& o) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as in "?1".
  Status bind(int idx, int64_t v);
  Status bind(int idx, std::string_view v);
  Status bind(int idx, const std::optional<int64_t>& v);
  Status bind(int idx, const std::optional<std::string>& v);
  Status bind_null(int idx);
  Status bind(int idx, const char* v) { return bind(idx, std::string_view(v)); }
  // Without this a std::string would match both the view and the optional.
  Status bind(int idx, const std::string& v) { return bind(idx, std::string_view(v)); }
  Status bind(int idx, bool v) = delete;  // say 1 or 0 explicitly

  // true: a row is ready; false: done.
  Result<bool> step();
  // Steps until done, for statements that return no rows.
  Status run();
  Status reset();

  int column_count() const;
  int column_type(int col) const;  // SQLITE_INTEGER, SQLITE_TEXT, SQLITE_NULL...
  const char* column_name(int col) const;

  // Strict readers: the column must hold exactly this storage class (NULL
  // only for the optional forms) and text must be valid UTF-8.
  Result<int64_t> get_int(int col) const;
  Result<std::optional<int64_t>> get_opt_int(int col) const;
  Result<std::string> get_text(int col) const;
  Result<std::optional<std::string>> get_opt_text(int col) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* s, std::shared_ptr<StatementCache> cache,
            const std::string* key)
      : db_(db), stmt_(s), cache_(std::move(cache)), key_(key) {}
  Err last_error() const;
  // Hands the statement back to its connection's cache, or finalizes it.
  void release();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::shared_ptr<StatementCache> cache_;
  const std::string* key_ = nullptr;  // its text in the cache
};

class Connection {
 public:
  Connection() = default;
  Connection(Connection&& o) noexcept;
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Opens with the given SQLITE_OPEN_* flags.
  static Result<Connection> open(const std::string& path, int flags);

  void close();

  // Runs a batch of statements separated by ";".
  Status exec(std::string_view sql);
  // Statements are kept prepared per SQL text: the scheduler and the
  // commands run the same few statements over and over, and compiling them
  // each time cost far more than running them. A statement comes back reset
  // and without bindings; a text in use is prepared afresh.
  Result<Statement> prepare(std::string_view sql);

  int64_t last_insert_rowid() const;
  int changes() const;
  std::string errmsg() const;

  sqlite3* raw() const { return db_; }

 private:
  explicit Connection(sqlite3* db);
  sqlite3* db_ = nullptr;
  std::shared_ptr<StatementCache> cache_;
};

// "BEGIN DEFERRED" on creation; rolls back on destruction unless commit()
// succeeded.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& c);
  Transaction(Transaction&& o) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();
  Status commit();
  void rollback();

 private:
  explicit Transaction(Connection* c) : c_(c) {}
  Connection* c_ = nullptr;
};

// "SAVEPOINT" on creation: a transaction of its own when none is open, a
// nested one inside the caller's otherwise, so that a multi-step write is all
// or nothing either way. Rolled back on destruction unless released.
class Savepoint {
 public:
  static Result<Savepoint> begin(Connection& c);
  Savepoint(Savepoint&& o) noexcept;
  Savepoint& operator=(Savepoint&&) = delete;
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  ~Savepoint();
  Status release();
  void rollback();

 private:
  explicit Savepoint(Connection* c) : c_(c) {}
  Connection* c_ = nullptr;
};

// Checks that a byte string is well-formed UTF-8 (no overlongs, no
// surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view s);

}  // namespace ivlora::db
