// The native folder picker, called from a task: the dialog runs on the main thread while the
// task waits for the answer.
#include <future>

#include "platform/app/folder_picker.hpp"
#include "platform/app/layer.hpp"

namespace app {

namespace {

struct Pick {
    std::promise<std::optional<std::filesystem::path>> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* pick = static_cast<Pick*>(data);
    std::optional<std::filesystem::path> out;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            out = std::filesystem::path(name);
            g_free(name);
        }
    }
    pick->answer.set_value(std::move(out));
    delete pick;
    g_object_unref(dialog);
}

void show_picker(Pick* pick) {
    Window* main = find_window("main");
    auto* dialog = gtk_file_chooser_native_new(nullptr, main ? main->gtk : nullptr,
                                               GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pick);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

std::optional<std::filesystem::path> pick_folder() {
    auto* pick = new Pick();
    auto answer = pick->answer.get_future();
    if (on_main_thread()) {
        // Never expected (callers are tasks), but must not deadlock: wait in a nested loop.
        show_picker(pick);
        while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            g_main_context_iteration(nullptr, TRUE);
        return answer.get();
    }
    post([pick] { show_picker(pick); });
    return answer.get();
}

}  // namespace app
