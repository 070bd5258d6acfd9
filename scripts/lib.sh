#!/usr/bin/env bash
# Shared by scripts/run and scripts/test: installs what is missing, then configures and builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

say() { printf '\n==> %s\n' "$*"; }

BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-declarative-dev qt6-multimedia-dev qt6-webengine-dev qt6-svg-dev qt6-tools-dev
  qcoro-qt6-dev libssl-dev libx11-dev libxext-dev libxi-dev libxtst-dev libatspi2.0-dev libpulse-dev
  libopusenc-dev libopusfile-dev libopus-dev libogg-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libdtl-dev
)
RUNTIME_PACKAGES=(
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtwebengine qml6-module-qtwebchannel qml6-module-qtquick-dialogs qml6-module-qtmultimedia
  qt6-qpa-plugins libgl1-mesa-dri at-spi2-core
  # The WebP and TIFF readers: an image file of either kind is refused as unreadable without them.
  qt6-image-formats-plugins
)
# The private desktop the end-to-end tests run on. No dbus-x11: with it Qt starts stray session buses.
# The haskell ones give its second tray host, a StatusNotifier one (status-notifier-watcher,
# gtk-sni-tray-standalone).
TEST_PACKAGES=(
  xvfb xauth x11-utils x11-xserver-utils xdotool openbox trayer dbus pulseaudio pulseaudio-utils
  espeak-ng sox imagemagick procps xcompmgr
  python3-gi gir1.2-gtk-3.0 xterm xclip
  haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
  # qmllint (scripts/qmllint), and the QtQml module's type information it resolves Timer and
  # Connections with (the program needs no such file: those types are built into Qt's library).
  qt6-declarative-dev-tools qml6-module-qtqml
  # Programs that keep their primary selection after the highlight is gone (about 230 MB).
  chromium firefox-esr kate
  # The installed launcher entry is checked with the desktop's own validator.
  desktop-file-utils
  # Blocks the application's main thread alone, as a stall does, while its other threads run.
  gdb
)

# The second build of the unit tests under AddressSanitizer and UBSan, and the fuzz targets.
SANITIZER_PACKAGES=(clang-14 libclang-rt-14-dev lld-14)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    say "System packages: all present"
    return
  fi
  say "Installing ${#missing[@]} system packages: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

install_node_modules() {
  # A machine may carry its own Node.js build (whose package conflicts with Debian's npm):
  # only ask apt for Node.js when there is no npm at all.
  if ! command -v npm >/dev/null 2>&1; then
    install_packages nodejs npm
  fi
  if [ -f "$ROOT/node_modules/markdown-it/package.json" ] &&
     grep -q '"version": "14.2.0"' "$ROOT/node_modules/markdown-it/package.json"; then
    say "npm packages: present"
    return
  fi
  say "Installing npm packages (npm ci)"
  (cd "$ROOT" && npm ci --no-audit --no-fund)
}

# Parallel jobs for the build and the unit tests; QUILLMOT_JOBS overrides. A compile of a test
# with Qt Quick, Qt Test and GoogleTest (or its precompiled header) peaks near 1 GiB, so a machine
# that shows many cores but little memory gets one job per 1.5 GiB available, or its compilers
# are killed mid-build.
default_jobs() {
  local cpus mem_kib limit by_memory
  cpus=$(nproc)
  mem_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
  if [ -r /sys/fs/cgroup/memory.max ]; then
    limit=$(cat /sys/fs/cgroup/memory.max)
    if [ "$limit" != max ] && [ $((limit / 1024)) -lt "$mem_kib" ]; then mem_kib=$((limit / 1024)); fi
  fi
  by_memory=$((mem_kib / (1536 * 1024)))
  [ "$by_memory" -lt 1 ] && by_memory=1
  [ "$by_memory" -lt "$cpus" ] && cpus=$by_memory
  echo "$cpus"
}
JOBS="${QUILLMOT_JOBS:-$(default_jobs)}"

configure() {
  local build_dir="$1"; shift
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    # Precompiled headers are cacheable only with this sloppiness; paths relative to the source
    # folder let another checkout of the project (CI's clone) reuse the cache.
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;CCACHE_BASEDIR=$ROOT;ccache")
  fi
  # rcc writes each resource file's modification time into the code it generates: a fresh checkout
  # then differs in those files alone, and misses in ccache. One fixed time (Qt's reproducible-build
  # switch; nothing here reads a resource's time) makes them the same. The builds run in this shell.
  export QT_RCC_SOURCE_DATE_OVERRIDE=1
  cmake -S "$ROOT" -B "$build_dir" -G Ninja "${launcher[@]}" "$@"
}

configure_and_build() {
  local build_dir="$1"; shift
  local cmake_args=("$@")
  say "Configuring in $build_dir"
  configure "$build_dir" "${cmake_args[@]}"
  say "Building with $JOBS jobs (a first build, with nothing in ccache's cache, takes some ten minutes on 8 cores and more than half an hour on 2; later ones compile what changed, and in a second copy of the source also the code Qt generates from the QML files)"
  say "Disk free: $(df -h --output=avail "$build_dir" | tail -1 | tr -d ' '); memory available: $(awk '/^MemAvailable:/ {printf "%.1f GiB", $2/1048576}' /proc/meminfo)"
  # BUILD_TARGETS, when set, names what to build instead of everything.
  local targets=()
  [ -n "${BUILD_TARGETS[*]:-}" ] && targets=(--target "${BUILD_TARGETS[@]}")
  if ! cmake --build "$build_dir" --parallel "$JOBS" "${targets[@]}"; then
    # A compiler killed for memory leaves no message of its own; one job at a time either gets
    # through or ends on the real error, printed last.
    say "The build failed; building again one job at a time to show the error"
    df -h "$build_dir" || true
    cmake --build "$build_dir" --parallel 1 "${targets[@]}"
  fi
}

# The build a user makes (scripts/run): optimised, no tests, and each file compiled on its own, as
# a user's compiler sees it. scripts/test makes it too, first: the unity build below lets a file
# lean on what a neighbour in its batch included, so a missing include shows only here.
RELEASE_BUILD_DIR="${QUILLMOT_RELEASE_BUILD_DIR:-$ROOT/build/release}"
RELEASE_BUILD_ARGS=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=OFF -DQUILLMOT_BUILD_TESTS=OFF
  "-DQUILLMOT_BUILD_MODE=${QUILLMOT_BUILD_MODE:-release}")

# The build the tests run on (scripts/test). It only has to tell whether the code is right, so it
# is built for that: light optimisation, no debug information, and each folder compiled a few
# files at a time as one (a unity build), which more than halves a clean build on two cores.
# Figures of the benchmarks come from an optimised build (README, "Benchmarks").
TEST_BUILD_ARGS=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" -DCMAKE_UNITY_BUILD=ON
  -DQUILLMOT_BUILD_TESTS=ON -DQUILLMOT_BUILD_MODE=release)

# The sanitized build (clang 14, AddressSanitizer and UBSan, the fuzz targets): only the unit-test
# programs and the fuzz targets, never the application or the end-to-end programs.
SANITIZE_BUILD_DIR="${QUILLMOT_SANITIZE_BUILD_DIR:-$ROOT/build/sanitize}"
SANITIZE_BUILD_ARGS=(-DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O1 -gline-tables-only"
  -DCMAKE_UNITY_BUILD=ON -DQUILLMOT_BUILD_TESTS=ON -DQUILLMOT_BUILD_MODE=release -DQUILLMOT_SANITIZE=ON
  -DQUILLMOT_BUILD_FUZZERS=ON)
configure_and_build_sanitized() {
  BUILD_TARGETS=("$@")
  configure_and_build "$SANITIZE_BUILD_DIR" "${SANITIZE_BUILD_ARGS[@]}"
  BUILD_TARGETS=()
}

# The end-to-end tests mostly wait on the desktop. Meanwhile the sanitized build runs at the lowest
# priority, one job, so it takes only the time they leave idle; stop_background_build ends it, and
# configure_and_build_sanitized then finishes what is left with every job.
BACKGROUND_BUILD_PID=
start_sanitized_build_in_background() {
  mkdir -p "$SANITIZE_BUILD_DIR"
  if ! configure "$SANITIZE_BUILD_DIR" "${SANITIZE_BUILD_ARGS[@]}" >"$SANITIZE_BUILD_DIR/configure.log" 2>&1; then
    say "Configuring the sanitized build failed (it is tried again after the tests)"
    return 0
  fi
  nice -n 19 ninja -C "$SANITIZE_BUILD_DIR" -j 1 "$@" >"$SANITIZE_BUILD_DIR/background-build.log" 2>&1 &
  BACKGROUND_BUILD_PID=$!
  say "Sanitized build started in the background (lowest priority, one job)"
}
stop_background_build() {
  [ -n "$BACKGROUND_BUILD_PID" ] || return 0
  # Ninja ends its compilers and keeps no half-written output; what was done stays done.
  kill -TERM "$BACKGROUND_BUILD_PID" 2>/dev/null || true
  wait "$BACKGROUND_BUILD_PID" 2>/dev/null || true
  BACKGROUND_BUILD_PID=
}

# What the sanitizers do when a program they watch runs: stop at the first finding, with a stack;
# leaks of the libraries below us are suppressed (see the file for why).
export_sanitizer_options() {
  # Qt is built without frame pointers: only the slow unwinder gives whole allocation stacks,
  # which the suppressions need to match.
  export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1:fast_unwind_on_malloc=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan-suppressions.txt:print_suppressions=0"
}
