/*
 * Each task is moved to the heap and run once at default priority by an idle source, which then
 * removes itself. The destroy callback deletes the task afterwards.
 */
#include "platform/shell/gtk/ui_queue.hpp"

#include <glib.h>

namespace platform::shell {

void queue_on_ui(Task task) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

}  // namespace platform::shell
