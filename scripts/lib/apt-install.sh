# Sourced by the install scripts: installs the missing ones of a list of Debian packages, with
# apt-get's own output in build/logs and one headline on the console.

# The log's last lines and its path, after a step failed.
show_failure() { # what log
  echo "$1 failed; the end of $2:" >&2
  tail -n 20 "$2" >&2
  echo "(the whole output is in $2)" >&2
}

apt_install() { # headline logname package...
  local headline=$1 log=build/logs/$2.log missing=() p
  shift 2
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  local sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo > /dev/null; then
      echo "Missing packages: ${missing[*]}" >&2
      echo "Installing them needs root: run this as root once, or install sudo." >&2
      exit 1
    fi
    sudo_cmd=(sudo env DEBIAN_FRONTEND=noninteractive)
  fi
  mkdir -p build/logs
  echo "==> $headline (apt output in $log)"
  # Asked before apt's output goes to the log, so that a password prompt is seen.
  if [ ${#sudo_cmd[@]} -gt 0 ] && ! sudo -n true 2> /dev/null && ! sudo -v; then
    echo "Installing the missing packages needs sudo, which refused: ${missing[*]}" >&2
    exit 1
  fi
  if ! {
    echo "missing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq &&
      DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends "${missing[@]}"
  } > "$log" 2>&1; then
    show_failure "apt-get" "$log"
    exit 1
  fi
}
