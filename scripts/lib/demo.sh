# The demo's simulated peers as scripts/run starts them, shared with the test that drives them the
# same way.
# shellcheck shell=bash

# korvel_start_sim RUN_DIR SIM [SWITCH...]: starts korvel-sim SIM as a background job (so its
# standard input is not the terminal's), a fault proxy in front of each peer, then the switches
# (a later --fault-proxy for a peer replaces the first); its "name port" lines go to
# RUN_DIR/ports.txt, its log to RUN_DIR/korvel-sim.log. Waits until every peer runs; sets sim_pid.
# Returns 1 when korvel-sim ended first.
korvel_start_sim() {
    local run_dir="$1" sim="$2"
    shift 2
    local ports_file="$run_dir/ports.txt"
    mkdir -p "$run_dir"
    : > "$ports_file"
    "$sim" --fault-proxy quote --fault-proxy trade --fault-proxy usercentre --fault-proxy counter "$@" \
        > "$ports_file" 2> "$run_dir/korvel-sim.log" &
    sim_pid=$!
    for _ in $(seq 1 300); do
        # The demo user's password is the last line korvel-sim prints.
        grep -q '^demo-password ' "$ports_file" && return 0
        kill -0 "$sim_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# korvel_sim_port RUN_DIR NAME: the port korvel-sim printed for NAME.
korvel_sim_port() {
    awk -v name="$2" '$1 == name { print $2 }' "$1/ports.txt"
}
