/*
 * Exit work in order: banners first, then the checkpoint under the database lock.
 */
#include "notify/exit.h"

#include "db/store.h"
#include "notify/dnd.h"

namespace ivlora {

void prepare_exit(AppState* st) {
  restore_banners();
  if (st == nullptr) return;
  auto db = st->db.lock();
  checkpoint_wal(*db);
}

}  // namespace ivlora
