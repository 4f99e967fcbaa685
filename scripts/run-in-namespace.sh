#!/usr/bin/env bash
# Runs paravon_app on its fixed paths inside a private mount namespace, where /etc/quorvex and /run
# are temporary folders, with a configuration naming the given recognition library. Each further
# argument is sent as one request with nanocat; each reply is printed on a line of its own.
#   scripts/run-in-namespace.sh PARAVON_APP LIBRARY FIXTURE [REQUEST...]
# Needs root (unshare -m) and nanocat. PARAVON_CONFIG_EXTRA adds members to the configuration (for
# example '"DoRFID": true'); PARAVON_SERVICE_LOG names a file that receives the service's output;
# PARAVON_NOTIFICATIONS a file that receives the notifications, one a line in order of arrival
# (bytes outside printable ASCII as "."); PARAVON_CONFIG_OUT a file that receives the configuration file as it stands at the end;
# PARAVON_EXIT_STATUS a file that receives the service's exit status once it is stopped (143 when the
# stop's TERM signal ended it, anything else when it had ended before); PARAVON_TIMES a file that
# receives, for each request in order, the milliseconds from sending it to its reply, one a line.
# Some arguments are steps rather than requests, and print nothing:
#   @restart          ends the service and starts it again on the same configuration file;
#   @await N TEXT     waits (up to 60 seconds) until N notifications equal to TEXT have arrived;
#   @quiet SECONDS    waits that long, and fails when a notification arrives meanwhile;
#   @settle SECONDS   waits (up to 60 seconds) until no notification has arrived for that long;
#   @file PATH        waits (up to 60 seconds) until PATH is a file that is not empty;
#   @log N TEXT       waits (up to 60 seconds) until N lines of the service's log hold TEXT.
# PARAVON_NOTIFIER is a shell command run in place of the nanocat that binds the notification
# endpoint and answers "ACK": it binds ipc:///run/quorvex_notification.ipc, answers each
# notification, and writes each on a line of its standard output, which is what is recorded.
# PARAVON_CLIENT is a shell command run in place of nanocat once the service listens (a client that
# binds the notification endpoint itself, such as a Node.js program over the addon); its exit status
# becomes the script's, and no notifications are recorded.
# PARAVON_PRELUDE is a shell command run against the running service before the requests, with
# notifications acknowledged as usual (its failure, or the service ending during it, fails the
# script).
set -euo pipefail

if [[ "${1:-}" != --inside ]]; then
    if [[ $# -lt 3 ]]; then
        echo "usage: $0 PARAVON_APP LIBRARY FIXTURE [REQUEST...]" >&2
        exit 2
    fi
    app=$(realpath "$1")
    library=$(realpath "$2")
    fixture=$(realpath "$3")
    shift 3
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/etc" "$work/run" "$work/overlay"
    printf '{"LibOrlith40": "%s"%s}\n' "$library" "${PARAVON_CONFIG_EXTRA:+, $PARAVON_CONFIG_EXTRA}" \
        >"$work/etc/paravon.conf"
    unshare -m -- bash "$0" --inside "$work" "$app" "$fixture" "$@"
    exit $?
fi

work=$2
app=$3
fixture=$4
shift 4
mount --make-rprivate /
if [[ ! -d /etc/quorvex ]]; then
    # The mount point is made in a private layer over /etc, so the machine's /etc stays untouched.
    mount -t tmpfs tmpfs "$work/overlay"
    mkdir "$work/overlay/upper" "$work/overlay/work"
    mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/overlay/upper,workdir=$work/overlay/work" /etc
    mkdir /etc/quorvex
fi
mount --bind "$work/etc" /etc/quorvex
mount --bind "$work/run" /run

# The client's notification endpoint, acknowledging everything the service pushes.
notifications=$work/notifications.txt
: >"$notifications"
notifier=
if [[ -z "${PARAVON_CLIENT:-}" ]]; then
    if [[ -n "${PARAVON_NOTIFIER:-}" ]]; then
        bash -c "exec $PARAVON_NOTIFIER" >"$notifications" 2>/dev/null &
    else
        nanocat --rep --bind ipc:///run/quorvex_notification.ipc --data ACK --ascii >"$notifications" 2>/dev/null &
    fi
    notifier=$!
fi
service=
start_service() {
    ORLITH_STANDIN_FIXTURE=$fixture "$app" >>"$work/service.log" 2>&1 &
    service=$!
    # Up to 20 seconds for the service to bind its request socket.
    for _ in $(seq 1 400); do
        [[ -S /run/quorvex_reqrep.ipc ]] && break
        kill -0 "$service" 2>/dev/null || break
        sleep 0.05
    done
    if [[ ! -S /run/quorvex_reqrep.ipc ]]; then
        echo "paravon_app did not start:" >&2
        cat "$work/service.log" >&2
        exit 1
    fi
}
stop_service() {
    if [[ -n "$service" ]]; then
        kill "$service" 2>/dev/null || true
        status=0
        wait "$service" 2>/dev/null || status=$?
        if [[ -n "${PARAVON_EXIT_STATUS:-}" ]]; then
            echo "$status" >"$PARAVON_EXIT_STATUS"
        fi
        service=
    fi
    # A socket file left behind would look like a service that is already listening.
    rm -f /run/quorvex_reqrep.ipc
}
stop() {
    stop_service
    if [[ -n "$notifier" ]]; then
        kill "$notifier" 2>/dev/null || true
        wait "$notifier" 2>/dev/null || true
    fi
    if [[ -n "${PARAVON_SERVICE_LOG:-}" ]]; then
        cp "$work/service.log" "$PARAVON_SERVICE_LOG"
    fi
    if [[ -n "${PARAVON_NOTIFICATIONS:-}" ]]; then
        cp "$notifications" "$PARAVON_NOTIFICATIONS"
    fi
    if [[ -n "${PARAVON_CONFIG_OUT:-}" && -f /etc/quorvex/paravon.conf ]]; then
        cp /etc/quorvex/paravon.conf "$PARAVON_CONFIG_OUT"
    fi
}
trap stop EXIT

start_service
if [[ -n "${PARAVON_CLIENT:-}" ]]; then
    bash -c "$PARAVON_CLIENT"
    exit $?
fi
if [[ -n "${PARAVON_PRELUDE:-}" ]]; then
    bash -c "$PARAVON_PRELUDE"
    if ! kill -0 "$service" 2>/dev/null; then
        echo "paravon_app ended while the prelude ran:" >&2
        tail -n 50 "$work/service.log" >&2
        exit 1
    fi
fi
for request in "$@"; do
    case "$request" in
    @restart)
        stop_service
        start_service
        ;;
    @await\ *)
        read -r _ count text <<<"$request"
        arrived=0
        for _ in $(seq 1 1200); do
            arrived=$(grep -cxF -- "$text" "$notifications" || true)
            [[ "$arrived" -ge "$count" ]] && break
            sleep 0.05
        done
        if [[ "$arrived" -lt "$count" ]]; then
            echo "only $arrived of $count notifications '$text' arrived" >&2
            exit 1
        fi
        ;;
    @quiet\ *)
        read -r _ seconds <<<"$request"
        before=$(stat -c %s "$notifications")
        sleep "$seconds"
        if [[ $(stat -c %s "$notifications") != "$before" ]]; then
            echo "a notification arrived within $seconds seconds:" >&2
            tail -c +$((before + 1)) "$notifications" >&2
            exit 1
        fi
        ;;
    @settle\ *)
        read -r _ seconds <<<"$request"
        deadline=$((SECONDS + 60))
        while ((SECONDS < deadline)); do
            before=$(stat -c %s "$notifications")
            sleep "$seconds"
            [[ $(stat -c %s "$notifications") == "$before" ]] && break
        done
        ;;
    @log\ *)
        read -r _ count text <<<"$request"
        found=0
        for _ in $(seq 1 1200); do
            found=$(grep -cF -- "$text" "$work/service.log" || true)
            [[ "$found" -ge "$count" ]] && break
            sleep 0.05
        done
        if [[ "$found" -lt "$count" ]]; then
            echo "only $found of $count log lines with '$text'" >&2
            exit 1
        fi
        ;;
    @file\ *)
        file=${request#@file }
        for _ in $(seq 1 1200); do
            [[ -s "$file" ]] && break
            sleep 0.05
        done
        if [[ ! -s "$file" ]]; then
            echo "no file $file within 60 seconds" >&2
            exit 1
        fi
        ;;
    *)
        sent=$EPOCHREALTIME
        nanocat --req --connect ipc:///run/quorvex_reqrep.ipc --data "$request" --raw --recv-timeout 60
        answered=$EPOCHREALTIME
        echo
        if [[ -n "${PARAVON_TIMES:-}" ]]; then
            echo $(((${answered//[!0-9]/} - ${sent//[!0-9]/}) / 1000)) >>"$PARAVON_TIMES"
        fi
        ;;
    esac
done
