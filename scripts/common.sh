# Shared by the project's scripts: where the build trees live, and an X
# server for the tests that open windows.
ZT_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZT_BUILD=${ZT_BUILD:-$ZT_ROOT/build}

# Starts Xvfb on a free display when there is no display, and stops it when
# the calling script exits.
zt_ensure_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  ZT_XVFB_PID=$!
  trap 'kill "$ZT_XVFB_PID" 2>/dev/null' EXIT
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  export DISPLAY=":$n"
}

# Makes the win32 tree's Wine prefixes (32- and 64-bit), then starts their
# servers and services detached: started from a test, each would cost
# seconds, and a server tied to this shell keeps ctest waiting.
zt_start_wine() {
  local width wrapper prefix
  for width in 32 64; do
    wrapper="$ZT_BUILD/win32/wine-run.sh" prefix="$ZT_BUILD/win32/wineprefix"
    [ $width = 64 ] && wrapper="$ZT_BUILD/win32/wine-run64.sh" prefix="$ZT_BUILD/win32/wineprefix64"
    [ -x "$wrapper" ] || continue
    "$wrapper" cmd /c exit </dev/null >/dev/null 2>&1 || true
    (
      export WINEPREFIX="$prefix" WINEARCH=win$width WINEDEBUG=-all LC_ALL=ja_JP.UTF-8
      # The short-lived server of the run above must be gone, or this one
      # would not start and nothing would persist. A server that a call
      # before this one made persistent never goes: wait a while only.
      timeout 20 wineserver -w </dev/null >/dev/null 2>&1 || true
      wineserver -p 60 </dev/null >/dev/null 2>&1 || true
      wine wineboot </dev/null >/dev/null 2>&1 || true
    )
  done
}

zt_stop_wine() {
  WINEPREFIX="$ZT_BUILD/win32/wineprefix" wineserver -k </dev/null >/dev/null 2>&1 || true
  WINEPREFIX="$ZT_BUILD/win32/wineprefix64" wineserver -k </dev/null >/dev/null 2>&1 || true
}
