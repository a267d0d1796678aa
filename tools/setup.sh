#!/usr/bin/env bash
# Set-up, build and run for a fresh Debian 12 machine.
#   tools/setup.sh play   install what is missing, build, start the game
#   tools/setup.sh test   install what is missing, build the test build
#                         (AddressSanitizer + UBSan), run every test, then
#                         fuzz every target for 20 seconds (tools/fuzz.sh;
#                         VELLMOOR_FUZZ_SECONDS changes the time)
#   tools/setup.sh serve  install what is missing, build the servers, start
#                         the game's online services on this machine and
#                         point the game at them (tools/services/serve.sh;
#                         its options follow)
#   tools/setup.sh deps   only install what is missing
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
mode="${1:-play}"
shift || true

# Debian packages the game, its tests and its tools need.
packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libvorbis-dev
  nlohmann-json3-dev libcurl4-openssl-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
  clang libclang-rt-14-dev
  xvfb xauth
  fonts-noto-core fonts-wqy-microhei
  nodejs npm
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    # Node from another source ships npm inside its nodejs package (and
    # conflicts with Debian's npm): a working command is enough.
    case "$p" in
      nodejs) command -v node >/dev/null 2>&1 && continue ;;
      npm) command -v npm >/dev/null 2>&1 && continue ;;
    esac
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
  # Hooks that later parts of the project add (test servers and the like).
  for hook in tools/setup.d/*.sh; do
    [ -f "$hook" ] && bash "$hook" "$mode"
  done
  return 0
}

jobs="$(nproc)"
case "$mode" in
  deps)
    install_missing
    ;;
  play)
    install_missing
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVM_TESTS=OFF -DVM_BENCH=OFF
    cmake --build build -j "$jobs" --target vellmoor
    exec ./build/vellmoor "$@"
    ;;
  serve)
    install_missing
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVM_TESTS=OFF -DVM_BENCH=OFF
    cmake --build build -j "$jobs" --target vellmoor_savesrv vellmoor_timesrv
    exec bash tools/services/serve.sh --bin build/tools "$@"
    ;;
  test)
    install_missing
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVM_SANITIZE=ON
    cmake --build build-test -j "$jobs"
    cd build-test
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$here/tests/support/lsan.supp:print_suppressions=0"
    ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
    cd "$here"
    # A short run of every fuzz target (tests/fuzz) when clang is there.
    bash tools/fuzz.sh "${VELLMOOR_FUZZ_SECONDS:-20}"
    ;;
  *)
    echo "usage: tools/setup.sh play|test|serve|deps" >&2
    exit 2
    ;;
esac
