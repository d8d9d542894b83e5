#include <gtest/gtest.h>

#include "integration/db_fixture.h"
#include "services/db/db_connect.h"
#include "services/db/sql_query.h"

namespace bryl {
namespace {

using test::run_sync;
using test::standin_detail;

// SharedStandInTest starts one server for the suite and resets it before each test, so a switch
// set in one test does not carry into the next.
class DbConnect : public test::SharedStandInTest<DbConnect> {
 protected:
  // Options default to {}, so the program's own network and login bounds apply here, unlike
  // test_link_options in the query tests.
  Result<std::unique_ptr<SqlConnection>> connect(const DbConnectionDetail& detail,
                                                 const ConnectOptions& options = {}) {
    return run_sync(runtime_, connect_db(detail, runtime_.blocking_pool(), options));
  }

  Runtime runtime_;
};

// Login, certificate and timeout failures all begin with this text; only the reason after it
// differs. Network failures begin with "1." instead.
const std::string kProtocolPrefix = "2. [SQL Protocol Error] Connection established but failed: ";

TEST_F(DbConnect, ReachesTheServerByNameAddressAndDot) {
  // The dot, the name and the address must all reach the same server. Values come back as JSON
  // text, so SELECT 1 gives "1".
  for (const char* server : {".", "localhost", "127.0.0.1"}) {
    auto connection = connect(standin_detail(standin_->port(), server));
    ASSERT_TRUE(connection.ok()) << server << ": " << connection.error().display();
    auto rows = run_sync(runtime_, query_json_rows(**connection, "SELECT 1 AS x", {}));
    ASSERT_TRUE(rows.ok()) << rows.error().display();
    EXPECT_EQ(nlohmann::ordered_json(rows.value()).dump(), R"([{"x":"1"}])") << server;
  }
}

// The section is read from the file named by FREETDSCONF after a connect to ".", which is written
// there as host localhost.
TEST_F(DbConnect, WritesAPrivateClientSectionThatRequiresAVerifiedServer) {
  ASSERT_TRUE(connect(standin_detail(standin_->port(), ".")).ok());
  const char* conf = std::getenv("FREETDSCONF");
  ASSERT_NE(conf, nullptr);
  std::string text = test::read_file(conf);
  EXPECT_NE(text.find("\thost = localhost\n\tport = " + std::to_string(standin_->port()) +
                      "\n\ttds version = 7.4\n\tencryption = require\n\tca file = system\n"
                      "\tcheck certificate hostname = yes\n"),
            std::string::npos)
      << text;
  // The only trust named anywhere is the system's.
  std::size_t ca_lines = 0;
  // Every "ca file" found must read exactly "ca file = system\n\t", 18 characters: 7 for the key,
  // 3 for " = ", 6 for "system" and 2 for newline and tab. So no other CA path appears, and
  // another indented line follows each one.
  for (std::size_t at = text.find("ca file"); at != std::string::npos;
       at = text.find("ca file", at + 1)) {
    ++ca_lines;
    EXPECT_EQ(text.compare(at, 18, "ca file = system\n\t"), 0);
  }
  EXPECT_GE(ca_lines, 1u);
}

TEST_F(DbConnect, NetworkFailuresNameTheAddressAndTheReason) {
  // closed_port binds a loopback port, reads its number and closes it, so a connect there is
  // refused.
  const std::uint16_t closed = test::closed_port();
  auto refused = connect(standin_detail(closed));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display(),
            "1. [Network Error] Cannot reach 127.0.0.1:" + std::to_string(closed) +
                ": Connection refused. Check Firewall or Port.");

  ConnectOptions nothing;
  // A resolver that returns an empty ResolveAnswer drives the "could not resolve to any address"
  // branch without any look-up.
  nothing.resolve = [](const std::string&, std::uint16_t) { return ResolveAnswer{}; };
  auto unresolved = connect(standin_detail(1433, "db01.line"), nothing);
  ASSERT_FALSE(unresolved.ok());
  EXPECT_EQ(unresolved.error().display(),
            "1. [Network Error] Cannot reach db01.line:1433: could not resolve to any address. "
            "Check Firewall or Port.");

  // Only the hosts file answers here, so this never leaves the machine.
  auto unknown = connect(standin_detail(1433, "no-such-station-db.invalid"));
  ASSERT_FALSE(unknown.ok());
  // Only the prefix is fixed; the reason after it comes from the resolver.
  EXPECT_EQ(unknown.error().display().rfind(
                "1. [Network Error] Cannot reach no-such-station-db.invalid:1433: ", 0),
            0u)
      << unknown.error().display();
}

TEST_F(DbConnect, LoginAndCertificateFailuresAreProtocolErrors) {
  auto detail = standin_detail(standin_->port(), "localhost");
  // The server's own login message must appear after the protocol prefix.
  detail.pass = "wrong";
  auto wrong_password = connect(detail);
  ASSERT_FALSE(wrong_password.ok());
  EXPECT_EQ(wrong_password.error().display().rfind(kProtocolPrefix, 0), 0u);
  EXPECT_NE(wrong_password.error().display().find("Login failed for user 'station'"),
            std::string::npos)
      << wrong_password.error().display();

  struct Case {
    const char* switch_line;
  };
  // Each switch is set on a freshly reset server; a control answer starting with "OK" confirms it
  // took.
  for (const char* line : {"set refuse-encryption on", "set wrong-host-cert on"}) {
    ASSERT_EQ(standin_->control("reset").rfind("OK", 0), 0u);
    ASSERT_EQ(standin_->control(line).rfind("OK", 0), 0u) << line;
    auto failed = connect(standin_detail(standin_->port(), "localhost"));
    ASSERT_FALSE(failed.ok()) << line;
    EXPECT_EQ(failed.error().display().rfind(kProtocolPrefix, 0), 0u)
        << line << ": " << failed.error().display();
  }
}

// A second server, signed by a CA that is not in the mounted bundle, runs beside the shared one.
// It is stopped when `untrusted` goes out of scope.
TEST_F(DbConnect, RefusesACertificateFromAnUnknownAuthority) {
  test::TempDir folder;
  test::StandInOptions options;
  options.trusted_certificate = false;
  test::StandIn untrusted(folder.path(), options);
  ASSERT_EQ(untrusted.start(), "");
  auto failed = connect(standin_detail(untrusted.port(), "localhost"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().display().rfind(kProtocolPrefix, 0), 0u) << failed.error().display();
}

TEST_F(DbConnect, ServerThatAcceptsButNeverAnswersIsGivenUpOnAtTheLoginBound) {
  // The "hang on" switch makes the server accept the link and never answer; the wait is timed
  // around the whole connect.
  ASSERT_EQ(standin_->control("set hang on").rfind("OK", 0), 0u);
  const auto started = std::chrono::steady_clock::now();
  auto failed = connect(standin_detail(standin_->port(), "localhost"));
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().display().rfind(kProtocolPrefix, 0), 0u) << failed.error().display();
  // The bound is ten seconds; the driver's own and ours are both well short of a minute.
  EXPECT_GE(waited, std::chrono::seconds(9));
  EXPECT_LT(waited, std::chrono::seconds(60));
}

// No server is needed, but test_trust must be in place for FREETDSCONF to name a readable file.
// The first host would put its own indented line into the section; none of these hosts may change
// the file.
TEST(DbClientSection, RefusesAHostThatWouldChangeTheClientFile) {
  ASSERT_EQ(test::test_trust().failure, "");
  const std::string before = test::read_file(std::getenv("FREETDSCONF"));
  for (const char* host : {"evil\n\tca file = /tmp/mine.pem", "a b", "[x]", "", "-x"}) {
    auto section = platform::sql_client_section(host, 1433);
    ASSERT_FALSE(section.ok()) << host;
    EXPECT_EQ(section.error().display(), "invalid host name");
  }
  EXPECT_EQ(test::read_file(std::getenv("FREETDSCONF")), before);
}

}  // namespace
}  // namespace bryl
