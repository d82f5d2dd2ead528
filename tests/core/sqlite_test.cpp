// The SQLite wrapper's own promises: what a bound value becomes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "store_fixture.h"

namespace ivlora {
namespace {

using testing::must_exec;
using testing::query_int;

TEST(SqliteBind, EmptyTextIsTextNotNull) {
  auto c = db::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(c.ok()) << c.error();
  must_exec(*c, "CREATE TABLE t (v TEXT NOT NULL)");
  // A default string_view has no data pointer at all; it is still the empty
  // text, which a NOT NULL column takes.
  for (const std::string_view v : {std::string_view{}, std::string_view{""}}) {
    auto st = c->prepare("INSERT INTO t (v) VALUES (?1)");
    ASSERT_TRUE(st.ok()) << st.error();
    ASSERT_TRUE(st->bind(1, v).ok());
    auto r = st->run();
    EXPECT_TRUE(r.ok()) << r.error();
  }
  EXPECT_EQ(query_int(*c, "SELECT COUNT(*) FROM t WHERE v = ''"), 2);
}

}  // namespace
TEST(SqliteStatementCache, AStatementComesBackResetAndUnbound) {
  auto c = db::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(c.ok()) << c.error();
  must_exec(*c, "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3)");
  constexpr std::string_view kSql = "SELECT v FROM t WHERE v >= ?1 ORDER BY v";
  sqlite3_stmt* first = nullptr;
  {
    auto st = c->prepare(kSql);
    ASSERT_TRUE(st.ok()) << st.error();
    first = st->raw();
    ASSERT_TRUE(st->bind(1, int64_t{2}).ok());
    ASSERT_TRUE(*st->step());  // left in the middle of its rows
  }
  // A half-read statement handed back holds no read open.
  EXPECT_TRUE(sqlite3_get_autocommit(c->raw()));
  EXPECT_EQ(sqlite3_next_stmt(c->raw(), nullptr), first);
  EXPECT_FALSE(sqlite3_stmt_busy(first));

  auto again = c->prepare(kSql);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->raw(), first);
  // No binding survives: NULL compares false, so no row.
  EXPECT_FALSE(*again->step());
}

TEST(SqliteStatementCache, TheSameTextTwiceAtOnceAndAfterClose) {
  auto c = db::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(c.ok()) << c.error();
  must_exec(*c, "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2)");
  constexpr std::string_view kSql = "SELECT v FROM t ORDER BY v";
  auto outer = c->prepare(kSql);
  ASSERT_TRUE(outer.ok());
  ASSERT_TRUE(*outer->step());
  {
    // Lent out already: a second one of its own, which reads from the start.
    auto inner = c->prepare(kSql);
    ASSERT_TRUE(inner.ok());
    EXPECT_NE(inner->raw(), outer->raw());
    ASSERT_TRUE(*inner->step());
    EXPECT_EQ(*inner->get_int(0), 1);
  }
  ASSERT_TRUE(*outer->step());
  EXPECT_EQ(*outer->get_int(0), 2);
  // A statement that outlives its connection's close finishes on its own.
  c->close();
  EXPECT_FALSE(*outer->step());
}

}  // namespace ivlora
