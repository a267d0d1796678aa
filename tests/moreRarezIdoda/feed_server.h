// A loopback more-games feed server for the tests (cpp-httplib): a valid
// feed, malformed XML, a body without any element, a page that lists no
// games, and an HTML 404 for every path it does not know; icons as real
// PNG pictures, a picture that is no picture and answers held back until
// the test lets them go. It counts
// the requests of each path.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace vmtest {

// A feed of the given games (each "<game .../>" text) in the feed's layout.
inline std::string feedOf(const std::string& games) {
  return "<?xml version=\"1.0\"?>\n<moregames><games>" + games + "</games></moregames>";
}

// A game element with https links for the builds of the tests: ios,
// android, linux, win32 and ouya.
inline std::string gameXml(const std::string& name, const std::string& img, const std::string& extra = "",
                           const std::string& body = "<descShort>The short text of NAME.</descShort>") {
  std::string slug = name;
  for (auto& c : slug)
    if (c == ' ') c = '_';
  std::string b = body;
  for (std::size_t at; (at = b.find("NAME")) != std::string::npos;) b.replace(at, 4, name);
  return "<game name=\"" + name + "\" img=\"" + img + "\" url=\"https://store.example/ios/" + slug +
         "\" androidurl=\"https://store.example/android/" + slug + "\" linux=\"https://store.example/linux/" + slug +
         "\" win32=\"https://store.example/win32/" + slug +
         "\" ouya=\"https://store.example/ouya/" + slug + "\" " + extra + ">" + b + "</game>";
}

class FeedServer {
 public:
  FeedServer() {
    set("/feed.xml", 200, "text/xml",
        feedOf(gameXml("Alpha", "https://icons.example/alpha.png") + gameXml("Beta", "https://icons.example/beta.png")));
    set("/broken.xml", 200, "text/xml", "<moregames><games><game name=\"A\"></games></moregames>");
    set("/empty.xml", 200, "text/xml", "no element here at all\n");
    set("/nogames.xml", 200, "text/html", "<html><body><p>Hello</p></body></html>");
    svr_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      Route r;
      {
        std::lock_guard<std::mutex> lock(m_);
        ++hits_[req.path];
        auto it = routes_.find(req.path);
        if (it == routes_.end()) {
          res.status = 404;
          res.set_content("<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>",
                          "text/html");
          return;
        }
        r = it->second;
      }
      if (r.held) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return released_ || stopping_; });
      }
      res.status = r.status;
      res.set_content(r.body, r.type);
    });
    svr_.set_keep_alive_max_count(1);
    port_ = svr_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
    while (!svr_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FeedServer() {
    release();
    {
      std::lock_guard<std::mutex> lock(m_);
      stopping_ = true;
    }
    cv_.notify_all();
    svr_.stop();
    thread_.join();
  }
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // held: the answer waits until release() is called.
  void set(const std::string& path, int status, const std::string& type, const std::string& body, bool held = false) {
    std::lock_guard<std::mutex> lock(m_);
    routes_[path] = {status, type, body, held};
  }
  // A resource file of the game served as a picture.
  void servePicture(const std::string& path, const std::string& resource, bool held = false) {
    std::ifstream in(std::string(VM_SOURCE_DIR) + "/" + resource, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    set(path, 200, "image/png", ss.str(), held);
  }
  // Lets the held answers go.
  void release() {
    {
      std::lock_guard<std::mutex> lock(m_);
      released_ = true;
    }
    cv_.notify_all();
  }
  int hits(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
  }
  int totalHits() const {
    std::lock_guard<std::mutex> lock(m_);
    int n = 0;
    for (auto& [p, c] : hits_) n += c;
    return n;
  }

 private:
  struct Route {
    int status = 200;
    std::string type, body;
    bool held = false;
  };
  httplib::Server svr_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool released_ = false, stopping_ = false;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> hits_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace vmtest
