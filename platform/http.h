// Asynchronous HTTP over libcurl's multi interface. A request is started at
// once and never blocks; its transfer advances inside poll(), which the
// frame loop calls once a frame, and its callback runs from poll() on the
// game thread, inside the error boundary (platform/errors.h).
//
// isError means the request got no complete answer: no connection, a
// transport error, a dropped connection or a timeout. An answer of the
// server, whatever its status, is no error at this level; status carries it
// (downloads are the exception: a status of 400 or more is an error and no
// file is written).
//
// Every request has a size limit for its answer (maxBytes, a few MB by
// default): a larger answer is cut off and reaches the callback as an
// error ("answer too large"). A request may name a prepare step (reading
// the answer as JSON, say) that runs once the answer is in and before the
// callback: in place for small answers, on a worker thread for large ones,
// so that no frame stalls on a big answer; the callback still runs on the
// game thread, at a later poll. prepare must touch nothing but the Response.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vm::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The default limit of an answer.
constexpr std::size_t kDefaultMaxAnswer = 4u << 20;
// Answers up to this size are prepared in place.
constexpr std::size_t kPrepareInPlaceBytes = 128u << 10;

struct Response;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;      // sent when not empty (or for POST/PUT/PATCH)
  long connectTimeoutMs = 10000;
  long timeoutMs = 30000;  // the whole request, connecting included
  std::size_t maxBytes = kDefaultMaxAnswer;  // of the answer, after decompression
  std::function<void(Response&)> prepare;    // see above; not for failed requests
};

struct Response {
  bool isError = false;
  long status = 0;        // the HTTP status; 0 when no answer came
  std::string response;   // the body as text (empty for downloads)
  std::string errorText;  // why it failed (for console lines)
  bool timedOut = false;
  std::string path;       // downloads: the file written
  std::shared_ptr<void> prepared;  // what the request's prepare step left
};

using Callback = std::function<void(const Response&)>;
using RequestId = std::uint64_t;

// Starts a request; its callback runs once from a later poll().
RequestId request(Request req, Callback cb);

// Downloads url into the file path (written atomically: a temporary file in
// the same folder, renamed once the whole answer is in).
RequestId download(const std::string& url, const std::string& path, Callback cb,
                   long connectTimeoutMs = 10000, long timeoutMs = 60000,
                   std::size_t maxBytes = kDefaultMaxAnswer);

// A request that is never sent: its callback gets an error with errorText on
// the next poll, like any failed request (callers never see their callback
// run before the call returns).
RequestId fail(const std::string& errorText, Callback cb);

// Drops a request in flight; its callback never runs.
void cancel(RequestId id);

// Advances every transfer without waiting and runs the callbacks of those
// that ended. Called by the frame loop once a frame.
void poll();

// Requests started and not yet delivered (those being prepared included).
std::size_t pending();

// Tests and tools: polls (sleeping briefly between polls) until nothing is
// pending or maxMs passed. Returns true when nothing is pending. The game
// never calls this.
bool pollUntilIdle(long maxMs = 10000);

}  // namespace vm::http
