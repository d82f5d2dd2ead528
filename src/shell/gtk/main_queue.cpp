/*
 * Takes tasks from a shared queue, holding its lock except while a task runs.
 */
#include "shell/gtk/main_queue.h"

#include "shell/gtk/guard.h"

namespace ivlora::shell::gtk {

void pool_worker(std::shared_ptr<PoolState> p) {
  std::unique_lock lk(p->m);
  for (;;) {
    ++p->idle;
    p->cv.wait(lk, [&] { return !p->q.empty(); });
    --p->idle;
    auto fn = std::move(p->q.front());
    p->q.pop_front();
    lk.unlock();
    // An exception ends the task, not the thread.
    guarded("a task", fn);
    lk.lock();
  }
}

}  // namespace ivlora::shell::gtk
