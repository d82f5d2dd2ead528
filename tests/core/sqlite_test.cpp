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
}  // namespace ivlora
