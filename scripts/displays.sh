# Sourced by the test script (bash): starts the X displays for the window tests, writes
# CTest's resource description of them to "$spec" (pass it to ctest with
# --resource-spec-file) and exports DISPLAY as the first one. The servers end with the
# shell that sourced this file.
#
# Each server picks a free display number
# itself and tells it only once it accepts connections (-displayfd), so no number is
# guessed and no test starts before its display answers. CTest lends each window test one
# of a few slots per display (the resource "displays"), which keeps every server's load,
# and the bursts of programs connecting to it, small however many window tests there are.
xvfb_pids=()
trap 'kill "${xvfb_pids[@]}" 2>/dev/null || true' EXIT
# Starts one server and sets `number` to its display number.
start_display() {
  local answer pid
  answer=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$answer" >/dev/null 2>&1 &
  pid=$!
  xvfb_pids+=("$pid")
  for _ in $(seq 600); do
    number=$(tr -d '[:space:]' <"$answer")
    if [[ "$number" =~ ^[0-9]+$ ]]; then rm -f "$answer"; return 0; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$answer"
  echo "Xvfb n'a pas démarré" >&2
  return 1
}
display_count=$(( ($(nproc) + 3) / 4 ))
entries=""
for _ in $(seq "$display_count"); do
  start_display
  entries="$entries${entries:+,}{\"id\":\"x$number\",\"slots\":2}"
  : "${first_display:=:$number}"
done
printf '{"version":{"major":1,"minor":0},"local":[{"displays":[%s]}]}\n' "$entries" >"$spec"
export DISPLAY=$first_display
echo "displays for window tests: $(cat "$spec")"
