// A fresh data directory per test, removed afterwards, and small helpers to
// poke at the database behind the store's back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db/schema.h"
#include "db/sqlite.h"
#include "support/files.h"

namespace ivlora::testing {

// Runs SQL that the test needs to succeed.
inline void must_exec(db::Connection& c, const std::string& sql) {
  auto r = c.exec(sql);
  ASSERT_TRUE(r.ok()) << sql << ": " << r.error();
}

// One integer from a query, or a marker that fails loudly.
inline int64_t query_int(db::Connection& c, const std::string& sql) {
  auto st = c.prepare(sql);
  if (!st.ok()) {
    ADD_FAILURE() << sql << ": " << st.error();
    return INT64_MIN;
  }
  auto row = st->step();
  if (!row.ok() || !row.value()) {
    ADD_FAILURE() << sql << ": no row";
    return INT64_MIN;
  }
  auto v = st->get_int(0);
  if (!v.ok()) {
    ADD_FAILURE() << sql << ": " << v.error();
    return INT64_MIN;
  }
  return v.value();
}

inline std::string query_text(db::Connection& c, const std::string& sql) {
  auto st = c.prepare(sql);
  if (!st.ok()) return "<" + st.error() + ">";
  auto row = st->step();
  if (!row.ok() || !row.value()) return "<no row>";
  if (st->column_type(0) == SQLITE_NULL) return "<null>";
  auto v = st->get_text(0);
  return v.ok() ? v.value() : "<" + v.error() + ">";
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = open_store(dir_.path());
    ASSERT_TRUE(c.ok()) << c.error();
    db_ = std::move(c).value();
  }

  TempDir dir_;
  db::Connection db_;
};

}  // namespace ivlora::testing
