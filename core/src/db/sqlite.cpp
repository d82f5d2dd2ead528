/*
 * Wraps SQLite handles in owning objects, so that a statement, connection or transaction is
 * cleaned up on every way out. Connection::prepare lends a compiled statement from a cache that
 * both sides share; the Statement is bound, stepped and read, then goes back to its slot when
 * destroyed. Closing the connection marks the cache closed, and statements still out are then
 * finalized by their holders. Transaction and Savepoint keep a plain pointer to their Connection,
 * which must neither move nor go away before they end.
 */
#include "db/sqlite.h"

#include <map>
#include <utility>

namespace ivlora::db {

namespace {

const char* storage_class_name(int t) {
  switch (t) {
    case SQLITE_INTEGER: return "integer";
    case SQLITE_FLOAT: return "real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "blob";
    case SQLITE_NULL: return "null";
  }
  return "unknown";
}

}  // namespace

// Decodes each character so that its code point can be range-checked. For E2 82 AC the value grows
// from 0x02 to 0x82 to 0x20AC, which passes. An empty string is valid.
bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // C0 and C1 could only begin an overlong form of ASCII, so starting at C2 spares two-byte
    // characters a check after decoding.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // E0 80 80 decodes to 0 and is refused as overlong; F4 90 80 80 decodes to 0x110000, just past
    // the last code point.
    if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
    i += len;
  }
  return true;
}

// ---- the statement cache ----

// One idle prepared statement per SQL text. Statements may outlive a
// closed connection's cache only as plain statements: `open` says whether
// a returned statement still has a home.
struct StatementCache {
  bool open = true;
  // A map never moves its nodes and no entry is erased, so the key address held by a lent
  // Statement stays valid as long as the cache does.
  std::map<std::string, sqlite3_stmt*, std::less<>> idle;  // null while lent out

  // Nulls the entries but keeps them, because statements still lent out point at these keys.
  void finalize_all() {
    for (auto& [sql, st] : idle) {
      if (st) sqlite3_finalize(st);
      st = nullptr;
    }
    open = false;
  }
};

// ---- Statement ----

Statement::Statement(Statement&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)),
      stmt_(std::exchange(o.stmt_, nullptr)),
      cache_(std::move(o.cache_)),
      key_(std::exchange(o.key_, nullptr)) {}

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    release();
    db_ = std::exchange(o.db_, nullptr);
    stmt_ = std::exchange(o.stmt_, nullptr);
    cache_ = std::move(o.cache_);
    key_ = std::exchange(o.key_, nullptr);
  }
  return *this;
}

Statement::~Statement() { release(); }

// A slot holds one statement. If the same text was lent twice at once, the first to return fills
// the slot and the second is finalized.
void Statement::release() {
  if (!stmt_) return;
  sqlite3_stmt* st = std::exchange(stmt_, nullptr);
  if (cache_ && cache_->open && key_) {
    auto it = cache_->idle.find(*key_);
    if (it != cache_->idle.end() && it->second == nullptr) {
      // Ends any read it still holds open, as finalizing would.
      sqlite3_reset(st);
      // Without this, a parameter the next user leaves unbound would keep the old value instead of
      // being NULL.
      sqlite3_clear_bindings(st);
      it->second = st;
      cache_.reset();
      return;
    }
  }
  sqlite3_finalize(st);
  cache_.reset();
}

Err Statement::last_error() const { return Err{sqlite3_errmsg(db_)}; }

// Binding ?3 on a statement with two parameters reports both numbers, which SQLite's own message
// leaves out.
static Status bind_rc(sqlite3* db, int rc, int idx, int count) {
  if (rc == SQLITE_OK) return {};
  if (rc == SQLITE_RANGE) {
    return Err{"parameter ?" + std::to_string(idx) + " is out of range: the statement takes " +
               std::to_string(count) + " parameters"};
  }
  return Err{sqlite3_errmsg(db)};
}

// Bind before the first step or after reset(); SQLite refuses to bind while a statement is in the
// middle of its rows.
Status Statement::bind(int idx, int64_t v) {
  return bind_rc(db_, sqlite3_bind_int64(stmt_, idx, v), idx, sqlite3_bind_parameter_count(stmt_));
}

Status Statement::bind(int idx, std::string_view v) {
  // SQLite binds a null pointer as NULL, and an empty view may carry one; the
  // empty text must stay text.
  const char* p = v.data() ? v.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text may go away
  // before step().
  return bind_rc(db_, sqlite3_bind_text64(stmt_, idx, p, v.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
                 idx, sqlite3_bind_parameter_count(stmt_));
}

Status Statement::bind(int idx, const std::optional<int64_t>& v) {
  return v ? bind(idx, *v) : bind_null(idx);
}

Status Statement::bind(int idx, const std::optional<std::string>& v) {
  return v ? bind(idx, std::string_view(*v)) : bind_null(idx);
}

Status Statement::bind_null(int idx) {
  return bind_rc(db_, sqlite3_bind_null(stmt_, idx), idx, sqlite3_bind_parameter_count(stmt_));
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return last_error();
}

Status Statement::run() {
  for (;;) {
    auto r = step();
    if (!r.ok()) return std::move(r).take_err();
    if (!r.value()) return {};
  }
}

// sqlite3_reset only repeats the error of the last step, which step() has already returned, so its
// result is dropped.
Status Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  return {};
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }
int Statement::column_type(int col) const { return sqlite3_column_type(stmt_, col); }
const char* Statement::column_name(int col) const {
  const char* n = sqlite3_column_name(stmt_, col);
  return n ? n : "?";
}

static Err wrong_class(const Statement& st, int col, const char* want) {
  if (col < 0 || col >= st.column_count()) {
    return Err{"column index " + std::to_string(col) + " is out of range: the row has " +
               std::to_string(st.column_count()) + " columns"};
  }
  return Err{std::string("column ") + std::to_string(col) + " (" + st.column_name(col) +
             ") holds " + storage_class_name(st.column_type(col)) + ", expected " + want};
}

// The class is tested first because sqlite3_column_int64 converts silently: the text "12" would
// read as 12 and "abc" as 0.
Result<int64_t> Statement::get_int(int col) const {
  if (col < 0 || col >= column_count() || column_type(col) != SQLITE_INTEGER) {
    return wrong_class(*this, col, "integer");
  }
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, col));
}

Result<std::optional<int64_t>> Statement::get_opt_int(int col) const {
  if (col >= 0 && col < column_count() && column_type(col) == SQLITE_NULL) {
    return std::optional<int64_t>{};
  }
  auto v = get_int(col);
  if (!v.ok()) return wrong_class(*this, col, "integer or null");
  return std::optional<int64_t>{v.value()};
}

Result<std::string> Statement::get_text(int col) const {
  if (col < 0 || col >= column_count() || column_type(col) != SQLITE_TEXT) {
    return wrong_class(*this, col, "text");
  }
  // The pointer is fetched before the length, as SQLite asks. Copying by length keeps text after
  // an embedded zero byte.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  const int n = sqlite3_column_bytes(stmt_, col);
  std::string s(p ? p : "", p ? static_cast<size_t>(n) : 0);
  if (!is_valid_utf8(s)) {
    return Err{std::string("column ") + std::to_string(col) + " (" + column_name(col) +
               ") holds text that is not valid UTF-8"};
  }
  return s;
}

Result<std::optional<std::string>> Statement::get_opt_text(int col) const {
  if (col >= 0 && col < column_count() && column_type(col) == SQLITE_NULL) {
    return std::optional<std::string>{};
  }
  if (col < 0 || col >= column_count() || column_type(col) != SQLITE_TEXT) {
    return wrong_class(*this, col, "text or null");
  }
  auto v = get_text(col);
  if (!v.ok()) return std::move(v).take_err();
  return std::optional<std::string>{std::move(v).value()};
}

// ---- Connection ----

Connection::Connection(sqlite3* db) : db_(db), cache_(std::make_shared<StatementCache>()) {}

Connection::Connection(Connection&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)), cache_(std::move(o.cache_)) {}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    db_ = std::exchange(o.db_, nullptr);
    cache_ = std::move(o.cache_);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  if (cache_) {
    cache_->finalize_all();
    cache_.reset();
  }
  if (db_) {
    // Statements still lent out keep the handle alive until they finish.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

Result<Connection> Connection::open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and has to be closed;
    // hence the copy before closing.
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db) sqlite3_close_v2(db);
    return Err{msg};
  }
  return Connection(db);
}

Status Connection::exec(std::string_view sql) {
  // sqlite3_exec needs a terminated string, which a view does not promise. Statements before the
  // failing one stay in effect unless a transaction encloses them.
  std::string s(sql);
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    return Err{msg};
  }
  return {};
}

// Lookup is by exact text, so SQL that differs by one space is compiled and kept separately. Only
// the first statement in the text is compiled.
Result<Statement> Connection::prepare(std::string_view sql) {
  auto it = cache_->idle.find(sql);
  if (it != cache_->idle.end() && it->second) {
    return Statement(db_, std::exchange(it->second, nullptr), cache_, &it->first);
  }
  sqlite3_stmt* st = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &st, nullptr);
  if (rc != SQLITE_OK) {
    if (st) sqlite3_finalize(st);
    return Err{sqlite3_errmsg(db_)};
  }
  // The entry is added after a successful compile, so failing SQL leaves none behind. It starts as
  // null because the statement goes straight out.
  if (it == cache_->idle.end()) it = cache_->idle.emplace(std::string(sql), nullptr).first;
  return Statement(db_, st, cache_, &it->first);
}

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }
std::string Connection::errmsg() const { return db_ ? sqlite3_errmsg(db_) : "database is closed"; }

// ---- Transaction ----

Result<Transaction> Transaction::begin(Connection& c) {
  // SQLite refuses BEGIN inside an open transaction, so this guard cannot be nested; Savepoint
  // can.
  auto r = c.exec("BEGIN DEFERRED");
  if (!r.ok()) return std::move(r).take_err();
  return Transaction(&c);
}

Transaction::Transaction(Transaction&& o) noexcept : c_(std::exchange(o.c_, nullptr)) {}

Transaction::~Transaction() { rollback(); }

// A failed COMMIT can leave the transaction open, so it is rolled back here. The guard is finished
// either way, and a second call gets an error.
Status Transaction::commit() {
  if (!c_) return Err{"transaction already finished"};
  auto r = c_->exec("COMMIT");
  if (!r.ok()) {
    rollback();
    return r;
  }
  c_ = nullptr;
  return {};
}

void Transaction::rollback() {
  if (c_) {
    // Only roll back when a transaction is really open: a failed COMMIT may
    // already have ended it.
    if (!sqlite3_get_autocommit(c_->raw())) (void)c_->exec("ROLLBACK");
    c_ = nullptr;
  }
}

// ---- Savepoint ----

Result<Savepoint> Savepoint::begin(Connection& c) {
  // The name is the same at each level and SQLite resolves it to the innermost savepoint, so
  // nested guards must end in reverse order of creation.
  auto r = c.exec("SAVEPOINT ivl_sp");
  if (!r.ok()) return std::move(r).take_err();
  return Savepoint(&c);
}

Savepoint::Savepoint(Savepoint&& o) noexcept : c_(std::exchange(o.c_, nullptr)) {}

Savepoint::~Savepoint() { rollback(); }

// Inside a caller's transaction the changes still depend on the caller's commit; when this
// savepoint opened the transaction, releasing it commits.
Status Savepoint::release() {
  if (!c_) return Err{"savepoint already finished"};
  auto r = c_->exec("RELEASE ivl_sp");
  if (!r.ok()) {
    rollback();
    return r;
  }
  c_ = nullptr;
  return {};
}

// ROLLBACK TO undoes the writes but leaves the savepoint on the stack; the RELEASE after it
// removes it, and ends the transaction if the savepoint began it.
void Savepoint::rollback() {
  if (c_) {
    // Some errors end the whole transaction on their own; then there is no
    // savepoint left to roll back to.
    if (!sqlite3_get_autocommit(c_->raw())) {
      (void)c_->exec("ROLLBACK TO ivl_sp");
      (void)c_->exec("RELEASE ivl_sp");
    }
    c_ = nullptr;
  }
}

}  // namespace ivlora::db
