// Work for the GUI thread and the small thread pool beside it: the queue
// that carries requests from other threads to the GUI thread (and cancels
// what is left once the loop has ended), and the few threads that run the
// shell's background tasks.
#pragma once

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace ivlora::shell::gtk {

// ---- work for the GUI thread ----
//
// Our own queue rather than bare idle sources: when the loop has ended, the
// tasks still waiting are cancelled, so a thread that waits for an answer
// gets an error instead of waiting for ever.
class MainQueue {
 public:
  using Task = std::function<void(bool run)>;

  bool post(Task t) {
    std::lock_guard lk(m_);
    if (closed_) return false;
    q_.push_back(std::move(t));
    if (!scheduled_) {
      scheduled_ = true;
      GSource* s = g_idle_source_new();
      g_source_set_priority(s, G_PRIORITY_DEFAULT);
      g_source_set_callback(s, &MainQueue::dispatch, this, nullptr);
      g_source_attach(s, nullptr);
      g_source_unref(s);
    }
    return true;
  }

  // Work that nobody waits for: skipped once the loop has ended.
  bool post_live(std::function<void()> fn) {
    return post([fn = std::move(fn)](bool run) {
      if (run) fn();
    });
  }

  void close() {
    std::deque<Task> left;
    {
      std::lock_guard lk(m_);
      closed_ = true;
      left.swap(q_);
    }
    for (auto& t : left) t(false);
  }

 private:
  static gboolean dispatch(gpointer self) {
    auto* q = static_cast<MainQueue*>(self);
    std::deque<Task> batch;
    {
      std::lock_guard lk(q->m_);
      q->scheduled_ = false;
      batch.swap(q->q_);
    }
    for (auto& t : batch) t(true);
    return G_SOURCE_REMOVE;
  }

  std::mutex m_;
  std::deque<Task> q_;
  bool scheduled_ = false;
  bool closed_ = false;
};

// ---- the small thread pool (network tasks, late replies) ----
struct PoolState {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::function<void()>> q;
  int threads = 0;
  int idle = 0;
};

constexpr int kPoolThreads = 4;

// One thread of the pool: runs tasks for ever, waiting while there are none.
void pool_worker(std::shared_ptr<PoolState> p);

}  // namespace ivlora::shell::gtk
