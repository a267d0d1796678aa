/*
 * Answers all GET requests through one handler: the delay switch first, then the feed and its
 * pictures, then the time as JSON, and 404 for other paths. Requests can run on several threads,
 * so the day and the request log share a mutex. The day can be set while the server runs; an empty
 * one means today's UTC date.
 */
#include "time_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vmtools {

namespace {

std::string isoMoment(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%MZ", &tm);
  return buf;
}

std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

// Without dots and slashes a name can only point directly into the picture folder. The cast
// matters because isalnum is undefined for negative char values.
bool pictureName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

std::optional<std::string> readAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

// Returns true only once the response is filled; after false the handler goes on and ends in its
// 404. Files are read anew for each request, so edits show without a restart.
bool TimeServer::serveFeed(const std::string& path, httplib::Response& res) const {
  if (opt_.feedFile.empty()) return false;
  if (path == "/moreigames/moregames.xml") {
    auto text = readAll(opt_.feedFile);
    if (!text) return false;
    const std::string self = base();
    // 10 is the length of the placeholder. The search restarts at the front, so the inserted
    // address must not contain the placeholder.
    for (std::size_t at; (at = text->find("{services}")) != std::string::npos;) text->replace(at, 10, self);
    res.set_content(*text, "application/xml; charset=utf-8");
    return true;
  }
  const std::string prefix = "/moreigames/icons/";
  if (opt_.feedPictures.empty() || path.rfind(prefix, 0) != 0 || !path.ends_with(".png")) return false;
  // Cuts off the prefix and the four characters of ".png": "/moreigames/icons/cat.png" gives
  // "cat".
  const std::string name = path.substr(prefix.size(), path.size() - prefix.size() - 4);
  if (!pictureName(name)) return false;
  auto bytes = readAll(opt_.feedPictures + "/" + name + ".png");
  if (!bytes) return false;
  res.set_content(*bytes, "image/png");
  return true;
}

std::string ordinalDateOf(long long unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%03d", tm.tm_year + 1900, tm.tm_yday + 1);
  return buf;
}

TimeServer::TimeServer(TimeServerOptions options) : opt_(std::move(options)) {
  svr_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    std::string day;
    {
      // Released before any sleep or file read, so a slow answer does not hold up setDay, takeLog
      // or other requests.
      std::lock_guard<std::mutex> lock(mu_);
      if (opt_.testSwitches) {
        log_.push_back(req.target);
        if (log_.size() > 1000) log_.erase(log_.begin());
      }
      day = day_;
    }
    std::string path = req.path;
    std::vector<std::string> modes;
    // Peels one switch per turn: "/__slow200/__nofield/api/json/utc/now" leaves two modes and the
    // plain path.
    while (opt_.testSwitches && path.rfind("/__", 0) == 0) {
      std::size_t slash = path.find('/', 1);
      modes.push_back(path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1));
      path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    auto has = [&modes](const char* m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
    for (const std::string& m : modes)
      if (m.rfind("__slow", 0) == 0) {
        int ms = std::atoi(m.c_str() + 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 1000));
      }
    if (serveFeed(path, res)) return;
    if (path != "/api/json/utc/now") {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
      return;
    }
    if (has("__html")) {
      res.set_content("<!DOCTYPE html><html><body><h1>Service moved</h1></body></html>", "text/html");
      return;
    }
    std::time_t now = std::time(nullptr);
    if (day.empty()) day = ordinalDateOf(static_cast<long long>(now));
    std::string body = "{\"currentDateTime\":" + jsonText(isoMoment(now)) + ",\"utcOffset\":\"00:00:00\"," +
                       "\"timeZoneName\":\"UTC\",\"currentFileTime\":" + std::to_string(static_cast<long long>(now));
    if (!has("__nofield")) body += ",\"ordinalDate\":" + jsonText(day);
    body += "}";
    if (has("__status500")) res.status = 500;
    res.set_content(body, "application/json; charset=utf-8");
  });
}

// Stops here, while the mutex, log and day used by the handler still exist.
TimeServer::~TimeServer() { stop(); }

void TimeServer::setDay(const std::string& day) {
  std::lock_guard<std::mutex> lock(mu_);
  day_ = day;
}

std::vector<std::string> TimeServer::takeLog() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> out;
  out.swap(log_);
  return out;
}

}  // namespace vmtools
