# The layers of the terminal's source folders, checked over the #include lines.
# shellcheck shell=bash

# The folders of src/, lowest first. A file includes headers of its own folder and of the folders
# before it, never of one after it; the files directly in src/ (main.cpp) are the top. README.md's
# "Layout" says what each folder holds.
KORVEL_LAYERS=(platform updater util model message connector data rest db service quote trade localctp
               manager custom form)

# korvel_include_lines ROOT: every include line under ROOT/src naming a header by its folder, as
# "includer-folder target-folder file:line: text" (the includer folder of a file directly in src/
# is "main").
korvel_include_lines() {
    local root="$1"
    grep -rnE --include='*.h' --include='*.cpp' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' "$root/src" 2>/dev/null |
        awk -v src="$root/src/" '{
            path = substr($0, length(src) + 1)
            split(path, parts, ":")
            file = parts[1]
            from = (index(file, "/") ? substr(file, 1, index(file, "/") - 1) : "main")
            match($0, /"[^"\/]+\//)
            to = substr($0, RSTART + 1, RLENGTH - 2)
            print from, to, path
        }'
}

# korvel_check_layering ROOT: prints every include of a folder above the includer's, every source
# folder missing from the order and the folder graph's cycles; fails when there is one.
korvel_check_layering() {
    local root="$1"
    local order="${KORVEL_LAYERS[*]} main"
    local lines
    lines="$(korvel_include_lines "$root")"
    local status=0 found

    found="$(for dir in "$root"/src/*/; do
        dir="$(basename "$dir")"
        [[ " $order " == *" $dir "* ]] || echo "src/$dir"
    done)"
    if [ -n "$found" ]; then
        echo "Source folders missing from the layer order of scripts/lib/layering.sh:"
        echo "$found"
        status=1
    fi

    # Only includes of a layer folder count: "ui_x.h", "x.moc" and third-party headers have no
    # folder of ours in front.
    found="$(awk -v order="$order" '
        BEGIN { n = split(order, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i }
        ($1 in rank) && ($2 in rank) && rank[$2] > rank[$1] { print }' <<< "$lines")"
    if [ -n "$found" ]; then
        echo "Includes of a higher folder (order, lowest first: $order):"
        echo "$found" | cut -d' ' -f3-
        status=1
    fi

    # The windows reach the trading engines only through the account port and the engine services.
    found="$(awk '($1 == "form" || $1 == "custom") && ($2 == "trade" || $2 == "localctp")' <<< "$lines")"
    if [ -n "$found" ]; then
        echo "Windows include engine headers; use manager/mrvaccountcommands.h or manager/mrvengineservices.h:"
        echo "$found" | cut -d' ' -f3-
        status=1
    fi

    found="$(korvel_folder_cycles "$order" <<< "$lines")"
    if [ -n "$found" ]; then
        echo "The folder graph has cycles:"
        echo "$found"
        status=1
    fi
    return $status
}

# korvel_folder_cycles ORDER: reads include lines (korvel_include_lines) and prints the cycles of
# the graph between the folders of ORDER, one a line, as "a -> b -> a".
korvel_folder_cycles() {
    local order="$1"
    awk -v order="$order" '
        BEGIN { n = split(order, names, " "); for (i = 1; i <= n; i++) known[names[i]] = 1 }
        ($1 in known) && ($2 in known) && $1 != $2 { print $1, $2 }' | sort -u |
        # tsort names each loop it breaks on standard error: a heading, then its folders in the
        # order of their edges.
        { tsort 2>&1 >/dev/null || true; } |
        awk '/loop:$/ { if (cycle != "") print cycle " -> " first; cycle = ""; next }
             { sub(/^tsort: /, ""); if (cycle == "") { cycle = $0; first = $0 } else cycle = cycle " -> " $0 }
             END { if (cycle != "") print cycle " -> " first }'
}
