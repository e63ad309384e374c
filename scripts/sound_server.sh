# Sourced by the scripts that need sound sources without sound cards: starts a PulseAudio
# server of the script's own in folder $1 with the modules of $1/server.pa (whose native
# socket is $1/native), and waits until the socket and the pipe source's fifo $2 are
# there. Sets $server (its process id, for the caller to end) and exports PULSE_SERVER.
sound_server_start() {
    mkdir -p "$1/runtime"
    HOME=$1 XDG_RUNTIME_DIR=$1/runtime XDG_CONFIG_HOME=$1 DBUS_SESSION_BUS_ADDRESS= \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-level=error -F "$1/server.pa" &
    server=$!
    for _ in $(seq 100); do [ -S "$1/native" ] && [ -p "$2" ] && break; sleep 0.2; done
    export PULSE_SERVER=unix:$1/native
}
