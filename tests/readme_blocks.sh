# What the scripts that run the README's examples share; sourced.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# readme_blocks KIND README DIR: the fenced block after each
# "<!-- KIND example: NAME -->" line of README, into DIR/NAME.
readme_blocks() {
    awk -v kind="$1" -v dir="$3" '
        $0 ~ "^<!-- " kind " example: [^ ]+ -->$" { name = $4; next }
        name != "" && /^```/ { if (inside) { inside = 0; name = "" } else { inside = 1 }; next }
        inside { print > (dir "/" name) }
    ' "$2"
}
