/*
 * Runs HTTP requests through one curl multi handle that moves on only when poll() is called.
 * start() puts each Transfer into live; poll() takes finished ones out, builds the Response, runs
 * prepare in place or, for a large answer, on a worker thread, and calls the callbacks last.
 * Requests that fail before being sent wait in failedEarly and are answered by poll() too. State
 * has no lock, so the public functions must share one thread; a worker touches only its own Job.
 */
#include "http.h"

#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "errors.h"

namespace vm::http {
namespace {

// One request with all it owns. It lives on the heap because curl keeps its address for onData()
// and for poll(), so it must not move while in flight.
struct Transfer {
  RequestId id = 0;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  std::string received;
  Callback cb;
  std::size_t maxBytes = kDefaultMaxAnswer;
  std::size_t written = 0;
  std::function<void(Response&)> prepare;
  bool overflow = false;
  std::string errorText;  // requests that fail without being sent
  // downloads
  std::string path;
  std::string tempPath;
  std::FILE* file = nullptr;

  // The easy handle must be out of the multi handle before this runs; cancel(), poll() and
  // ~State() see to that.
  ~Transfer() {
    if (file) std::fclose(file);
    // A path still set here means the download was not renamed into place, so a failed or
    // cancelled one leaves no part file behind.
    if (!tempPath.empty()) std::remove(tempPath.c_str());
    if (headers) curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }
};

// An answer being prepared on a worker thread; the worker owns nothing but
// the job, and the game thread reads it once finished is set.
struct Job {
  std::unique_ptr<Transfer> t;
  Response r;
  std::thread worker;
  std::atomic<bool> finished{false};
  bool cancelled = false;
};

struct State {
  std::vector<std::unique_ptr<Job>> jobs;
  CURLM* multi = nullptr;
  RequestId next = 1;
  std::unordered_map<RequestId, std::unique_ptr<Transfer>> live;
  std::vector<RequestId> failedEarly;  // never sent: fail on the next poll

  State() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
  }
  // The order matters: destroying a joinable thread would end the program, so workers are joined
  // first. Then the easy handles leave the multi handle and are freed before it and curl's global
  // state go.
  ~State() {
    for (auto& j : jobs)
      if (j->worker.joinable()) j->worker.join();
    for (auto& entry : live)
      if (entry.second->easy) curl_multi_remove_handle(multi, entry.second->easy);
    live.clear();
    curl_multi_cleanup(multi);
    curl_global_cleanup();
  }
};

State& state() {
  static State s;
  return s;
}

size_t onData(char* ptr, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  // With maxBytes 1000 and 900 written, a chunk of 200 would make 1100, so it is refused whole;
  // exactly 1000 passes. curl reports a plain write error, and the flag lets poll() name the real
  // cause.
  if (t->written + len > t->maxBytes) {
    t->overflow = true;
    return 0;  // aborts the transfer
  }
  t->written += len;
  // A short count, as on a full disk, also makes curl end the transfer.
  if (t->file) return std::fwrite(ptr, 1, len, t->file);
  t->received.append(ptr, len);
  return len;
}

Transfer* start(std::unique_ptr<Transfer> t, const std::string& method, const std::string& url,
                const Headers& headers, bool sendBody, long connectMs, long totalMs) {
  State& s = state();
  CURL* e = curl_easy_init();
  t->easy = e;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // Keeps curl from using signals for its timeouts, which does not mix with threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects have their own limit, so an http address cannot lead on to another scheme such as
  // file.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  // Zero or a negative value selects the default: 10 seconds to connect here, 30 seconds in all
  // below.
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, connectMs > 0 ? connectMs : 10000L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, totalMs > 0 ? totalMs : 30000L);
  curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Vellmoor");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onData);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());

  if (method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    // This changes only the verb. A DELETE without a body skips the block below and sends none.
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (sendBody || method == "POST") {
      // curl keeps this pointer and does not copy the bytes, so the body must stay unchanged in
      // the Transfer until the end. The explicit size lets it contain zero bytes.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
    }
  }

  // No waiting for "100 Continue" before a body is sent.
  t->headers = curl_slist_append(t->headers, "Expect:");
  for (auto& [k, v] : headers) {
    std::string line = k + ": " + v;
    if (line.find_first_of("\r\n") != std::string::npos) continue;  // no header injection
    t->headers = curl_slist_append(t->headers, line.c_str());
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

  // Moving the unique_ptr into live leaves the object where it is, so this pointer and those given
  // to curl stay valid.
  Transfer* raw = t.get();
  RequestId id = raw->id;
  s.live.emplace(id, std::move(t));
  curl_multi_add_handle(s.multi, e);
  return raw;
}

}  // namespace

RequestId request(Request req, Callback cb) {
  auto t = std::make_unique<Transfer>();
  t->id = state().next++;
  t->cb = std::move(cb);
  t->body = std::move(req.body);
  t->maxBytes = req.maxBytes;
  t->prepare = std::move(req.prepare);
  // PUT, PATCH and POST send a body even when it is empty, so the server sees a length of 0.
  bool sendBody = !t->body.empty() || req.method == "PUT" || req.method == "PATCH" || req.method == "POST";
  return start(std::move(t), req.method, req.url, req.headers, sendBody, req.connectTimeoutMs,
               req.timeoutMs)
      ->id;
}

RequestId download(const std::string& url, const std::string& path, Callback cb, long connectTimeoutMs,
                   long timeoutMs, std::size_t maxBytes) {
  auto t = std::make_unique<Transfer>();
  t->maxBytes = maxBytes;
  t->id = state().next++;
  t->cb = std::move(cb);
  t->path = path;
  // The part file sits beside the target, so the final rename stays on one file system. mkstemp()
  // fills in the X's with a unique ending.
  std::string tmpl = path + ".part-XXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd >= 0) {
    t->tempPath = tmpl;
    t->file = fdopen(fd, "wb");
    if (!t->file) close(fd);
  }
  if (!t->file) {
    // The folder cannot be written: the failure reaches the callback on the
    // next poll like any other, never before download() returns.
    t->tempPath.clear();
    RequestId id = t->id;
    t->errorText = "cannot write " + path;
    state().failedEarly.push_back(id);
    state().live.emplace(id, std::move(t));
    return id;
  }
  return start(std::move(t), "GET", url, {}, false, connectTimeoutMs, timeoutMs)->id;
}

// Queues a failure without touching the network. The callback runs in the next poll(), never
// inside this call, so callers handle it like any other failed request.
RequestId fail(const std::string& errorText, Callback cb) {
  auto t = std::make_unique<Transfer>();
  RequestId id = t->id = state().next++;
  t->cb = std::move(cb);
  t->errorText = errorText;
  state().failedEarly.push_back(id);
  state().live.emplace(id, std::move(t));
  return id;
}

void cancel(RequestId id) {
  State& s = state();
  // A worker cannot be stopped halfway: prepare runs to its end and poll() then drops the result.
  // Work still in live is removed at once, and its callback never runs.
  for (auto& j : s.jobs)
    if (j->t && j->t->id == id) j->cancelled = true;
  auto it = s.live.find(id);
  if (it == s.live.end()) return;
  if (it->second->easy) curl_multi_remove_handle(s.multi, it->second->easy);
  s.live.erase(it);
}

namespace {
// Runs on the game thread or on a worker, depending on the answer's size, so prepare must not rely
// on either. An exception must not escape, since on a worker it would end the program.
void runPrepare(Transfer& t, Response& r) {
  try {
    t.prepare(r);
  } catch (...) {
    r.isError = true;
    r.errorText = "the answer could not be read";
  }
}
}  // namespace

void poll() {
  State& s = state();
  if (s.live.empty() && s.jobs.empty()) return;
  std::vector<std::pair<std::unique_ptr<Transfer>, Response>> done;
  // Answers prepared on a worker since the last poll.
  for (auto it = s.jobs.begin(); it != s.jobs.end();) {
    Job& j = **it;
    // Pairs with the release store in the worker: once true is seen, everything prepare wrote to
    // the Response is visible here.
    if (!j.finished.load(std::memory_order_acquire)) {
      ++it;
      continue;
    }
    j.worker.join();
    if (!j.cancelled) done.emplace_back(std::move(j.t), std::move(j.r));
    it = s.jobs.erase(it);
  }
  int running = 0;
  // Does whatever can be done now and returns without waiting for the network.
  if (!s.live.empty()) curl_multi_perform(s.multi, &running);

  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(s.multi, &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    Transfer* raw = nullptr;
    curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &raw);
    CURLcode code = m->data.result;
    // Removing the handle makes m invalid, so the result code was copied out before this.
    curl_multi_remove_handle(s.multi, m->easy_handle);
    auto it = s.live.find(raw->id);
    if (it == s.live.end()) continue;
    std::unique_ptr<Transfer> t = std::move(it->second);
    s.live.erase(it);

    Response r;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &r.status);
    if (code != CURLE_OK) {
      r.isError = true;
      r.timedOut = code == CURLE_OPERATION_TIMEDOUT;
      r.errorText = t->overflow ? "answer too large" : curl_easy_strerror(code);
    }
    if (!t->path.empty() || !t->tempPath.empty()) {
      r.path = t->path;
      // A download counts as failed from status 400 up, so an error page never replaces the
      // target. A plain request with status 404 keeps isError false, and the caller reads status.
      // The flush brings out late write errors before the rename.
      bool ok = !r.isError && r.status < 400 && t->file && std::fflush(t->file) == 0;
      if (t->file) std::fclose(t->file);
      t->file = nullptr;
      if (ok && std::rename(t->tempPath.c_str(), t->path.c_str()) == 0) {
        t->tempPath.clear();
      } else {
        if (!r.isError) {
          r.isError = true;
          r.errorText = r.status >= 400 ? "HTTP " + std::to_string(r.status) : "cannot write " + t->path;
        }
      }
    } else {
      r.response = std::move(t->received);
    }
    if (t->prepare && !r.isError) {
      // An answer of exactly the limit is still prepared in place.
      if (r.response.size() > kPrepareInPlaceBytes) {
        // A large answer is read on a worker; its callback comes at a
        // later poll.
        auto job = std::make_unique<Job>();
        job->t = std::move(t);
        job->r = std::move(r);
        // The vector may move its unique_ptrs as it grows, but the Job itself stays put, so the
        // worker can hold this pointer.
        Job* raw = job.get();
        job->worker = std::thread([raw] {
          runPrepare(*raw->t, raw->r);
          raw->finished.store(true, std::memory_order_release);
        });
        s.jobs.push_back(std::move(job));
        continue;
      }
      runPrepare(*t, r);
    }
    done.emplace_back(std::move(t), std::move(r));
  }
  for (RequestId id : s.failedEarly) {
    auto it = s.live.find(id);
    // The request was cancelled before this poll, so there is nobody to answer.
    if (it == s.live.end()) continue;
    Response r;
    r.isError = true;
    r.path = it->second->path;
    r.errorText = it->second->errorText;
    done.emplace_back(std::move(it->second), std::move(r));
    s.live.erase(it);
  }
  s.failedEarly.clear();

  // Callbacks run after the bookkeeping, so they may start or cancel
  // requests freely.
  for (auto& [t, r] : done) {
    if (t->cb) {
      Callback cb = std::move(t->cb);
      const Response& resp = r;
      // The guard keeps a throwing callback from stopping the ones after it.
      platform::guard("http callback", [&] { cb(resp); });
    }
  }
}

std::size_t pending() {
  State& s = state();
  std::size_t n = s.live.size();
  // A cancelled job may still be running, but no callback will follow, so it does not count.
  for (auto& j : s.jobs) n += j->cancelled ? 0 : 1;
  return n;
}

// Callbacks run inside this loop, and a request started by one is waited for as well. With maxMs 0
// and work pending it returns false without polling.
bool pollUntilIdle(long maxMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  while (pending() > 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    curl_multi_wait(state().multi, nullptr, 0, 5, nullptr);
    poll();
  }
  return true;
}

}  // namespace vm::http
