#include "save_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace vmtools {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> formDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The three bytes that open every answer of load.php.
const std::string kLead = "\xEF\xBB\xBF";

}  // namespace

std::optional<std::map<std::string, std::string>> parseForm(std::string_view body) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view pair = body.substr(start, end - start);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      auto name = formDecode(pair.substr(0, eq));
      auto value = formDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
      if (!name || !value) return std::nullopt;
      fields[*name] = *value;
    }
    start = end + 1;
  }
  return fields;
}

SaveServer::SaveServer() {
  svr_->Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      log_.push_back({req.target, req.get_header_value("Content-Type"), req.body});
    }
    // The switch segments, then the script.
    std::string path = req.path;
    std::vector<std::string> modes;
    while (path.rfind("/__", 0) == 0) {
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
    if (has("__status500")) {
      res.status = 500;
      res.set_content("Internal Server Error", "text/plain");
      return;
    }
    bool save = path == "/vlmsaves/save.php", load = path == "/vlmsaves/load.php";
    if (!save && !load) {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
      return;
    }
    std::string answer;
    auto form = parseForm(req.body);
    std::string user = form && form->count("user_id") ? form->at("user_id") : "";
    std::string pin = form && form->count("pin") ? form->at("pin") : "";
    std::lock_guard<std::mutex> lock(mu_);
    auto known = store_.find(user);
    bool noUser = has("__nouser") || known == store_.end();
    bool wrongPin = has("__wrongpin") || (known != store_.end() && known->second.pin != pin);
    if (save) {
      std::string text = form && form->count("save") ? form->at("save") : "";
      if (user.empty() || has("__nouser")) answer = "error: no user id";
      else if (text.empty()) answer = "error: no save";
      else if (wrongPin) answer = "error: wrong pin";
      else {
        store_[user] = {pin, text};
        answer = "ok";
      }
    } else {
      answer = kLead;
      if (user.empty()) answer += "error: no user id";
      else if (noUser) answer += "error: no such user";
      else if (wrongPin) answer += "error: wrong pin";
      else answer += known->second.save;
    }
    if (has("__short")) answer = answer.substr(0, 3);
    if (has("__newline")) answer += "\n";
    res.set_content(answer, "text/plain; charset=utf-8");
  });
}

SaveServer::~SaveServer() { stop(); }

std::map<std::string, SaveServer::Stored> SaveServer::store() const {
  std::lock_guard<std::mutex> lock(mu_);
  return store_;
}

void SaveServer::put(const std::string& user, const std::string& pin, const std::string& save) {
  std::lock_guard<std::mutex> lock(mu_);
  store_[user] = {pin, save};
}

std::vector<SaveServer::Seen> SaveServer::takeLog() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<Seen> out;
  out.swap(log_);
  return out;
}

}  // namespace vmtools
