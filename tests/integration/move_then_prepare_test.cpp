// A preparation that queues for op_lock while the game root moves runs on the new root.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "install/prepare/prepare.hpp"
#include "prepare_world.hpp"
#include "support/tickets.hpp"
#include "shell/game_folder/commands.hpp"
#include "platform/runtime/fifo_lock.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(MoveThenPrepare, QueuedPreparationRunsOnTheNewRoot) {
    world::World w;
    auto first = prepare(w.settings, w.app.handle, w.launcher, false, FifoPlace(w.launcher.op_lock));
    ASSERT_TRUE(first) << first.error().message;
    const auto progress_before = w.app.events_named("progress").size();

    const fs::path pick = w.dir.string() + "-elsewhere";
    fs::create_directories(pick);
    w.app.state->picks.push_back(pick);
    std::optional<FifoGuard> held(std::in_place, w.launcher.op_lock);  // something else under way
    const auto queued = fifo_tickets(w.launcher.op_lock);              // the earlier preparation took some
    auto moving = std::async(std::launch::async, [&] { return move_game(w.app.handle, w.launcher); });
    ASSERT_TRUE(wait_for_tickets(w.launcher.op_lock, queued + 1));
    // A launch starting now queues behind the move.
    auto preparing = std::async(std::launch::async, [&] {
        return prepare(w.settings, w.app.handle, w.launcher, true, FifoPlace(w.launcher.op_lock));
    });
    ASSERT_TRUE(wait_for_tickets(w.launcher.op_lock, queued + 2));
    held.reset();

    auto moved = moving.get();
    ASSERT_TRUE(moved) << moved.error().message;
    auto ready = preparing.get();
    ASSERT_TRUE(ready) << ready.error().message;
    EXPECT_EQ(ready->game_path, pick / "Karrowmere" / "game");
    // The quick path found the whole moved installation: nothing was downloaded again.
    EXPECT_EQ(w.app.events_named("progress").size(), progress_before);
    EXPECT_FALSE(fs::exists(w.game()));
    fs::remove_all(pick);
}

}  // namespace
