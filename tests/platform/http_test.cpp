// The asynchronous HTTP client against a loopback server inside the test.
#include "platform/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/errors.h"
#include "support/testdirs.h"

namespace {

using namespace std::chrono_literals;

// Runs a real HTTP server on its own thread for the life of one test. The tests declare it first,
// so it is destroyed last, after the locals that their callbacks refer to.
class LoopbackServer {
 public:
  LoopbackServer() {
    // Sends back what arrived as method|X-Test|body, so a test can compare the whole request in
    // one string: a PUT of [1,2] with the header t1 gives "PUT|t1|[1,2]".
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      std::string out = req.method + "|" + req.get_header_value("X-Test") + "|" + req.body;
      res.set_content(out, "text/plain");
    };
    svr_.Get("/echo", echo);
    svr_.Post("/echo", echo);
    svr_.Put("/echo", echo);
    svr_.Patch("/echo", echo);
    svr_.Delete("/echo", echo);
    svr_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // Must stay well above the 250 ms timeout and the 800 ms bound in the failure test, or a
      // client that waits for the answer would pass there.
      std::this_thread::sleep_for(900ms);
      res.set_content("late", "text/plain");
    });
    svr_.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("{\"error\":\"boom\"}", "application/json");
    });
    svr_.Get("/drop", [](const httplib::Request&, httplib::Response& res) {
      // Promises 100 bytes, sends 10, then closes the connection.
      res.set_content_provider(100, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
        // The first call, at offset 0, writes ten bytes and returns true. The next comes at offset
        // 10 and returns false, which makes the library give up the answer. The status line has
        // gone out by then, so the client sees 200 and an error together.
        if (offset == 0) sink.write("0123456789", 10);
        return offset == 0;
      });
    });
    svr_.Get("/file", [](const httplib::Request&, httplib::Response& res) {
      // 5003 bytes with a distinct tail, so a file that lost its end cannot compare equal.
      res.set_content(std::string(5000, 'x') + "end", "application/octet-stream");
    });
    svr_.Get("/big", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.get_param_value("n")), 'b'), "text/plain");
    });
    svr_.set_keep_alive_max_count(1);  // closes after each answer: a quick stop
    // The port is bound before the thread starts, so port_ is already set when url() is used and
    // is not written while the server runs.
    port_ = svr_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
    while (!svr_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~LoopbackServer() {
    // stop makes the listening call return, and only then can join finish. Destroying a thread
    // that is still joinable would end the whole program.
    svr_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server svr_;
  int port_ = 0;
  std::thread thread_;
};

// A loopback port that nobody listens on (bound, then closed).
int unusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and the system picks a free one; getsockname then reads back which.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

vm::http::Request get(const std::string& url) {
  vm::http::Request r;
  r.url = url;
  return r;
}

// Runs one request to its end and gives its result.
vm::http::Response runOne(vm::http::Request req) {
  // Stays empty if no callback came. The caller then gets a default Response and the failed
  // expectations below tell why, instead of a crash on an empty optional.
  std::optional<vm::http::Response> got;
  int calls = 0;
  // The callback writes to locals of this function by reference, so the request has to be finished
  // before runOne returns; pollUntilIdle sees to that.
  vm::http::request(std::move(req), [&](const vm::http::Response& r) {
    got = r;
    ++calls;
  });
  EXPECT_TRUE(vm::http::pollUntilIdle(5000));
  EXPECT_EQ(calls, 1);
  return got.value_or(vm::http::Response{});
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Http, EveryMethodSendsItsBodyAndHeaders) {
  LoopbackServer srv;
  struct Case {
    const char* method;
    const char* body;
    const char* expect;
  } cases[] = {
      {"GET", "", "GET|t1|"},
      {"POST", "{\"a\":1}", "POST|t1|{\"a\":1}"},
      {"PUT", "[1,2]", "PUT|t1|[1,2]"},
      {"PATCH", "{\"b\":2}", "PATCH|t1|{\"b\":2}"},
      {"DELETE", "", "DELETE|t1|"},
      {"POST", "", "POST|t1|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    vm::http::Request req;
    req.method = c.method;
    req.url = srv.url("/echo");
    req.headers = {{"X-Test", "t1"}};
    req.body = c.body;
    auto r = runOne(req);
    EXPECT_FALSE(r.isError) << r.errorText;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.response, c.expect);
  }
}

TEST(Http, FailuresReachTheCallerAsErrorsOrStatus) {
  LoopbackServer srv;
  // A port that nobody listens on.
  int closedPort = unusedPort();
  struct Case {
    const char* name;
    std::string url;
    long timeoutMs;
    bool isError;
    bool timedOut;
    // 0 means that the status is not compared, as in the rows where no answer arrived.
    long status;
  } cases[] = {
      {"server error answer", srv.url("/fail"), 3000, false, false, 500},
      {"dropped connection", srv.url("/drop"), 3000, true, false, 200},
      {"timeout", srv.url("/slow"), 250, true, true, 0},
      {"refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/", 3000, true, false, 0},
      {"not a web address", "file:///etc/passwd", 3000, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vm::http::Request req;
    req.url = c.url;
    req.timeoutMs = c.timeoutMs;
    auto t0 = std::chrono::steady_clock::now();
    auto r = runOne(req);
    EXPECT_EQ(r.isError, c.isError) << r.errorText;
    EXPECT_EQ(r.timedOut, c.timedOut);
    if (c.status) {
      EXPECT_EQ(r.status, c.status);
    }
    if (c.isError) {
      EXPECT_FALSE(r.errorText.empty());
    } else {
      // The only row without an error is /fail, so its body is written here. Another such row
      // would need an expected body in the table.
      EXPECT_EQ(r.response, "{\"error\":\"boom\"}");
    }
    if (c.timedOut) {
      // Between the 250 ms timeout and the server's 900 ms: the request was given up, not waited
      // out.
      EXPECT_LT(std::chrono::steady_clock::now() - t0, 800ms);
    }
  }
}

TEST(Http, NothingBlocksAndCallbacksRunOnlyFromPoll) {
  LoopbackServer srv;
  int calls = 0;
  auto t0 = std::chrono::steady_clock::now();
  vm::http::request(get(srv.url("/slow")), [&](const vm::http::Response&) { ++calls; });
  // The answer takes 900 ms; the limits leave room for a busy sanitizer
  // build and still catch a call that waits for it.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 300ms);
  // A frame's poll never waits for the slow answer.
  for (int i = 0; i < 5; ++i) {
    auto p0 = std::chrono::steady_clock::now();
    vm::http::poll();
    EXPECT_LT(std::chrono::steady_clock::now() - p0, 150ms);
  }
  EXPECT_EQ(calls, 0);
  // Still counted after five polls, so polling does not drop a request that is under way.
  EXPECT_EQ(vm::http::pending(), 1u);
  EXPECT_TRUE(vm::http::pollUntilIdle(5000));
  EXPECT_EQ(calls, 1);
}

TEST(Http, ThrowingCallbackGoesToTheErrorHookAndOthersStillRun) {
  LoopbackServer srv;
  std::vector<std::string> errors;
  vm::platform::setUnhandledErrorHook([&](const std::string& m) { errors.push_back(m); });
  int okCalls = 0;
  vm::http::request(get(srv.url("/echo")), [](const vm::http::Response&) { throw std::runtime_error("bad listener"); });
  vm::http::request(get(srv.url("/echo")), [&](const vm::http::Response&) { ++okCalls; });
  EXPECT_TRUE(vm::http::pollUntilIdle(5000));
  // Cleared before the errors vector it refers to is destroyed.
  vm::platform::setUnhandledErrorHook(nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("bad listener"), std::string::npos);
  EXPECT_EQ(okCalls, 1);
}

TEST(Http, CancelledRequestNeverCallsBack) {
  LoopbackServer srv;
  int calls = 0;
  auto id = vm::http::request(get(srv.url("/echo")), [&](const vm::http::Response&) { ++calls; });
  vm::http::cancel(id);
  EXPECT_EQ(vm::http::pending(), 0u);
  // Gives the echo answer time to arrive, so that the poll would have something to deliver if
  // cancelling had not worked.
  std::this_thread::sleep_for(50ms);
  vm::http::poll();
  EXPECT_EQ(calls, 0);
}

TEST(Http, DownloadWritesTheWholeFileOrNothing) {
  LoopbackServer srv;
  std::string dir = vmtest::freshDir("download");
  struct Case {
    const char* name;
    std::string url;
    std::string path;
    bool isError;
  } cases[] = {
      {"whole file", srv.url("/file"), dir + "/a.bin", false},
      {"server error", srv.url("/fail"), dir + "/b.bin", true},
      {"dropped", srv.url("/drop"), dir + "/c.bin", true},
      {"folder missing", srv.url("/file"), dir + "/no/such/d.bin", true},
      {"larger than its limit", srv.url("/big?n=9000"), dir + "/e.bin", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<vm::http::Response> got;
    // The last argument is the size limit: the 5003 bytes of /file fit in 8192, the 9000 of /big
    // do not.
    vm::http::download(c.url, c.path, [&](const vm::http::Response& r) { got = r; }, 10000, 60000, 8192);
    // Even a download bound to fail, such as the one into a missing folder, reports from a poll
    // and not from inside this call.
    EXPECT_FALSE(got.has_value());
    EXPECT_TRUE(vm::http::pollUntilIdle(5000));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->isError, c.isError) << got->errorText;
    // The path is given back on failure too, though no file is there.
    EXPECT_EQ(got->path, c.path);
    if (c.isError) {
      EXPECT_FALSE(std::filesystem::exists(c.path));
    } else {
      EXPECT_EQ(slurp(c.path), std::string(5000, 'x') + "end");
    }
  }
  // No temporary files are left behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) ++files;
  // Just a.bin from the one row that succeeds; a leftover partial file of any other row would
  // raise the count.
  EXPECT_EQ(files, 1);
}

TEST(Http, AnswersOverTheirLimitAreErrorsAndLargeOnesArePreparedOffTheGameThread) {
  LoopbackServer srv;
  struct Case {
    // The limit is inclusive: 1000 bytes of 1000 pass and 1001 fail. The last two rows use the
    // default limit, which has to lie from 3 MiB up to 4 MiB for both to hold.
    std::size_t size, limit;
    bool isError;
  } cases[] = {
      {1000, 1000, false},
      {1001, 1000, true},
      {3u << 20, vm::http::kDefaultMaxAnswer, false},
      {(4u << 20) + 1, vm::http::kDefaultMaxAnswer, true},
  };
  for (const auto& c : cases) {
    auto req = get(srv.url("/big?n=" + std::to_string(c.size)));
    req.maxBytes = c.limit;
    auto r = runOne(std::move(req));
    EXPECT_EQ(r.isError, c.isError) << c.size << " of " << c.limit;
    if (c.isError) {
      EXPECT_EQ(r.errorText, "answer too large");
    } else {
      EXPECT_EQ(r.response.size(), c.size);
    }
  }
  // The prepare step: in place for a small answer, on a worker for a large
  // one, whose callback comes at a later poll on this thread.
  const auto game = std::this_thread::get_id();
  for (std::size_t n : {std::size_t{100}, std::size_t{1} << 20}) {
    SCOPED_TRACE(n);
    auto req = get(srv.url("/big?n=" + std::to_string(n)));
    std::thread::id preparedOn, calledOn;
    // This may run on a worker and writes to a local by reference. The local is read only after
    // pollUntilIdle has returned, when the callback has already run.
    req.prepare = [&preparedOn](vm::http::Response& r) {
      preparedOn = std::this_thread::get_id();
      // prepared carries no type of its own, so the cast back further down must name the same
      // std::size_t.
      r.prepared = std::make_shared<std::size_t>(r.response.size());
    };
    std::optional<vm::http::Response> got;
    vm::http::request(std::move(req), [&](const vm::http::Response& r) {
      calledOn = std::this_thread::get_id();
      got = r;
    });
    EXPECT_TRUE(vm::http::pollUntilIdle(5000));
    ASSERT_TRUE(got && got->prepared);
    EXPECT_EQ(*std::static_pointer_cast<std::size_t>(got->prepared), n);
    EXPECT_EQ(calledOn, game);
    // Compares two truths, so one line covers both sizes. The worker is only exercised while
    // kPrepareInPlaceBytes stays below 1 MiB; above that both rows would be prepared in place.
    EXPECT_EQ(preparedOn == game, n <= vm::http::kPrepareInPlaceBytes);
  }
}

}  // namespace
