// A window-less application whose commands are called through the real dispatcher, with a
// program placed in a temporary folder and, on request, a connection to the shared stand-in put
// straight into DbState (no resynchronisation starts).
#pragma once

#include <condition_variable>
#include <mutex>

#include "integration/db_fixture.h"
#include "services/db/db_connect.h"
#include "services/db/sql_query.h"
#include "shell/headless/headless_backend.h"
#include "startup/dispatcher.h"
#include "startup/run.h"
#include "state/db_state.h"

namespace bryl::test {

template <class Suite>
class DbAppTest : public SharedStandInTest<Suite> {
 protected:
  CommandAnswer call(const std::string& name,
                     nlohmann::ordered_json body = nlohmann::ordered_json::object()) {
    std::optional<CommandAnswer> answer;
    shell::CommandCall call{name, std::move(body), [this, &answer](CommandAnswer a) {
                              std::lock_guard lock(mutex_);
                              answer = std::move(a);
                              cv_.notify_all();
                            }};
    app_.handle_call(std::move(call));
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::seconds(60), [&] { return answer.has_value(); })) {
      return CommandAnswer::failure("no answer");
    }
    return *answer;
  }
  // The answer's text: the success string or the failure text.
  std::string text_of(const std::string& name, nlohmann::ordered_json body) {
    CommandAnswer answer = call(name, std::move(body));
    return answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump();
  }

  std::unique_ptr<SqlConnection> open_connection() {
    auto opened =
        run_sync(app_.runtime(), connect_db(standin_detail(this->standin_->port()),
                                            app_.runtime().blocking_pool(), test_link_options()));
    EXPECT_TRUE(opened.ok()) << opened.error().display();
    return opened.ok() ? std::move(opened).value() : nullptr;
  }
  void connect() {
    auto connection = open_connection();
    auto client = app_.template state<DbState>().client;
    auto guard = client->mutex.try_lock();
    ASSERT_TRUE(guard.owns_lock());
    client->connection = std::move(connection);
  }
  DbClient& client() { return *app_.template state<DbState>().client; }

  // Statements of the test itself, on a connection of its own.
  Result<JsonRows> sql(std::string statement, SqlParams params = {}) {
    if (!direct_) direct_ = open_connection();
    if (!direct_) return AppError::message("no connection");
    return run_sync(app_.runtime(),
                    query_json_rows(*direct_, std::move(statement), std::move(params)));
  }
  void sql_ok(std::string statement, SqlParams params = {}) {
    auto done = sql(statement, std::move(params));
    ASSERT_TRUE(done.ok()) << statement << ": " << done.error().display();
  }

  ProgramPlace place_;
  std::mutex mutex_;
  std::condition_variable cv_;
  shell::App app_ = assemble_app_builder().build(
      shell::AppContext{},
      std::make_unique<shell::HeadlessBackend>([](const std::string&, const std::string&) {}));
  std::unique_ptr<SqlConnection> direct_;
};

}  // namespace bryl::test
