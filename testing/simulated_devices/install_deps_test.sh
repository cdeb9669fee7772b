#!/usr/bin/env bash
# scripts/install-deps.sh calls apt only when a package is really missing: a virtual package
# counts as present through the installed package that provides it, and a set-up machine needs
# neither apt nor root. apt-get and sudo are fakes first on PATH that record every call.
#   install_deps_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
script="$source_dir/scripts/install-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The packages the script installs, read from its own list.
eval "$(sed -n '/^packages=(/,/^)/p' "$script")"

fakes="$work/bin"
mkdir -p "$fakes"
for program in apt-get sudo; do
  cat >"$fakes/$program" <<FAKE
#!/usr/bin/env bash
echo "$program \$*" >>"$work/calls"
[ -z "\${FAKE_APT_FAILS:-}" ]
FAKE
  chmod +x "$fakes/$program"
done
# dpkg-query answers from the listing the case writes: "status<TAB>package<TAB>provides" lines.
cat >"$fakes/dpkg-query" <<FAKE
#!/usr/bin/env bash
cat "$work/installed"
FAKE
chmod +x "$fakes/dpkg-query"

# Writes the listing of a machine with every package installed, except those named; the Qt SVG
# headers come as Debian ships them: qt6-svg-dev providing the virtual libqt6svg6-dev.
installed_except() {
  : >"$work/installed"
  for p in "${packages[@]}"; do
    [ "$p" = libqt6svg6-dev ] && continue
    printf ' %s ' "$@" | grep -q " $p " && continue
    provides=""
    [ "$p" = qt6-svg-dev ] && provides="libqt6svg6-dev (= 6.4.2-2)"
    printf 'install ok installed\t%s\t%s\n' "$p" "$provides" >>"$work/installed"
  done
}

# expect NAME EXPECTED_CALLS [PATH_PREFIX]: runs the script; the apt calls it made must be these.
expect() {
  local name=$1 expected=$2 status=0
  rm -f "$work/calls"
  PATH="$fakes:$PATH" bash "$script" >"$work/out" 2>&1 || status=$?
  local calls
  calls=$(cat "$work/calls" 2>/dev/null || true)
  if [ "$status" -ne 0 ] || [ "$calls" != "$expected" ]; then
    echo "FAIL $name: exit $status, apt calls:"
    echo "${calls:-(none)}"
    echo "expected:"
    echo "${expected:-(none)}"
    cat "$work/out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# A set-up machine: no apt at all, and no sudo (the fakes fail if they are called).
installed_except
FAKE_APT_FAILS=1 expect "set-up machine, virtual package provided" ""

# Who runs apt when something is missing: root itself, anyone else through sudo.
apt="apt-get"
[ "$(id -u)" -eq 0 ] || apt="sudo apt-get"
install="$apt update"$'\n'"$apt install -y --no-install-recommends"

installed_except libzbar-dev
expect "one package missing" "$install libzbar-dev"

# The provider of the virtual package missing: the virtual name is then missing too.
installed_except qt6-svg-dev
expect "virtual package without provider" "$install qt6-svg-dev libqt6svg6-dev"

# A package that is known but not installed (removed, its configuration kept) is missing.
installed_except libzbar-dev
printf 'deinstall ok config-files\tlibzbar-dev\t\n' >>"$work/installed"
expect "package removed, configuration kept" "$install libzbar-dev"

# This machine as it is: the suite runs where scripts/test installed everything.
rm -f "$fakes/dpkg-query"
FAKE_APT_FAILS=1 expect "this machine" ""

[ "$failures" -eq 0 ]
