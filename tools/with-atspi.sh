#!/bin/sh
# with-atspi.sh COMMAND [ARGS...]
# Runs COMMAND where a screen reader would hear it: on a private X server
# (Xvfb, 1920x1080) with the toolkit's xcb platform (the only one of its
# platforms that carries a bridge to the accessibility bus), on a private
# session D-Bus bus with its own accessibility bus (at-spi-bus-launcher, which
# starts at-spi2-registryd), and with the toolkit's bridge switched on although
# no screen reader runs. support/atspi_listener.h listens there. Nothing is
# left behind: the buses and the X server end with COMMAND.
set -eu
tmp=$(mktemp -d "${TMPDIR:-/tmp}/atspi-test.XXXXXX")
mkdir -m 700 "$tmp/run"
trap 'rm -rf "$tmp"' EXIT
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
export XDG_RUNTIME_DIR="$tmp/run" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# shellcheck disable=SC2016
xvfb-run -a -s '-screen 0 1920x1080x24 -nolisten tcp' dbus-run-session -- sh -c '
  # Asking for its address starts the accessibility bus. (The toolkit finds it
  # through the session bus: given AT_SPI_BUS_ADDRESS instead, Qt 6.4 connects
  # before its bridge listens and never switches on.)
  dbus-send --session --print-reply --reply-timeout=60000 --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null || {
    echo "with-atspi.sh: the accessibility bus (at-spi-bus-launcher) did not start" >&2; exit 1; }
  exec "$@"' sh "$@"
