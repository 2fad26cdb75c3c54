# Sourced by the scripts: the Wine settings of the build tree's prefix, the
# persistent server, and a virtual display for message boxes and dialogs.
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# wine_up <prefix>: makes the prefix when needed and starts a warm, persistent
# wineserver and an Xvfb display for it.
wine_up() {
  export WINEPREFIX=$1
  if [ -z "${QEL_XVFB_PID:-}" ] && [ -z "${QEL_NO_DISPLAY:-}" ]; then
    # Xvfb picks a free display itself and writes its number to the pipe.
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    QEL_XVFB_PID=$!
    local n
    read -r -t 30 n <"$fifo" || n=
    rm -f "$fifo"
    if [ -z "$n" ]; then
      echo "wine: Xvfb did not start" >&2
      return 1
    fi
    export DISPLAY=:$n
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: creating prefix $WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w
  fi
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_down() {
  wineserver -k 2>/dev/null || true
  if [ -n "${QEL_XVFB_PID:-}" ]; then kill "$QEL_XVFB_PID" 2>/dev/null || true; fi
  unset QEL_XVFB_PID
}
