# Shared by the scripts in this folder: installs Debian packages that are
# missing, and nothing else.

# ensure_packages NAME[:ARCH]...: installs those of NAME... that are not
# installed. A package of another architecture (wine32:i386) has that
# architecture added to dpkg first.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  local architecture
  for package in "${missing[@]}"; do
    case $package in *:*) ;; *) continue ;; esac
    architecture=${package##*:}
    if [ "$architecture" != "$(dpkg --print-architecture)" ] &&
      ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
      echo "Adding the architecture $architecture"
      "${sudo[@]}" dpkg --add-architecture "$architecture"
    fi
  done
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}
