/*
 * Clears or re-seeds the store, each time inside one transaction that is committed last.
 */
#include "db/reset.h"

#include "db/seed.h"
#include "db/store.h"

namespace ivlora {

// Both deletes or neither.
Status clear_finished_history(db::Connection& c) {
  IVL_ASSIGN_OR_RETURN(auto tx, db::Transaction::begin(c));
  IVL_TRY(c.exec(kClearHistorySql));
  return tx.commit();
}

Status reset_to_first_run(db::Connection& c, int64_t now) {
  IVL_ASSIGN_OR_RETURN(auto tx, db::Transaction::begin(c));
  IVL_TRY(c.exec(kResetBatchSql));
  // seed_defaults does nothing while a category exists, so the deletes must run first.
  IVL_TRY(seed_defaults(c, now));
  // Seeding cleared welcomeShown, so it is set afterwards.
  IVL_ASSIGN_OR_RETURN(Settings s, load_settings(c));
  s.welcomeShown = true;
  IVL_TRY(write_settings_rows(c, s));
  return tx.commit();
}

}  // namespace ivlora
