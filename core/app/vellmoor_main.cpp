// The game executable: reads the command line, opens the window (or the
// headless frame), hands the command line to the start-up and runs the
// frame loop (the start-up runs its steps one per frame).
//   --headless          no window: dummy drivers, software renderer, fixed step
//   --frames N          run N frames and quit
//   --screenshot FILE   save the last frame as a PNG
//   --documents DIR     keep the player's files in DIR (read by the start-up)
//   --multiplayer       the co-op lobby on the main menu (read by the start-up)
//   --autoplay SEED     play a whole run through the screens, choosing every
//                       tap (battles by the greedy policy); prints each scene
//                       and the result, exit status 3 when no end screen was
//                       reached. Without --documents the files go to a fresh
//                       folder. tools/autoplay.sh plays many seeds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "core/main.h"
#include "core/run_start.h"
#include "core/shared_cards.h"
#include "framework/director.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/text.h"
#include "src/autoplay.h"
#include "src/screens.h"

namespace {
void usage() {
  std::fprintf(stderr,
               "usage: vellmoor [--headless] [--frames N] [--screenshot FILE] [--documents DIR] "
               "[--autoplay SEED] [--multiplayer]\n");
}
}  // namespace

int main(int argc, char** argv) {
  vm::platform::Config cfg;
  int frames = 0;
  std::string screenshot;
  std::optional<std::uint64_t> autoplay;
  bool documentsGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--headless") {
      cfg.headless = true;
    } else if (a == "--frames" && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else if (a == "--screenshot" && i + 1 < argc) {
      screenshot = argv[++i];
    } else if (a == "--autoplay" && i + 1 < argc) {
      autoplay = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--documents" && i + 1 < argc) {
      ++i;  // the start-up's own option
      documentsGiven = true;
    } else if (a.rfind("--documents=", 0) == 0) {
      documentsGiven = true;
    } else if (a == "--multiplayer") {
      // the start-up's own option
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else {
      std::fprintf(stderr, "vellmoor: unknown option %s\n", a.c_str());
      usage();
      return 2;
    }
  }
  if (cfg.headless && frames <= 0) frames = 60;
  if (!vm::platform::init(cfg)) {
    std::fprintf(stderr, "vellmoor: could not open the window\n");
    return 1;
  }
  using namespace vm::platform;
  // Until the start-up shows a scene of its own: the title on a dark plate.
  double cx = contentWidth() / 2.0, cy = contentHeight() / 2.0;
  auto title = newGroup(stage());
  auto plate = newRoundedRect(title, cx, cy, 520, 160, 18);
  plate->setFillColor(0.12f, 0.10f, 0.16f);
  plate->strokeWidth = 4;
  plate->setStrokeColor(0.75f, 0.6f, 0.25f);
  newText(title, "Vellmoor", cx, cy, "bold", 72)->setFillColor(0.95f, 0.85f, 0.55f);

  vm::registerScreens();
  vm::installSharedCards();
  // The start-up chunk; its step runner runs one step per frame from now.
  vm::StartOptions options = vm::parseStartOptions(argc, argv);
  if (autoplay && !documentsGiven) {
    // Autoplay never touches the player's own files.
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    options.documents = (std::filesystem::temp_directory_path() /
                         ("vellmoor-autoplay-" + std::to_string(*autoplay) + "-" + std::to_string(stamp)))
                            .string();
    std::filesystem::create_directories(options.documents);
  }
  vm::startUp(options);
  HookId titleHook = 0;
  titleHook = addFrameHook([&titleHook, title] {
    // The title stays under the overlays until the first scene is shown.
    if (title->isRemoved() || !vm::director().getCurrHandler()) return;
    title->removeSelf();
    removeFrameHook(titleHook);
  });

  int rc = 0;
  if (autoplay) {
    vm::installAutoplayPlayers();
    vm::nextRunSeed() = *autoplay;
    vm::Autoplay play(*autoplay, [](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);  // a long run can be followed in its log
    });
    while (!play.finished() && !quitRequested()) frame();
    std::printf("autoplay %llu: %s after %lld frames\n", static_cast<unsigned long long>(*autoplay),
                play.reachedEnd() ? "reached the end screen" : "did not reach the end screen",
                static_cast<long long>(play.frames()));
    std::fflush(stdout);
    if (!play.reachedEnd()) rc = 3;
  } else {
    run(frames);
  }
  if (!screenshot.empty() && !saveScreenshot(screenshot)) {
    std::fprintf(stderr, "vellmoor: could not save %s\n", screenshot.c_str());
    rc = 1;
  }
  shutdown();
  return rc;
}
