/*
 * Drives the connection and settings commands through a window-less application in a temporary
 * program place, collecting answers and emitted events. Covered are saving db.json with a
 * protected password and reading it back, parse and argument errors, and connect, reconnect and
 * status with their events. Further tests check that an unsavable connection is dropped, that
 * connect works outside the client lock, and that the program's end stays bounded while a
 * connection to a frozen server is closing, in a child process and in process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "integration/db_fixture.h"
#include "services/settings/db_config.h"
#include "services/settings/db_password.h"
#include "shell/headless/headless_backend.h"
#include "startup/dispatcher.h"
#include "startup/run.h"
#include "state/db_state.h"

namespace bryl {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

class DbCommands : public test::SharedStandInTest<DbCommands> {
 protected:
  // Starts a call and returns at once; the answer arrives in `answers_`.
  void start_call(const std::string& name, ordered_json body = ordered_json::object()) {
    // The callback may run on any thread: it queues the answer under mutex_ and wakes next_answer,
    // so answers are taken in arrival order.
    shell::CommandCall call{name, std::move(body), [this](CommandAnswer a) {
                              std::lock_guard lock(mutex_);
                              answers_.push_back(std::move(a));
                              cv_.notify_all();
                            }};
    app_.handle_call(std::move(call));
  }
  // Waits up to limit for the oldest queued answer and removes it; nullopt on timeout lets a test
  // assert that a call is still pending.
  std::optional<CommandAnswer> next_answer(std::chrono::milliseconds limit = 30s) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, limit, [&] { return !answers_.empty(); })) return std::nullopt;
    CommandAnswer a = answers_.front();
    answers_.erase(answers_.begin());
    return a;
  }
  // Takes the oldest queued answer, so a call made while another is still unanswered may receive
  // that earlier answer.
  CommandAnswer call(const std::string& name, ordered_json body = ordered_json::object()) {
    start_call(name, std::move(body));
    auto a = next_answer();
    return a ? *a : CommandAnswer::failure("no answer");
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Never blocks: gives the held connection only when the client mutex is free, so nullptr means
  // either no connection or a lock held elsewhere.
  SqlConnection* held() {
    auto client = app_.state<DbState>().client;
    auto guard = client->mutex.try_lock();
    return guard.owns_lock() ? client->connection.get() : nullptr;
  }
  ordered_json detail_json(std::uint16_t port) { return encode_value(test::standin_detail(port)); }

  test::ProgramPlace place_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<CommandAnswer> answers_;
  std::vector<std::string> events_;
  // Declared after place_, mutex_ and events_, so it is built after them and destroyed before
  // them; its emit callback, which uses mutex_ and events_, never outlives them. Each event is
  // recorded as "name payload".
  shell::App app_ = assemble_app_builder().build(
      shell::AppContext{},
      std::make_unique<shell::HeadlessBackend>([this](const std::string& e, const std::string& p) {
        std::lock_guard lock(mutex_);
        events_.push_back(e + " " + p);
      }));
};

// The end of the program while the connection to a server that stopped answering is being
// closed, a connect to another server having replaced it: the process ends with code 0 and no
// terminate message.
TEST_F(DbCommands, KillAppWhileAConnectionToASilentServerCloses) {
  test::TempDir silent_folder;
  test::TempDir other_folder;
  test::StandIn silent(silent_folder.path());
  test::StandIn other(other_folder.path());
  ASSERT_EQ(silent.start(), "");
  ASSERT_EQ(other.start(), "");
  ASSERT_TRUE(save_db_detail(test::standin_detail(silent.port())).ok());
  const auto fifo = place_.path() / "session";
  // The child reads its command lines from this named pipe, so commands can be written after it
  // has connected at start.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto driver = std::async(std::launch::async, [&] {
    return test::run_process(
        {"/bin/sh", "-c", "exec \"$0\" --start --stdin 2>&1", BRYL_INVOKE_PATH}, {}, fifo);
  });
  // Opening a pipe for writing blocks until the child opens it for reading.
  const int lines = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(lines, 0);
  const bool connected = test::eventually([&] {
    const std::string status = silent.control("status");
    return status.find("clients=") != std::string::npos &&
           status.find("clients=0") == std::string::npos;
  });
  // Once frozen, the server stops answering, so closing the connection to it hangs when the next
  // connect replaces it.
  silent.freeze();
  // Each line is a command name and its JSON body; closing the pipe afterwards ends the input.
  const std::string input = "connect_db_handler " +
                            ordered_json{{"connectionDetail", detail_json(other.port())}}.dump() +
                            "\nkill_app\n";
  EXPECT_EQ(::write(lines, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(lines);
  // Waits for the child to exit. The connected check comes only after this and the resume, so a
  // failed start still lets the child end and the server answer again.
  const auto r = driver.get();
  silent.resume();
  ASSERT_TRUE(connected) << "the start never connected";
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("terminate"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"({"ok":"Connected successfully"})"), std::string::npos) << r.out;
}

// The application's end while the connection to a server that stopped answering is being
// closed, waiting for the server to drop a prepared statement: the end does not wait for it
// beyond its bound, the connection that replaced it is closed and joined, and the stuck close
// ends once the server answers again.
TEST_F(DbCommands, TheAppsEndIsBoundedWhileAConnectionToASilentServerCloses) {
  test::TempDir silent_folder;
  test::TempDir other_folder;
  test::StandIn silent(silent_folder.path());
  test::StandIn other(other_folder.path());
  ASSERT_EQ(silent.start(), "");
  ASSERT_EQ(other.start(), "");
  const std::size_t threads_before = test::thread_count();
  {
    shell::App app = assemble_app_builder().build(shell::AppContext{},
                                                  std::make_unique<shell::HeadlessBackend>());
    // Blocks on a promise until the connect's answer arrives, from whichever thread answers.
    const auto connect = [&app, this](std::uint16_t port) {
      std::promise<CommandAnswer> answered;
      app.handle_call({"connect_db_handler", ordered_json{{"connectionDetail", detail_json(port)}},
                       [&answered](CommandAnswer a) { answered.set_value(std::move(a)); }});
      return answered.get_future().get();
    };
    ASSERT_TRUE(connect(silent.port()).ok);
    const auto& link = app.state<DbState>().client->connection->link();
    // A prepared statement on the silent server makes closing this connection wait for the server
    // to drop it.
    ASSERT_TRUE(run_prepared_sql_rows(*link, "SELECT @P1 AS a", {std::int64_t{5}}).ok());
    silent.freeze();
    // The replacing connect answers even though the old connection's close is stuck.
    const CommandAnswer replaced = connect(other.port());
    EXPECT_TRUE(replaced.ok) << replaced.value;
  }
  // The app was destroyed at the end of the block above, which had to finish despite the stuck
  // close; resuming lets that close end and its thread exit.
  silent.resume();
  // The close let go at its bound ends once the server answers.
  EXPECT_TRUE(test::eventually([&] { return test::thread_count() == threads_before; }, 30s))
      << test::thread_count() << " threads, " << threads_before << " before";
}

TEST_F(DbCommands, SettingsAreSavedProtectedAndReadBack) {
  // With no db.json anywhere, both the search and the failure appear in the log.
  auto missing = call("get_db_config");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "Could not find db.json beside the program or in the local cache");
  EXPECT_EQ(place_.log_messages(),
            (std::vector<std::string>{
                "Finding file 'db.json'...",
                "Could not find db.json beside the program or in the local cache"}));

  // The quote in the password makes the saved and read-back text pass through JSON escaping.
  ordered_json detail = {{"server", "db01"},
                         {"port", 1433},
                         {"user", "sa"},
                         {"pass", "s3cret\"pw"},
                         {"database", "BRYL"}};
  auto saved = call("save_db_config", {{"connectionDetail", detail}});
  EXPECT_TRUE(saved.ok);
  EXPECT_EQ(saved.value, nullptr);
  // The file holds only the protected password. It is written with two-space indentation, keys in
  // the order server, port, user.
  const std::string file = test::read_file(place_.config("db.json"));
  EXPECT_EQ(file.find("s3cret"), std::string::npos) << file;
  auto stored = ordered_json::parse(file);
  EXPECT_TRUE(is_protected_password(stored["pass"].get<std::string>()));
  EXPECT_EQ(file.rfind("{\n  \"server\": \"db01\",\n  \"port\": 1433,\n  \"user\": \"sa\",\n", 0),
            0u);

  // Reading back restores the plain password and key order; saving emitted no event.
  auto read = call("get_db_config");
  ASSERT_TRUE(read.ok) << read.value;
  EXPECT_EQ(read.value.dump(), detail.dump());
  EXPECT_TRUE(events().empty());
}

TEST_F(DbCommands, BrokenDbJsonAnswersItsParseError) {
  struct Case {
    std::string text;
    std::string answer;
  };
  // 70000 does not fit a u16 port, and the second text lacks database; answers are compared by
  // prefix because a column number follows.
  const std::vector<Case> cases = {
      {R"({"server":"a","port":70000,"user":"u","pass":"p","database":"d"})",
       "JSON parse error: invalid value: integer `70000`, expected u16 at line 1 column "},
      {R"({"server":"a","port":1433,"user":"u","pass":"p"})",
       "JSON parse error: missing field `database` at line 1 column "},
  };
  for (const auto& c : cases) {
    test::write_file(place_.config("db.json"), c.text);
    auto answer = call("get_db_config");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value.get<std::string>().rfind(c.answer, 0), 0u) << answer.value;
    EXPECT_EQ(place_.log_messages().back(), answer.value.get<std::string>());
  }
  // A body that does not fit the detail is refused, naming the first missing field, port.
  auto bad_arg = call("save_db_config", {{"connectionDetail", {{"server", "a"}}}});
  EXPECT_EQ(bad_arg.value,
            "invalid args `connectionDetail` for command `save_db_config`: "
            "missing field `port`");
}

TEST_F(DbCommands, ConnectPutsTheConnectionInPlaceAndFailuresChangeNothing) {
  EXPECT_EQ(call("check_db_status").value, false);

  auto connected =
      call("connect_db_handler", {{"connectionDetail", detail_json(standin_->port())}});
  ASSERT_TRUE(connected.ok) << connected.value;
  EXPECT_EQ(connected.value, "Connected successfully");
  EXPECT_EQ(events(), std::vector<std::string>{"db-status-changed true"});
  EXPECT_EQ(call("check_db_status").value, true);
  SqlConnection* first = held();
  ASSERT_NE(first, nullptr);
  const std::string saved = test::read_file(place_.config("db.json"));

  // A connect to a closed port fails with a network error and leaves the held connection, db.json
  // and the events unchanged.
  auto failed =
      call("connect_db_handler", {{"connectionDetail", detail_json(test::closed_port())}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value.get<std::string>().rfind("1. [Network Error] Cannot reach 127.0.0.1:", 0),
            0u);
  EXPECT_EQ(held(), first);
  EXPECT_EQ(test::read_file(place_.config("db.json")), saved);
  EXPECT_EQ(events().size(), 1u);

  // reconnect_db uses the detail the good connect saved, puts a new connection in place of the
  // first and emits the status event again.
  auto again = call("reconnect_db");
  ASSERT_TRUE(again.ok) << again.value;
  EXPECT_EQ(again.value, true);
  EXPECT_NE(held(), nullptr);
  EXPECT_NE(held(), first);
  EXPECT_EQ(events(),
            (std::vector<std::string>{"db-status-changed true", "db-status-changed true"}));
}

TEST_F(DbCommands, AConnectionThatCannotBeSavedIsClosed) {
  // A file where the Configuration folder should be: the folder cannot be made.
  test::write_file(place_.path() / "Configuration", "not a folder");
  // The connect succeeds, but saving its detail fails with an IO error. The new connection is not
  // kept, and no event is emitted.
  auto answer = call("connect_db_handler", {{"connectionDetail", detail_json(standin_->port())}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value.get<std::string>().rfind("IO error: ", 0), 0u) << answer.value;
  EXPECT_EQ(held(), nullptr);
  EXPECT_TRUE(events().empty());

  // Nothing was saved, so reconnect_db has no detail to use.
  auto reconnect = call("reconnect_db");
  EXPECT_FALSE(reconnect.ok);
}

TEST_F(DbCommands, ConnectRunsOutsideTheLockAndSwapsUnderIt) {
  // The test holds the client lock itself during the first two connects.
  auto client = app_.state<DbState>().client;
  auto guard = client->mutex.try_lock();
  ASSERT_TRUE(guard.owns_lock());

  // A failing connect answers although the lock is held: it never asked for it.
  start_call("connect_db_handler", {{"connectionDetail", detail_json(test::closed_port())}});
  auto failed = next_answer();
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->ok);

  // A good one connects, then waits for the lock to put its connection in place.
  start_call("connect_db_handler", {{"connectionDetail", detail_json(standin_->port())}});
  // While the lock is held, the good connect stays unanswered for 2 s with no connection in place;
  // the field is read directly because held() would find the lock taken.
  EXPECT_FALSE(next_answer(2s));
  EXPECT_EQ(client->connection, nullptr);
  guard.release();
  // An answer is expected once the guard is given up, with the new connection then held.
  auto done = next_answer();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->value, "Connected successfully");
  EXPECT_NE(held(), nullptr);
}

}  // namespace
}  // namespace bryl
